#include "update/WriteFailure.h"

#include "app/Elevation.h"
#include "net/TextHelpers.h"

bool errorCallsForRights(DWORD error) {
    return error == ERROR_ACCESS_DENIED;
}

bool moveCallsForRights(const wchar_t* target, DWORD error) {
    if (!errorCallsForRights(error)) {
        return false;
    }
    HANDLE file = CreateFileW(target, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    return errorCallsForRights(GetLastError());
}

int formatWriteFailure(wchar_t* text, DWORD error, const wchar_t* defaultText,
                       const wchar_t* shown) {
    if (errorCallsForRights(error) && !processIsElevated()) {
        formatWide(text, 600,
                   L"The game folder needs administrator rights to update. Press Retry to update "
                   L"as administrator.");
        return 1;
    }
    formatWide(text, 600, defaultText, shown);
    return 0;
}
