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
};

// Pack 0 holds the distinct chunks of `earlier`, pack 1 those of `files`
// that pack 0 lacks; each file of `files` gets a list.
ChunkedSite publishChunks(const std::vector<std::string>& earlier,
                          const std::vector<std::string>& files);

// Serves the packs and lists under /chunks/.
void serveChunks(TestHttpServer& server, const ChunkedSite& site);

std::string packTarget(const ChunkedSite& site, size_t pack);
std::string listTarget(const std::string& fileBytes);

// old with `regions` stretches of regionBytes replaced (spread evenly) and
// insertBytes new bytes inserted at insertAt, as a patch changes a file.
std::string patchBytes(const std::string& old, int regions, size_t regionBytes,
                       size_t insertAt, size_t insertBytes, uint32_t seed = 99);

// The list of these bytes, parsed.
ChunkList chunkListOf(const ChunkedSite& site, const std::string& fileBytes);
