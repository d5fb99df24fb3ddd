// Packs and chunk lists for tests, laid out as velmora-publish lays them
// out: the chunks of an earlier publish in one pack, those a later publish
// adds in a second, in file order, and a list per file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "TestHttpServer.h"
#include "protocol/ChunkList.h"

struct ChunkedSite {
    std::vector<std::string> packNames;  // hex SHA-256 of each pack's bytes
    std::vector<std::string> packs;
    std::map<std::string, std::string> lists;  // list bytes by the file's MD5 (hex)
    // Compressed lists (".z.bin"), by the file's MD5, when published with them.
    std::map<std::string, std::string> compressedLists;
};

// Pack 0 holds the distinct chunks of `earlier`, pack 1 those of `files`
// that pack 0 lacks; each file of `files` gets a list.
ChunkedSite publishChunks(const std::vector<std::string>& earlier,
                          const std::vector<std::string>& files);

// publishChunks, and what a compressing publish adds: pack 2 holds, as one
// zstd frame each, the chunks of pack 1 that compress by 5 % or more, and
// each file of `files` gets a compressed list naming them there and its
// other chunks where they lie raw.
ChunkedSite publishCompressedChunks(const std::vector<std::string>& earlier,
                                    const std::vector<std::string>& files);

// Serves the packs and lists (both kinds) under /chunks/.
void serveChunks(TestHttpServer& server, const ChunkedSite& site);

std::string packTarget(const ChunkedSite& site, size_t pack);
std::string listTarget(const std::string& fileBytes);
std::string compressedListTarget(const std::string& fileBytes);

// Bytes of 16 letters in a random order: chunks of them compress about
// two to one, as text does.
std::string textBytes(size_t size, uint32_t seed = 1);

// old with `regions` stretches of regionBytes replaced (spread evenly) and
// insertBytes new bytes inserted at insertAt, as a patch changes a file.
std::string patchBytes(const std::string& old, int regions, size_t regionBytes,
                       size_t insertAt, size_t insertBytes, uint32_t seed = 99);

// The list of these bytes, parsed.
ChunkList chunkListOf(const ChunkedSite& site, const std::string& fileBytes);
ChunkList compressedListOf(const ChunkedSite& site, const std::string& fileBytes);
