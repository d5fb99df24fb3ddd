// Whether a game folder belongs to administrators alone. Only there does
// updating as administrator help without harm: where ordinary users may
// write, a launcher with full rights would work among files and links
// anyone could have planted, and a denied file is better fixed by hand.
#pragma once

#include <windows.h>

// Whether the security descriptor lets nobody but administrators, the
// system and the installer service write, delete or change it: its owner is
// one of them, it has a DACL, and no ACE grants write rights to anyone else
// (ACEs for children count too, deny ACEs are not relied on).
bool securityForAdministratorsOnly(PSECURITY_DESCRIPTOR security);

// The same for the file or folder at path; false when it cannot be read.
bool pathForAdministratorsOnly(const wchar_t* path);

// Whether both the game folder and the launcher's executable are for
// administrators alone. Asks folderProtectionSource, which tests replace.
bool gameFolderForAdministratorsOnly();
extern bool (*folderProtectionSource)();
