// Cuts a local file with the shared chunker and takes each chunk's SHA-256
// (BCrypt), on as many threads as the machine has cores.
#pragma once

#include <stdint.h>

#include <vector>

#include "net/CancelToken.h"
#include "update/ChunkPlan.h"

// The file's chunks in order, exactly as one pass from its start would cut
// them. False when the file cannot be read whole, a digest fails or the
// token is cancelled. threads 0: one per core.
bool cutLocalFile(const wchar_t* path, uint64_t size, std::vector<LocalChunk>& chunks,
                  const CancelToken* cancel, int threads = 0);
