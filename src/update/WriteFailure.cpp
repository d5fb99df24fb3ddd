/*
 * Sorts failed writes by their Windows error into those that administrator rights might cure and
 * the rest.
 */
#include "update/WriteFailure.h"

#include "update/RunContext.h"

bool errorCallsForRights(DWORD error) {
    return error == ERROR_ACCESS_DENIED;
}

bool moveCallsForRights(const wchar_t* target, DWORD error) {
    if (!errorCallsForRights(error)) {
        return false;
    }
    // Opening for DELETE alone removes nothing. Success means rights were not the obstacle; a
    // failure other than access denied, such as a missing target, also gives false.
    HANDLE file = CreateFileW(target, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    return errorCallsForRights(GetLastError());
}

RunResult writeFailureResult(const RunContext& run, DWORD error, RunResult otherwise) {
    return errorCallsForRights(error) && !run.elevated && run.folderForAdministrators
               ? RunNeedsRights
               : otherwise;
}
