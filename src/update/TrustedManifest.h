// The run's manifest: fetched, and with keys built in taken only when it is
// signed and not older than the version the game already reached.
#pragma once

#include <vector>

#include "update/Manifest.h"
#include "update/RunOutcome.h"

struct RunContext;

// The manifest text (released with free) and its version (0 without a
// version line). Null after a failure status was set: the server could not
// be reached, the manifest could not be verified, or it is older; failure
// (when given) gets which.
char* fetchTrustedManifest(const RunContext& run, long* version, RunResult* failure = nullptr);

// With keys built in, every file line must carry its SHA-256, so that the
// signature binds each file by more than its MD5; false (the unverified
// status set) when one lacks it.
bool manifestBindsEveryFile(const RunContext& run, const std::vector<ManifestEntry>& entries);

// After a run that ended in Ready: with keys, the manifest's version becomes
// the floor that later runs may not go below.
void rememberCompletedVersion(const RunContext& run, long version);
