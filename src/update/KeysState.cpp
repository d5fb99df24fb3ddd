/*
 * Loads and saves the keys state as the same text in two places, the profile's state path and the
 * game folder. Loading parses each copy on its own and takes one of them whole, never a mix of
 * both. Saving tries both places and reports no failure, so a later load may find only one copy up
 * to date.
 */
#include "update/KeysState.h"

#include <windows.h>

#include "protocol/KeysText.h"
#include "update/FilePaths.h"
#include "update/ReplaceFile.h"
#include "update/StateCache.h"

// Beside the game's own version floor (velmora.floor), so that another
// account, an elevated run or a fresh profile keeps the version too.
static const wchar_t* const folderKeysName = L"velmora.keys";

// The state's version line, its roots and a proof of each rotation.
static const size_t maxKeysStateBytes = (maxKeysProofs + 1) * 2 * (maxKeysTextBytes + 4096);

static bool readKeysStateFile(const wchar_t* path, KeysState* state) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size = {};
    std::string text;
    DWORD read = 0;
    // Checked before the buffer is sized: an empty file has no first byte to read into, and the
    // cap bounds the allocation.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
              (uint64_t)size.QuadPart <= maxKeysStateBytes;
    if (ok) {
        text.resize((size_t)size.QuadPart);
        ok = ReadFile(file, &text[0], (DWORD)text.size(), &read, nullptr) != 0;
    }
    CloseHandle(file);
    // A short read counts as unreadable, so a cut-off text is never parsed.
    return ok && read == text.size() && parseKeysState(text.data(), read, state);
}

bool loadKeysState(const wchar_t* gameDir, KeysState* state) {
    wchar_t path[260];
    KeysState profile;
    KeysState folder;
    bool inProfile = stateFilePath(gameDir, L"keys", path) && readKeysStateFile(path, &profile);
    bool inFolder =
        readKeysStateFile(gameFilePath(gameDir, folderKeysName).c_str(), &folder);
    // With equal versions the profile's copy wins.
    if (!inProfile && !inFolder) {
        return false;
    }
    *state = !inFolder || (inProfile && profile.version >= folder.version) ? profile : folder;
    return true;
}

void saveKeysState(const wchar_t* gameDir, const KeysState& state) {
    std::string text = formatKeysState(state);
    wchar_t path[260];
    if (stateFilePath(gameDir, L"keys", path)) {
        replaceFileSafely(path, text.data(), text.size());
    }
    replaceFileSafely(gameFilePath(gameDir, folderKeysName).c_str(), text.data(), text.size());
}
