// The run's manifest: fetched, and with keys built in taken only when it is
// signed, binds every file by its SHA-256, is for this launcher's product,
// has not expired and is not older than the version the game already
// reached; its version then becomes the floor at once.
#pragma once

#include "update/RunOutcome.h"

struct RunContext;

// The manifest text (released with free) and its version (0 without a
// version line). Null after a failure status was set: the server could not
// be reached, the manifest could not be verified or is another product's,
// it expired, or it is older; failure (when given) gets which.
char* fetchTrustedManifest(const RunContext& run, long* version, RunResult* failure = nullptr);
