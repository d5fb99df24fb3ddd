// A whole chunk list: what the cut reader takes the plain one takes too,
// every accepted list keeps the format's bounds, fits the size a reader
// stops fetching at, and written again reads back the same.
#include <stdint.h>

#include "../ChunkListChecks.h"
#include "protocol/ChunkList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ChunkListFormat plain = {parseChunkList, parseCutChunkList, formatChunkList,
                                   chunkListBytesLimit, false};
    checkChunkList(data, size, plain);
    return 0;
}
