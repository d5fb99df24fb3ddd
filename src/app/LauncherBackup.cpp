/*
 * Repairs or tidies up after a launcher swap, working only from which files exist. Missing names
 * are restored first, and only then is the running launcher's own backup deleted.
 */
#include "app/LauncherBackup.h"

#include <windows.h>

#include <string>

#include "app/GamePaths.h"
#include "net/TextHelpers.h"

const wchar_t* const shippedLauncherName = L"Velmora.exe";

static const wchar_t backupSuffix[] = L".old";
static const size_t backupSuffixLength = 4;

static bool pathExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// "<name>.old" back to "<name>" when only the backup is left.
static void restoreBackupOf(const wchar_t* gameDir, const std::wstring& name, bool copy) {
    std::wstring target = gameFilePath(gameDir, name);
    std::wstring backup = gameFilePath(gameDir, name + backupSuffix);
    // An existing target is never replaced, and a name for which gameFilePath gives an empty path
    // is skipped.
    if (target.empty() || backup.empty() || pathExists(target) || !pathExists(backup)) {
        return;
    }
    if (copy) {
        CopyFileW(backup.c_str(), target.c_str(), TRUE);
        return;
    }
    MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
}

void settleLauncherBackup(const wchar_t* gameDir, const wchar_t* selfName) {
    std::wstring self = selfName;
    // "a.exe.old" has 9 characters, so the first 9 - 4 = 5 give "a.exe". A name that is just
    // ".old" does not count, as nothing would remain.
    bool runsAsBackup = self.size() > backupSuffixLength &&
                        equalsIgnoreCase(self.c_str() + self.size() - backupSuffixLength,
                                         backupSuffix);
    if (runsAsBackup) {
        restoreBackupOf(gameDir, self.substr(0, self.size() - backupSuffixLength), true);
    }
    if (!equalsIgnoreCase(self.c_str(), shippedLauncherName)) {
        restoreBackupOf(gameDir, shippedLauncherName, false);
    }
    // A launcher running as "a.exe.old" looks for "a.exe.old.old" here, so it does not target its
    // own file.
    std::wstring ownBackup = gameFilePath(gameDir, self + backupSuffix);
    if (!ownBackup.empty()) {
        DeleteFileW(ownBackup.c_str());
    }
}
