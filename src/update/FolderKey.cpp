#include "update/FolderKey.h"

#include <windows.h>

#include <string>

#include "net/Fnv1a.h"
#include "net/TextHelpers.h"

// The path as the system resolves it: relative parts, "." and "..", 8.3
// short names and a final "\" do not make another folder.
static std::wstring normalFolderPath(const wchar_t* gameDir) {
    std::wstring full(32768, L'\0');
    DWORD length = GetFullPathNameW(gameDir, (DWORD)full.size(), &full[0], nullptr);
    if (length == 0 || length >= full.size()) {
        full = gameDir;
    } else {
        full.resize(length);
    }
    std::wstring longName(32768, L'\0');
    length = GetLongPathNameW(full.c_str(), &longName[0], (DWORD)longName.size());
    if (length > 0 && length < longName.size()) {
        longName.resize(length);
        full = longName;
    }
    while (full.size() > 3 && full.back() == L'\\') {
        full.pop_back();
    }
    return foldCase(full.c_str());
}

uint64_t gameFolderKey(const wchar_t* gameDir) {
    std::wstring path = normalFolderPath(gameDir);
    return fnv1a64(path.data(), path.size() * sizeof(wchar_t));
}
