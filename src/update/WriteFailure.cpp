#include "update/WriteFailure.h"

#include "app/AdminOnlyFolder.h"
#include "app/Elevation.h"
#include "app/Texts.h"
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

int formatWriteFailure(wchar_t* text, DWORD error, TextId defaultText, const wchar_t* shown) {
    if (errorCallsForRights(error) && !processIsElevated() && gameFolderForAdministratorsOnly()) {
        formatText(text, 600, TextNeedsRights);
        return 1;
    }
    formatText(text, 600, defaultText, shown);
    return 0;
}
