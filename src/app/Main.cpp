#include <windows.h>

#include "app/DllSearch.h"
#include "app/Startup.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    restrictDllSearch();
    // Workers are never joined: the process ends here, without running
    // static destructors under a worker that may still be at work.
    ExitProcess((UINT)runLauncher(instance, showCommand));
}
