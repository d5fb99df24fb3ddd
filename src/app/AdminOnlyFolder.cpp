#include "app/AdminOnlyFolder.h"

#include <aclapi.h>
#include <sddl.h>

#include "app/GamePaths.h"
#include "app/LauncherState.h"

namespace {

const DWORD writeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE |
                          WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

bool isWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) {
    BYTE buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof(buffer);
    return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

bool isTrustedInstaller(PSID sid) {
    PSID installer = nullptr;
    if (!ConvertStringSidToSidW(
            L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", &installer)) {
        return false;
    }
    bool same = EqualSid(sid, installer) != FALSE;
    LocalFree(installer);
    return same;
}

// The creator and owner entries stand for the owner, which is checked
// on its own.
bool isTrustedWriter(PSID sid) {
    return isWellKnown(sid, WinBuiltinAdministratorsSid) || isWellKnown(sid, WinLocalSystemSid) ||
           isWellKnown(sid, WinCreatorOwnerSid) || isWellKnown(sid, WinCreatorOwnerRightsSid) ||
           isTrustedInstaller(sid);
}

bool isOwner(PSID sid) {
    return isWellKnown(sid, WinBuiltinAdministratorsSid) || isWellKnown(sid, WinLocalSystemSid) ||
           isTrustedInstaller(sid);
}

bool aceGrantsOthersWrite(const ACE_HEADER* header) {
    switch (header->AceType) {
    case ACCESS_DENIED_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE:
        return false;
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE: {
        const ACCESS_ALLOWED_ACE* ace = (const ACCESS_ALLOWED_ACE*)header;
        return (ace->Mask & writeRights) != 0 && !isTrustedWriter((PSID)&ace->SidStart);
    }
    default:
        return true;  // a kind not read here may grant anything
    }
}

bool realFolderProtection() {
    return pathForAdministratorsOnly(launcher.gameDir) &&
           pathForAdministratorsOnly(launcher.selfPath);
}

}  // namespace

bool securityForAdministratorsOnly(PSECURITY_DESCRIPTOR security) {
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorOwner(security, &owner, &defaulted) || !owner || !isOwner(owner)) {
        return false;
    }
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(security, &present, &dacl, &defaulted) || !present || !dacl) {
        return false;  // no DACL: everyone may do everything
    }
    for (DWORD i = 0; i < dacl->AceCount; i++) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, (LPVOID*)&header) || aceGrantsOthersWrite(header)) {
            return false;
        }
    }
    return true;
}

bool pathForAdministratorsOnly(const wchar_t* path) {
    std::wstring name = systemPath(path);
    PSECURITY_DESCRIPTOR security = nullptr;
    if (name.empty() ||
        GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, nullptr, nullptr, &security) != ERROR_SUCCESS) {
        return false;
    }
    bool result = securityForAdministratorsOnly(security);
    LocalFree(security);
    return result;
}

bool (*folderProtectionSource)() = realFolderProtection;

bool gameFolderForAdministratorsOnly() {
    return folderProtectionSource();
}
