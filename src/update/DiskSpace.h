// Room on the game folder's drive for what the download pass has yet to
// fetch, so that an update that cannot fit fails before it fills the disk.
#pragma once

#include <stdint.h>

// Bytes one file still has to receive: its listed size less what its
// partial file holds. A partial file larger than the listed size is
// deleted before the download, so it holds nothing that counts.
uint64_t bytesStillToCome(uint64_t listedSize, uint64_t partialSize);

// a + b, held at the largest value instead of wrapping.
uint64_t addBytes(uint64_t a, uint64_t b);

// Bytes the caller may still write on the drive of folder; false when the
// drive cannot say. Tests replace it.
extern bool (*freeSpaceSource)(const wchar_t* folder, uint64_t* freeBytes);

// Whether the drive of folder (the game folder) can take rest more bytes
// now. If not, shortfall gets what rest and laterBytes (the files after
// this one) need beyond what is free. A drive that cannot tell counts as
// roomy.
bool driveHasRoom(const wchar_t* folder, uint64_t rest, uint64_t laterBytes, uint64_t* shortfall);

// The shortfall after the drive refused a write, with rest bytes of the
// file and laterBytes of later files still to come: what they need beyond
// what is free now, or rest when the drive claims more room than that.
uint64_t driveFullShortfall(const wchar_t* folder, uint64_t rest, uint64_t laterBytes);
