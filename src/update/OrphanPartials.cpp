#include "update/OrphanPartials.h"

#include <windows.h>
#include <wchar.h>

#include <set>
#include <string>

#include "net/TextHelpers.h"
#include "protocol/ServerLayout.h"
#include "update/PartialFolders.h"
#include "update/RunContext.h"

namespace {

std::wstring lowered(std::wstring text) {
    if (!text.empty()) {
        CharLowerBuffW(&text[0], (DWORD)text.size());
    }
    return text;
}

bool isReparsePoint(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ||
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// folder ("" for the game folder, else "a\b") and every folder above it,
// when none of them is a reparse point.
bool reachedPlainly(const RunContext& run, const std::wstring& folder,
                    std::set<std::wstring>* plain) {
    if (folder.empty()) {
        return true;  // the game folder itself is where the player put it
    }
    for (size_t slash = 0; slash != std::wstring::npos;) {
        slash = folder.find(L'\\', slash + 1);
        std::wstring part = folder.substr(0, slash);
        if (plain->count(part)) {
            continue;
        }
        if (isReparsePoint(runFilePath(run, part))) {
            return false;
        }
        plain->insert(part);
    }
    return true;
}

// Deletes the orphan partial files straight inside folder; false when one
// of them stays.
bool sweepFolder(const RunContext& run, const std::wstring& folder,
                 const std::set<std::wstring>& keep) {
    std::wstring prefix = folder.empty() ? std::wstring() : folder + L"\\";
    std::wstring pattern = runFilePath(run, prefix + L"*" + partialSuffixW);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        return true;
    }
    bool swept = true;
    size_t suffixLength = wcslen(partialSuffixW);
    do {
        std::wstring name = found.cFileName;
        // The pattern also matches short names; the long name decides.
        if ((found.dwFileAttributes &
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
            name.size() <= suffixLength ||
            !equalsIgnoreCase(name.c_str() + name.size() - suffixLength, partialSuffixW)) {
            continue;
        }
        std::wstring listed = prefix + name.substr(0, name.size() - suffixLength);
        if (!keep.count(lowered(listed)) && !DeleteFileW(runFilePath(run, prefix + name).c_str())) {
            swept = false;
        }
    } while (!runCancelled(run) && FindNextFileW(search, &found));
    FindClose(search);
    return swept;
}

}  // namespace

void removeOrphanPartials(const RunContext& run, const std::vector<ManifestEntry>& entries) {
    std::set<std::wstring> keep;
    std::set<std::wstring> folders;
    folders.insert(std::wstring());
    for (const ManifestEntry& entry : entries) {
        keep.insert(lowered(entry.path));
        size_t last = entry.path.rfind(L'\\');
        if (last != std::wstring::npos) {
            folders.insert(lowered(entry.path.substr(0, last)));
        }
    }
    keep.insert(lowered(run.launcherName));
    // Where partial files were begun, listed or not any more: a folder the
    // manifest dropped is noted only here.
    std::set<std::wstring> listedFolders = folders;
    std::vector<std::wstring> noted = readPartialFolders(run.gameDir, run.launcherName);
    for (const std::wstring& folder : noted) {
        folders.insert(lowered(folder));
    }
    std::set<std::wstring> plain;
    std::set<std::wstring> stillHeld;
    for (const std::wstring& folder : folders) {
        if (runCancelled(run)) {
            return;
        }
        if (reachedPlainly(run, folder, &plain) && !sweepFolder(run, folder, keep)) {
            stillHeld.insert(folder);
        }
    }
    // A listed folder may keep partial files for later runs; a dropped one
    // is noted no more once it holds none.
    std::vector<std::wstring> keepNoted;
    std::set<std::wstring> seen;
    for (const std::wstring& folder : noted) {
        std::wstring key = lowered(folder);
        if ((listedFolders.count(key) || stillHeld.count(key)) && seen.insert(key).second) {
            keepNoted.push_back(folder);
        }
    }
    if (keepNoted.size() != noted.size()) {
        writePartialFolders(run.gameDir, keepNoted);
    }
}
