// 64-bit FNV-1a: a short, stable name for a value (a folder's identity or
// path) where a collision costs nothing worse than sharing a name.
#pragma once

#include <stddef.h>
#include <stdint.h>

const uint64_t fnv1aBasis = 0xcbf29ce484222325ull;

// Continues `hash` over the bytes; start from fnv1aBasis.
uint64_t fnv1a64(const void* data, size_t size, uint64_t hash = fnv1aBasis);
