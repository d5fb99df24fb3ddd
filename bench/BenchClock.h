// The benchmark programs' clock.
#pragma once

#include <windows.h>

// Seconds on the performance counter.
inline double now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}
