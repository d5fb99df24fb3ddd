#include <windows.h>

#include "app/DllSearch.h"
#include "console/ConsoleRun.h"

int wmain(int argc, wchar_t** argv) {
    restrictDllSearch();
    // Like the window's process, this one ends here without running static
    // destructors under a thread that may still be at work.
    ExitProcess((UINT)runConsole(argc, argv));
}
