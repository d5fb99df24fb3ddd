// Partial files of paths the manifest no longer lists: a stopped download
// of a dropped file would otherwise hold its bytes for good.
#pragma once

#include <vector>

#include "update/Manifest.h"

struct RunContext;

// Deletes each "<path>.tarndl" whose path the entries do not list, looking
// only in the game folder itself, the folders the entries lie in and the
// folders noted as holding partial files begun there (one listing each,
// filtered by the suffix, not a walk of the whole tree). A folder reached
// through a reparse point is left alone, and so is anything that is no
// plain file. The launcher's own partial file always stays. A noted folder
// the entries do not list is noted no more once it holds no partial file.
void removeOrphanPartials(const RunContext& run, const std::vector<ManifestEntry>& entries);
