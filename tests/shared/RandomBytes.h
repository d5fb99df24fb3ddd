// Test data that is the same on every platform.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// The same bytes for the same seed on every platform.
std::string randomBytes(size_t count, uint64_t seed);
