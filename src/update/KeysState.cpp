#include "update/KeysState.h"

#include <windows.h>

#include "protocol/KeysText.h"
#include "update/ReplaceFile.h"
#include "update/StateCache.h"

bool loadKeysState(const wchar_t* gameDir, KeysState* state) {
    wchar_t path[260];
    if (!stateFilePath(gameDir, L"keys", path)) {
        return false;
    }
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::string text(maxKeysTextBytes, '\0');
    DWORD read = 0;
    bool ok = ReadFile(file, &text[0], (DWORD)text.size(), &read, nullptr) != 0;
    CloseHandle(file);
    return ok && read < text.size() && parseKeysState(text.data(), read, state);
}

void saveKeysState(const wchar_t* gameDir, const KeysState& state) {
    wchar_t path[260];
    if (!stateFilePath(gameDir, L"keys", path)) {
        return;
    }
    std::string text = formatKeysState(state);
    replaceFileSafely(path, text.data(), text.size());
}
