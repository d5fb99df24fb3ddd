// The command line of velmora-publish.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

enum CommandMode { ModePublish, ModeVerify, ModeKeygen, ModeHelp, ModeKeys, ModeRefresh };

struct PublishOptions {
    CommandMode mode = ModePublish;
    // Paths as given: native bytes on Linux, UTF-8 on Windows.
    std::string buildDir;
    std::string outDir;
    bool hasVersion = false;
    int32_t version = 0;
    std::string launcherExe;
    std::string configFile;
    std::string newsFile;
    std::string stringsFile;
    std::string artDir;
    // Publish: the private key that signs; keygen: the file it makes.
    std::string keyFile;
    // Verify: public keys (keygen's text) of which one must sign each text.
    std::vector<std::string> publicKeys;
    // Big files also go into chunks/, for launchers that fetch only what
    // changed; the previous `keep` publishes stay usable beside the new one.
    bool chunks = true;
    int32_t keep = 3;
    // Every file also under objects/ by its content, and the manifest's
    // objects line; the `keep` previous publishes' objects stay too.
    bool objects = true;
    bool hasKeep = false;
    // Objects and chunks also compressed with zstd where that saves 5 %,
    // at this level.
    bool compress = true;
    bool hasZstdLevel = false;
    int32_t zstdLevel = 3;
    // Publish and refresh: the manifest expires this many days from now;
    // keys: keys.txt does.
    bool hasExpires = false;
    int32_t expiresDays = 0;
    // Publish: the product line naming the game.
    std::string product;
    // keys: private root key files that sign launcher/keys.txt, the release
    // keys it lists, and the next roots with their threshold. Verify: the
    // root keys its chain starts from.
    std::vector<std::string> rootKeyFiles;
    std::vector<std::string> releaseKeys;
    std::vector<std::string> nextRoots;
    int32_t nextThreshold = 0;
    std::vector<std::string> rootKeys;
};

extern const char* const usageText;

// "keys OUT_DIR --root FILE ... --release-key KEY ... --expires DAYS
// [--next-root KEY ... --next-threshold N]" (KeysOptions.cpp).
bool parseKeysOptions(const std::vector<std::string>& args, PublishOptions& options,
                      std::string& error);

// Fills `options` from the arguments after the program name; on a mistake
// returns false with `error` saying what is wrong.
bool parseOptions(const std::vector<std::string>& args, PublishOptions& options,
                  std::string& error);
