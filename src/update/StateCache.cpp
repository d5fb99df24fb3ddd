#include "update/StateCache.h"

#include <windows.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <unordered_map>

#include "net/TextHelpers.h"
#include "update/CacheLine.h"
#include "update/FilePaths.h"
#include "update/FileStamp.h"
#include "update/FolderKey.h"

namespace {

// Lookup key: the case-folded path with size and time, so that a lookup is
// one hash probe instead of a scan of the whole table.
struct CacheKey {
    std::wstring foldedPath;
    uint64_t size;
    uint64_t lastWriteTime;
    bool operator==(const CacheKey& other) const {
        return size == other.size && lastWriteTime == other.lastWriteTime &&
               foldedPath == other.foldedPath;
    }
};

struct CacheKeyHash {
    size_t operator()(const CacheKey& key) const {
        size_t h = std::hash<std::wstring>()(key.foldedPath);
        h ^= std::hash<uint64_t>()(key.size) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h ^= std::hash<uint64_t>()(key.lastWriteTime) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return h;
    }
};

// Only the update worker's thread touches the table and its index. Both
// live as long as the process and are never destroyed: the process may end
// while a worker still uses them.
std::vector<CacheEntry>& cacheTable() {
    static std::vector<CacheEntry>* table = new std::vector<CacheEntry>();
    return *table;
}

// Index of the first record in file order for each key.
std::unordered_map<CacheKey, size_t, CacheKeyHash>& cacheIndex() {
    static auto* index = new std::unordered_map<CacheKey, size_t, CacheKeyHash>();
    return *index;
}

}  // namespace

// Room after the folder for the longest name with ".tmp": a cut temporary
// name could be the state file itself, which would then be rewritten in
// place.
static bool stateFolderFits(size_t folderLength, const wchar_t* longestName) {
    return folderLength + 1 + wcslen(longestName) + 4 <= 259;
}

static const wchar_t keyedNameForm[] = L"Velmora-0123456789abcdef.dat";

// The folder under LOCALAPPDATA, or false when the variable is unset, empty
// or too long to form the paths whole.
static bool localCacheFolder(wchar_t* folder) {
    wchar_t base[260];
    DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", base, 260);
    if (length == 0 || length >= 260) {
        return false;
    }
    int folderLength = formatWide(folder, 260, L"%ls\\OrlenQuillon", base);
    return folderLength > 0 && stateFolderFits((size_t)folderLength, keyedNameForm);
}

bool stateCacheUsesLocalAppData() {
    wchar_t folder[260];
    return localCacheFolder(folder);
}

bool stateFilePath(const wchar_t* gameDir, const wchar_t* extension, wchar_t* path) {
    wchar_t folder[260];
    path[0] = 0;
    if (localCacheFolder(folder)) {
        // Every game folder of the user shares this folder: each keeps its
        // own files.
        CreateDirectoryW(folder, nullptr);
        formatWide(path, 260, L"%ls\\Velmora-%016llx.%ls", folder,
                   (unsigned long long)gameFolderKey(gameDir), extension);
        return true;
    }
    if (!stateFolderFits(wcslen(gameDir), L"Velmora.dat")) {
        return false;
    }
    formatWide(path, 260, L"%ls\\Velmora.%ls", gameDir, extension);
    return true;
}

bool legacyStateFilePath(const wchar_t* extension, wchar_t* path) {
    wchar_t folder[260];
    path[0] = 0;
    if (!localCacheFolder(folder)) {
        return false;
    }
    formatWide(path, 260, L"%ls\\Velmora.%ls", folder, extension);
    return true;
}

bool stateCachePath(const wchar_t* gameDir, wchar_t* path) {
    return stateFilePath(gameDir, L"dat", path);
}

bool parseCacheLine(const char* line, CacheEntry* entry) {
    CacheLine parsed;
    if (!parseCacheLineText(line, &parsed)) {
        return false;
    }
    entry->path = cacheLinePath(parsed);
    entry->size = parsed.size;
    entry->lastWriteTime = parsed.lastWriteTime;
    memcpy(entry->md5, parsed.md5.data(), 32);
    entry->md5[32] = 0;
    return true;
}

void forgetStateCache() {
    cacheTable().clear();
    cacheIndex().clear();
}

static std::vector<CacheEntry> readCacheFile(const wchar_t* path, bool* opened) {
    std::vector<CacheEntry> entries;
    FILE* in = _wfopen(path, L"rb");
    *opened = in != nullptr;
    if (!in) {
        return entries;
    }
    char line[2400];
    while (fgets(line, sizeof(line), in)) {
        CacheEntry entry;
        if (parseCacheLine(line, &entry)) {
            entries.push_back(std::move(entry));
        }
    }
    fclose(in);
    return entries;
}

static bool legacyCacheEntries(const wchar_t* gameDir, std::vector<CacheEntry>* entries) {
    wchar_t path[260];
    if (!legacyStateFilePath(L"dat", path)) {
        return false;
    }
    bool opened = false;
    *entries = readCacheFile(path, &opened);
    if (entries->empty()) {
        return false;
    }
    for (const CacheEntry& entry : *entries) {
        FileStamp stamp;
        if (!readFileStamp(gameFilePath(gameDir, entry.path).c_str(), &stamp) ||
            stamp.size != entry.size || stamp.lastWriteTime != entry.lastWriteTime) {
            return false;
        }
    }
    return true;
}

bool legacyStateBelongsTo(const wchar_t* gameDir) {
    std::vector<CacheEntry> entries;
    return legacyCacheEntries(gameDir, &entries);
}

void loadStateCache(const wchar_t* gameDir) {
    forgetStateCache();
    wchar_t path[260];
    if (!stateCachePath(gameDir, path)) {
        return;
    }
    bool opened = false;
    std::vector<CacheEntry> entries = readCacheFile(path, &opened);
    if (!opened && !legacyCacheEntries(gameDir, &entries)) {
        entries.clear();
    }
    for (CacheEntry& entry : entries) {
        CacheKey key = {foldCase(entry.path.c_str()), entry.size, entry.lastWriteTime};
        cacheIndex().emplace(std::move(key), cacheTable().size());
        cacheTable().push_back(std::move(entry));
    }
}

bool stateCacheIsEmpty() {
    return cacheTable().empty();
}

const char* lookupStateCache(uint64_t size, uint64_t lastWriteTime, const wchar_t* path) {
    CacheKey key = {foldCase(path), size, lastWriteTime};
    auto found = cacheIndex().find(key);
    if (found == cacheIndex().end()) {
        return nullptr;
    }
    return cacheTable()[found->second].md5;
}

void saveStateCache(const wchar_t* gameDir, const std::vector<ManifestEntry>& entries) {
    wchar_t path[260];
    if (!stateCachePath(gameDir, path)) {
        return;
    }
    wchar_t tempPath[260];
    formatWide(tempPath, 260, L"%ls.tmp", path);
    FILE* out = _wfopen(tempPath, L"wb");
    if (!out) {
        return;
    }
    for (const ManifestEntry& entry : entries) {
        if (entry.needsUpdate) {
            continue;
        }
        std::wstring localPath = gameFilePath(gameDir, entry.path);
        FileStamp stamp;
        if (!readFileStamp(localPath.c_str(), &stamp)) {
            continue;
        }
        if (entry.checkedTime != 0) {
            // What the content was checked under, not what is there now.
            stamp.size = entry.checkedSize;
            stamp.lastWriteTime = entry.checkedTime;
        }
        char pathText[2000];
        // The manifest parser refuses paths whose UTF-8 form does not fit.
        if (WideCharToMultiByte(CP_UTF8, 0, entry.path.c_str(), -1, pathText, sizeof(pathText),
                                nullptr, nullptr) == 0) {
            continue;
        }
        std::string line = formatCacheLine(entry.md5, stamp.size, stamp.lastWriteTime, pathText);
        fputs(line.c_str(), out);
    }
    // Reach the disk before the rename, so that the new name never shows a
    // file whose content is still only in memory.
    bool written = fflush(out) == 0 && !ferror(out) &&
                   FlushFileBuffers((HANDLE)_get_osfhandle(_fileno(out)));
    written = fclose(out) == 0 && written;
    if (!written) {
        DeleteFileW(tempPath);
        return;
    }
    MoveFileExW(tempPath, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}
