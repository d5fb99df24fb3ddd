// A whole compressed chunk list ("VCL2"): the checks of a plain list, with
// stored sizes of 1 to each chunk's size; and no bytes read as both kinds.
#include <stdint.h>

#include "../ChunkListChecks.h"
#include "../FuzzCheck.h"
#include "protocol/ChunkList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ChunkListFormat compressed = {parseCompressedChunkList, parseCutCompressedChunkList,
                                        formatCompressedChunkList,
                                        compressedChunkListBytesLimit, true};
    checkChunkList(data, size, compressed);
    ChunkList list;
    ChunkList plain;
    FUZZ_CHECK(!parseCompressedChunkList(data, size, list) ||
               !parseChunkList(data, size, plain));
    return 0;
}
