/*
 * Narrows the process's default DLL search to the System32 folder.
 */
#include "app/DllSearch.h"

#include <windows.h>

void restrictDllSearch() {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}
