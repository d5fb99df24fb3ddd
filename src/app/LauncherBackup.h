// The backup a self-update leaves beside the launcher.
#pragma once

// The name the launcher ships under.
extern const wchar_t* const shippedLauncherName;

// Puts a backup back when the swap of a self-update was cut off between its
// two renames (a kill, a power cut): "<name>.old" without "<name>" becomes
// "<name>" again, for the shipped name and, when this launcher runs as such
// a backup, for the name it came from (then as a copy: a running program
// keeps its name). Otherwise deletes the backup of selfName, which the
// swap left behind. Every other file stays as it is.
void settleLauncherBackup(const wchar_t* gameDir, const wchar_t* selfName);
