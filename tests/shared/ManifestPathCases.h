// One table of manifest paths that the launcher's manifest parser and the
// publisher must judge alike, compiled into both test programs.
#pragma once

#include <string>
#include <vector>

struct ManifestPathCase {
    std::string path;  // UTF-8 as the manifest lists it
    const char* problem;  // a part of the publisher's reason, or null when accepted
};

// Judged with "Velmora.exe" as the launcher's name.
const std::vector<ManifestPathCase>& manifestPathCases();
