// velmora-publish keys OUT_DIR: writes launcher/keys.txt, the release keys
// that the root keys certify, and its .sig with a line per root; and the
// check of that chain for --verify --root-key.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "FileOps.h"
#include "Options.h"

// The .sig moves in just before the text, as a publish places its texts.
// Returns 0 when written, 1 when refused or failed.
int publishKeys(const PublishOptions& options, std::ostream& out, std::ostream& err);

// Problems with OUT_DIR's launcher/keys.txt taken from these roots, every
// one of which must have signed it (and its next roots' threshold when it
// names any); releaseKeys gets its release keys when there is none.
std::vector<std::string> keyChainProblems(const fs::path& outDir,
                                          const std::vector<std::string>& rootKeys,
                                          std::vector<std::string>& releaseKeys);

// --verify --root-key: keys.txt's chain from the roots first; its release
// keys then join the --public-key keys for the texts. 0 without problems.
int verifyWithKeyChain(const PublishOptions& options, std::ostream& out);
