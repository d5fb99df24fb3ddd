// The run's shared budget of bytes per second, driven by a clock of its own.
#include <gtest/gtest.h>

#include <vector>

#include "net/RateBucket.h"

namespace {

// Readers that each want `wanted` bytes at a time take turns at one bucket
// for `spanMs` of simulated time; the clock moves on only when every reader
// was told to wait (by the shortest wait). Returns the bytes granted.
uint64_t readFor(RateBucket* bucket, uint64_t* now, int readers, uint32_t wanted,
                 uint64_t spanMs, uint32_t* largestGrant) {
    uint64_t end = *now + spanMs;
    uint64_t total = 0;
    *largestGrant = 0;
    while (*now < end) {
        uint32_t shortest = UINT32_MAX;
        for (int r = 0; r < readers; r++) {
            uint32_t waitMs = 0;
            uint32_t granted = takeFromBucket(bucket, *now, wanted, &waitMs);
            total += granted;
            if (granted > *largestGrant) {
                *largestGrant = granted;
            }
            if (granted == 0 && waitMs < shortest) {
                shortest = waitMs;
            }
            EXPECT_TRUE(granted > 0 || waitMs > 0) << "neither bytes nor a wait";
        }
        if (shortest != UINT32_MAX) {
            *now += shortest;
        }
    }
    return total;
}

}  // namespace

TEST(RateBucket, KeepsEveryRateOverTwentySecondsWithinAFewPerMille) {
    struct Case {
        uint64_t rate;
        int readers;
        uint32_t wanted;
    } cases[] = {
        {1024, 1, 65536},          {16 * 1024, 8, 65536},     {100 * 1024, 4, 1500},
        {2000 * 1024, 4, 65536},   {2000 * 1024, 1, 8192},    {50ull << 20, 8, 65536},
    };
    for (const Case& c : cases) {
        RateBucket bucket;
        uint64_t now = 1000;
        setBucketRate(&bucket, c.rate, now);
        uint32_t largest = 0;
        uint64_t bytes = readFor(&bucket, &now, c.readers, c.wanted, 20000, &largest);
        double expected = (double)c.rate * 20.0;
        // What the bucket saved up before the first read comes on top.
        EXPECT_NEAR(expected, (double)bytes, expected * 0.005 + (double)bucket.burst)
            << c.rate << " B/s, " << c.readers << " readers";
        EXPECT_LE(bytes, (uint64_t)expected + bucket.burst) << c.rate;
        EXPECT_LE(largest, c.wanted) << c.rate;
        EXPECT_LE(largest, bucket.burst) << c.rate;
    }
}

TEST(RateBucket, BurstsAreFiftyMillisecondsOfTheRateAndIdleTimeSavesNoMore) {
    struct Case {
        uint64_t rate;
        uint64_t burst;
    } cases[] = {{1024, 1024}, {100 * 1024, 5120}, {2000 * 1024, 102400}, {1ull << 30, 53687091}};
    for (const Case& c : cases) {
        RateBucket bucket;
        setBucketRate(&bucket, c.rate, 0);
        EXPECT_EQ(c.burst, bucket.burst) << c.rate;
        // A minute of nobody reading: at once only one burst, then the rate.
        uint64_t now = 60000;
        uint64_t taken = 0;
        uint32_t waitMs = 0;
        for (uint32_t got; (got = takeFromBucket(&bucket, now, 65536, &waitMs)) > 0;) {
            taken += got;
        }
        // All of it but what is too little for a read worth its cost.
        uint64_t least = c.burst / 16 < 65536 ? c.burst / 16 : 65536;
        EXPECT_LE(taken, c.burst) << c.rate;
        EXPECT_GT(taken + least, c.burst) << c.rate;
        // Then the wait for a sixteenth of a burst.
        EXPECT_GT(waitMs, 0u);
        EXPECT_LE(waitMs, (c.burst / 16 * 1000 + c.rate - 1) / c.rate) << c.rate;
    }
}

TEST(RateBucket, NoCapGrantsEverythingAndAClockGoingBackAddsNothing) {
    RateBucket open;
    setBucketRate(&open, 0, 5);
    uint32_t waitMs = 7;
    EXPECT_EQ(65536u, takeFromBucket(&open, 0, 65536, &waitMs));
    EXPECT_EQ(0u, waitMs);

    RateBucket capped;
    setBucketRate(&capped, 100 * 1024, 10000);
    while (takeFromBucket(&capped, 10000, 65536, &waitMs) > 0) {
    }
    EXPECT_EQ(0u, takeFromBucket(&capped, 9000, 65536, &waitMs));
    EXPECT_GT(waitMs, 0u);
    // Lifting the cap frees the readers at once.
    setBucketRate(&capped, 0, 10000);
    EXPECT_EQ(4096u, takeFromBucket(&capped, 10000, 4096, &waitMs));
}
