/*
 * The bucket counts in thousandths of a byte, so bytes per second times elapsed milliseconds needs
 * no rounding. A draw first refills for the time since lastMs, then grants whole bytes or tells
 * how long to wait. Nothing here locks, so callers that share a bucket must serialise both calls.
 */
#include "net/RateBucket.h"

void setBucketRate(RateBucket* bucket, uint64_t bytesPerSecond, uint64_t nowMs) {
    bucket->rate = bytesPerSecond;
    bucket->burst = bytesPerSecond / 20 > 1024 ? bytesPerSecond / 20 : 1024;
    bucket->milliBytes = bucket->burst * 1000;
    bucket->lastMs = nowMs;
}

uint32_t takeFromBucket(RateBucket* bucket, uint64_t nowMs, uint32_t wanted, uint32_t* waitMs) {
    *waitMs = 0;
    if (bucket->rate == 0 || wanted == 0) {
        return wanted;
    }
    // A clock that goes back adds nothing.
    if (nowMs > bucket->lastMs) {
        uint64_t full = bucket->burst * 1000;
        uint64_t elapsed = nowMs - bucket->lastMs;
        // Past a second the bucket is full whatever the rate: no overflow.
        uint64_t added = elapsed >= 1000 ? full : elapsed * bucket->rate;
        // milliBytes never exceeds full, so this subtraction cannot wrap, and comparing the gap
        // avoids a sum that could overflow.
        bucket->milliBytes = full - bucket->milliBytes <= added ? full : bucket->milliBytes + added;
        bucket->lastMs = nowMs;
    }
    uint64_t worth = bucket->burst / 16;
    uint64_t least = wanted < worth ? wanted : worth;
    if (least == 0) {
        least = 1;
    }
    uint64_t held = bucket->milliBytes / 1000;
    if (held < least) {
        uint64_t lacking = least * 1000 - bucket->milliBytes;
        // Rounded up so the wait is not too short: lacking 1500 at rate 1000 gives 2 ms.
        uint64_t ms = (lacking + bucket->rate - 1) / bucket->rate;
        *waitMs = ms > 0 ? (uint32_t)ms : 1;
        return 0;
    }
    uint32_t granted = held < wanted ? (uint32_t)held : wanted;
    bucket->milliBytes -= (uint64_t)granted * 1000;
    return granted;
}
