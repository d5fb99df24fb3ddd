// The .sig files of a publish: with --key, each text the launcher acts on
// gets its signature, which takes its place just before the text does;
// without, a signature beside a text that this publish replaces goes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "FileOps.h"
#include "Options.h"
#include "Signing.h"

// The resource names of the signed texts.
extern const char* const signedTextNames[4];

struct PublishSigning {
    bool active = false;  // --key was given
    std::string keyShown;
    SigningKey key;
    std::vector<std::string> staged;  // names whose .sig waits in the staging folder
    std::vector<std::string> notes;
};

// The whole file, false when it cannot be read or is larger than `limit`.
bool readWholeFile(const fs::path& path, uint64_t limit, std::string& bytes);

// Reads --key, if given; a problem when it cannot sign.
void loadPublishKey(const PublishOptions& options, PublishSigning& signing,
                    std::vector<std::string>& problems);

// With a key: signs each (name, file holding the bytes that will be served)
// and writes its .sig into the staging folder. Every signature is checked
// with the key's public key before it is kept.
bool stageSignatures(PublishSigning& signing, const fs::path& stagingFolder,
                     const std::vector<std::pair<std::string, fs::path>>& texts,
                     std::vector<std::string>& errors);

// Called just before the text `name` moves in (or, for a text that stays,
// once its new signature may): with a key its staged .sig moves in; without
// one, when `replaced`, the .sig an earlier publish left is removed.
bool placeSignature(PublishSigning& signing, const fs::path& outDir,
                    const fs::path& stagingFolder, const std::string& name, bool replaced,
                    std::string& error);
