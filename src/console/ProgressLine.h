// The console's lines about a run in progress.
#pragma once

#include <stdint.h>

#include <string>

// "  42%  12.40 MB of 29.10 MB  3.10 MB/s": the share of the total done,
// the bytes, and the speed while one is known (rate 0 leaves it out).
std::wstring progressLine(uint64_t done, uint64_t total, uint64_t rate);

// "[3/10] data/maps/a.pak": a file the download pass started.
std::wstring fileStartedLine(int number, int count, const wchar_t* path);
