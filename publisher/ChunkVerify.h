// velmora-publish --verify, the chunks/ part: would a launcher that fetches
// a list and its chunks get the manifest's bytes?
#pragma once

#include <string>
#include <vector>

#include "FileOps.h"
#include "ManifestText.h"

// Checks every list a launcher would fetch for a listed file of 4 MiB or
// more (its chunks read from their packs must hash to their SHA-256 and
// together to the file's size and MD5), that the publish of the manifest's
// version has a list for each such file, and that every list and pack a
// kept publish uses exists. Adds one text per problem.
void verifyChunks(const fs::path& root, const ParsedManifest& manifest,
                  std::vector<std::string>& problems);
