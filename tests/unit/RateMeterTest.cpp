// The download rate from samples of the bytes done: the window it spans,
// the quiet start, and bytes that go back.
#include <gtest/gtest.h>

#include <vector>

#include "update/RateMeter.h"

namespace {

// A sample and the rate expected right after it, in bytes per second. Ticks are milliseconds:
// 2000000 bytes from tick 1000 to tick 3000 give 1000000.
struct Step {
    uint32_t tick;
    uint64_t bytes;
    uint64_t rate;
};

}  // namespace

// Rates are cut to whole bytes: 20000000 bytes in 3000 ms give 6666666. When the bytes fall from
// 4000 to 1000 at tick 2500, the rate is 0 and that sample becomes the new base, so tick 3000
// gives 1000 bytes in 500 ms, which is 2000, without a second quiet start.
TEST(RateMeter, SmoothsOverTheLastSecondsAfterAQuietStart) {
    const struct {
        const char* name;
        uint32_t startTick;
        std::vector<Step> steps;
    } cases[] = {
        {"nothing in the first two seconds", 1000,
         {{1250, 250000, 0}, {1500, 500000, 0}, {2999, 1999000, 0}, {3000, 2000000, 1000000}}},
        {"a steady rate", 0,
         {{500, 500, 0}, {1000, 1000, 0}, {1500, 1500, 0}, {2000, 2000, 1000}, {2500, 2500, 1000}}},
        {"only the last three seconds count", 0,
         {{1000, 10000000, 0},
          {2000, 20000000, 10000000},
          {3000, 20000000, 6666666},
          {4000, 20000000, 3333333},
          {5000, 20000000, 0},
          {6000, 23000000, 1000000}}},
        {"nothing arrives: the rate is zero", 0, {{2000, 0, 0}, {2500, 0, 0}}},
        {"a failed attempt takes bytes back: the window starts again", 0,
         {{2000, 4000, 2000}, {2500, 1000, 0}, {3000, 2000, 2000}, {3500, 3000, 2000}}},
        {"the tick wraps around", 0xFFFFF000u,
         {{0xFFFFF000u + 1000, 1000, 0}, {0xFFFFF000u + 2000, 2000, 1000},
          {0xFFFFF000u + 6000, 6000, 1000}}},
        {"the same tick twice", 0, {{2000, 2000, 1000}, {2000, 2500, 1250}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RateMeter meter;
        startRateMeter(&meter, c.startTick, 0);
        for (const Step& step : c.steps) {
            EXPECT_EQ(step.rate, addRateSample(&meter, step.tick, step.bytes)) << step.tick;
        }
    }
}

// Samples every 250 ms for a minute keep a bounded list and the rate of
// the last three seconds.
TEST(RateMeter, ManySamplesKeepTheWindow) {
    RateMeter meter;
    startRateMeter(&meter, 0, 0);
    uint64_t bytes = 0;
    uint64_t rate = 0;
    for (uint32_t tick = 250; tick <= 60000; tick += 250) {
        // The pace rises from 4000 to 16000 bytes a second at tick 50000. An average over the
        // whole minute would be 6050, so the last check passes only if the old samples no longer
        // count.
        bytes += tick < 50000 ? 1000 : 4000;
        rate = addRateSample(&meter, tick, bytes);
        ASSERT_LE(meter.count, rateSamplesKept);
    }
    EXPECT_EQ(16000u, rate);
}
