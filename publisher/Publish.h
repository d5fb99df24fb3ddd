// velmora-publish BUILD_DIR OUT_DIR: copies the game files into
// OUT_DIR/client/, writes OUT_DIR/manifest.txt and the launcher's own files.
#pragma once

#include <ostream>

#include "Options.h"

// Checks everything first and writes nothing when any file would be refused.
// Copies go to a staging folder inside OUT_DIR while they are hashed, then
// each is renamed into place, then the manifest; files no longer listed are
// removed last. Reports on `out`, problems on `err`. Returns the exit status.
int publish(const PublishOptions& options, std::ostream& out, std::ostream& err);
