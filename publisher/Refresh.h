// velmora-publish refresh OUT_DIR --key K [--expires DAYS]: the published
// manifest signed again with a later expiry, every other file as it is, so
// that a timer keeps a release that does not change taken by launchers.
#pragma once

#include <ostream>

#include "Options.h"

// Reports on `out`, problems on `err`; returns the exit status. Without
// --expires the manifest must have an expiry already: the new one lies as
// many days ahead as the old one lay when the manifest was last written.
int refreshManifest(const PublishOptions& options, std::ostream& out, std::ostream& err);
