// The cap on a run's download rate: the player's launcher.ini
// "MaxDownloadRate=", else the publisher's config.txt "maxrate=", in KB/s
// (1 KB = 1,024 bytes, as the speed line counts); 0 or none: no cap.
#pragma once

#include <stdint.h>

struct RunContext;

// The highest cap taken, about 4 GB/s; a larger value means this.
const uint32_t maxRateKBps = 4u * 1024 * 1024;

// A cap value: decimal digits alone (0: no cap), above maxRateKBps taken
// as it; false for anything else (empty, signs, spaces inside, units).
bool parseRateKBps(const wchar_t* value, uint32_t* kbps);

// The cap config.txt asks for: its last valid "maxrate=" line wins, as
// when the lines are applied one by one; 0 without one.
uint32_t configMaxRate(const char* text);

// Bytes per second for the run: the player's cap when set (playerKBps
// -1: not set; 0: the player wants none), else the publisher's.
uint64_t runRateCap(long playerKBps, uint32_t publisherKBps);

// Puts the run's cap on its session, with the publisher's value given.
void applyRunRateCap(const RunContext& run, uint32_t publisherKBps);
