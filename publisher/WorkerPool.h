// Spreads independent jobs over every core.
#pragma once

#include <stddef.h>

#include <functional>

// Calls work(i) for every i below count, on as many threads as there are
// cores (at most count), each taking the next job when it is free. Returns
// when every job is done. `work` must not throw.
void forEachOnAllCores(size_t count, const std::function<void(size_t)>& work);
