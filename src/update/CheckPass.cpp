#include "update/CheckPass.h"

#include <windows.h>

#include "app/LauncherState.h"
#include "app/Texts.h"
#include "net/FileDigest.h"
#include "net/TextHelpers.h"
#include "update/StateCache.h"

static bool hashMatches(const wchar_t* path, const ManifestEntry& entry) {
    char digest[33];
    return fileMd5Hex(path, digest) && equalsIgnoreCaseAscii(digest, entry.md5);
}

static bool entryIsCurrent(const ManifestEntry& entry, const wchar_t* localPath,
                           CheckMode mode) {
    if (equalsIgnoreCase(entry.path.c_str(), launcher.selfName)) {
        // The running executable: neither size nor cache is trusted for it.
        return hashMatches(launcher.selfPath, entry);
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(localPath, GetFileExInfoStandard, &data)) {
        return false;
    }
    uint64_t size = ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
    if (size != entry.size) {
        return false;
    }
    if (mode == CheckTrustingCache && !stateCacheIsEmpty()) {
        uint64_t time = ((uint64_t)data.ftLastWriteTime.dwHighDateTime << 32) |
                        data.ftLastWriteTime.dwLowDateTime;
        if (const char* cached = lookupStateCache(size, time, entry.path.c_str())) {
            return equalsIgnoreCaseAscii(cached, entry.md5);
        }
    }
    return hashMatches(localPath, entry);
}

CheckResult runCheckPass(std::vector<ManifestEntry>& entries, CheckMode mode) {
    CheckResult result = {0, 0};
    uint64_t total = 0;
    for (const ManifestEntry& entry : entries) {
        total += entry.size;
    }
    {
        StateLockHold hold;
        launcher.totalBytesTotal = total;
        launcher.totalBytesDone = 0;
    }
    int count = (int)entries.size();
    for (int i = 0; i < count; i++) {
        if (isStopRequested()) {
            break;
        }
        ManifestEntry& entry = entries[i];
        wchar_t localPath[520];
        formatWide(localPath, 520, L"%ls\\%ls", launcher.gameDir, entry.path.c_str());
        {
            StateLockHold hold;
            copyWide(launcher.currentFile, 400, entry.path.c_str());
            launcher.fileBytesDone = 0;
            launcher.fileBytesTotal = entry.size;
        }
        setStatusText(0, mode == CheckEveryFile ? TextCheckingAll : TextChecking, i + 1, count);
        entry.needsUpdate = entryIsCurrent(entry, localPath, mode) ? 0 : 1;
        {
            StateLockHold hold;
            launcher.totalBytesDone += entry.size;
        }
        if (entry.needsUpdate) {
            result.needCount++;
            result.needBytes += entry.size;
        }
    }
    return result;
}

CheckResult runCheckPass(std::vector<ManifestEntry>& entries) {
    return runCheckPass(entries, CheckTrustingCache);
}
