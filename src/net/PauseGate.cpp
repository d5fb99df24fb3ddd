#include "net/PauseGate.h"

#include <windows.h>

bool waitWhilePaused(const CancelToken* cancel) {
    // A pause lasts minutes: a look every 50 ms costs nothing and answers
    // Resume and the close at once to the player's eye.
    while (runPaused(cancel) && !runCancelled(cancel)) {
        Sleep(50);
    }
    return !runCancelled(cancel);
}
