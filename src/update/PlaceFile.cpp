#include "update/PlaceFile.h"

#include "update/WriteFailure.h"

DWORD moveIntoPlace(const wchar_t* from, const wchar_t* to) {
    for (int tries = 1;; tries++) {
        if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return ERROR_SUCCESS;
        }
        DWORD error = GetLastError();
        if (tries == 20 || moveCallsForRights(to, error)) {
            return error;
        }
        Sleep(250);
    }
}
