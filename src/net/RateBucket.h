// A budget of bytes per second that every transfer of a run draws from
// before it reads: the player's cap on the run's download rate. Pure
// accounting; the caller gives the time.
#pragma once

#include <stdint.h>

struct RateBucket {
    uint64_t rate = 0;         // bytes per second; 0: no cap
    uint64_t burst = 0;        // the most bytes saved up while nobody reads
    uint64_t milliBytes = 0;   // what may be read now, in thousandths of a byte
    uint64_t lastMs = 0;
};

// Sets the rate (0: none) from nowMs on. The bucket starts full: a burst
// is 50 ms of the rate (at least 1 KiB), small enough that any span of a
// few seconds keeps to the rate within a few per mille.
void setBucketRate(RateBucket* bucket, uint64_t bytesPerSecond, uint64_t nowMs);

// How many of `wanted` bytes may be read at nowMs, taken from the budget:
// all of them without a cap; otherwise what the bucket holds once it holds
// enough for a read worth its cost (a sixteenth of a burst, or wanted when
// less). 0 when the reader must wait: *waitMs then says how long until
// that much is there.
uint32_t takeFromBucket(RateBucket* bucket, uint64_t nowMs, uint32_t wanted, uint32_t* waitMs);
