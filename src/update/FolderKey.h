// The 16 hexadecimal digits that tell one game folder's state files (the
// state cache and the version floor) from another's.
#pragma once

#include <stdint.h>

// FNV-1a of the folder's full, long-name, case-folded path. The path and
// not the folder's identity on the volume: the files must outlive a restore
// onto a new disk or a reformatted volume (new serial, new file index), and
// two spellings of one folder at worst keep two caches, each only ever
// vouching for files that match it by size and time.
uint64_t gameFolderKey(const wchar_t* gameDir);
