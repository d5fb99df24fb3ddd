// The download rate over the last few seconds, from samples of the bytes
// done so far.
#pragma once

#include <stdint.h>

// The span the rate is taken over, and how long a pass downloads before
// any rate is given.
const uint32_t rateWindowMs = 3000;
const uint32_t rateQuietMs = 2000;

struct RateSample {
    uint32_t tick;  // milliseconds
    uint64_t bytes;
};

const int rateSamplesKept = 32;

struct RateMeter {
    RateSample samples[rateSamplesKept];
    int count;
    uint32_t startTick;
};

void startRateMeter(RateMeter* meter, uint32_t tick, uint64_t bytes);

// Adds a sample and returns bytes per second over the last rateWindowMs;
// 0 (unknown) during the first rateQuietMs or before two samples span any
// time. Bytes that go back (a failed attempt takes its bytes back) start
// the window again from there.
uint64_t addRateSample(RateMeter* meter, uint32_t tick, uint64_t bytes);
