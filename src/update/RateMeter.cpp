/*
 * Keeps a short queue of byte counts, oldest first, and takes the rate between its two ends. Each
 * new sample pushes out those the window no longer needs.
 */
#include "update/RateMeter.h"

void startRateMeter(RateMeter* meter, uint32_t tick, uint64_t bytes) {
    meter->samples[0] = {tick, bytes};
    meter->count = 1;
    meter->startTick = tick;
}

static void dropFirst(RateMeter* meter) {
    for (int i = 1; i < meter->count; i++) {
        meter->samples[i - 1] = meter->samples[i];
    }
    meter->count--;
}

uint64_t addRateSample(RateMeter* meter, uint32_t tick, uint64_t bytes) {
    if (meter->count > 0 && bytes < meter->samples[meter->count - 1].bytes) {
        meter->count = 0;
    }
    if (meter->count == rateSamplesKept) {
        dropFirst(meter);
    }
    meter->samples[meter->count++] = {tick, bytes};
    // Keep the newest sample that is at least a window old as the start.
    while (meter->count > 2 && (uint32_t)(tick - meter->samples[1].tick) >= rateWindowMs) {
        dropFirst(meter);
    }
    const RateSample& first = meter->samples[0];
    // Unsigned subtraction stays right when the tick counter wraps past zero.
    uint32_t span = tick - first.tick;
    if ((uint32_t)(tick - meter->startTick) < rateQuietMs || span == 0) {
        return 0;
    }
    // With 1,000,000 bytes at tick 5000 and 4,000,000 at tick 8000: 3,000,000 * 1000 / 3000 =
    // 1,000,000 bytes per second.
    return (bytes - first.bytes) * 1000 / span;
}
