// The benchmark programs' clock: seconds from the performance counter.
#pragma once

#include <windows.h>

inline double now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}
