// velmora-publish --verify OUT_DIR: does client/ hold what manifest.txt lists?
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Checks every manifest entry for its file under client/, its size and its
// MD5 (hashed on all cores), and with public keys (keygen's texts) the
// signatures of the launcher's texts; reports every problem on `out`.
// Returns 0 when there is none, 1 otherwise.
int verifyPublished(const std::string& outDir, std::ostream& out,
                    const std::vector<std::string>& publicKeys = {});
