// velmora-publish --verify OUT_DIR --public-key KEY: are the launcher's texts
// signed by one of the keys?
#pragma once

#include <string>
#include <vector>

#include "FileOps.h"

// Problems with the signatures under outDir: manifest.txt must have a
// valid one, launcher/config.txt, launcher/news.txt and launcher/strings.txt
// one each when they are there; a .sig without its text is stale. Keys are keygen's texts.
std::vector<std::string> signatureProblems(const fs::path& outDir,
                                           const std::vector<std::string>& publicKeys);
