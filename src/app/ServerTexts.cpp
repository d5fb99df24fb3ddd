#include "app/ServerTexts.h"

#include "app/LauncherStrings.h"
#include "app/RemoteConfig.h"

void takeInServerText(ServerText which, const char* text) {
    switch (which) {
    case ServerConfig:
        applyConfigText(text);
        return;
    case ServerNews:
        applyNewsText(text);
        return;
    case ServerStrings:
        applyStringsText(text);
        return;
    }
}
