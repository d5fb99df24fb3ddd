// objects/: every listed file's bytes again under a name made of its MD5
// and size (protocol/ServerLayout's objectName), so that a cache in front
// of the server never serves one release's bytes for another's. client/
// stays as it is for launchers that do not know objects.
//   objects/<xx>/<md5>-<size>      hard links to the client/ copies where
//                                  the file system allows, copies otherwise
//   objects/<xx>/<md5>-<size>.zst  the file compressed (ZstdFrames), where
//                                  that saves at least 5 %
//   objects/publishes/<version>.txt what one publish uses:
//     "sequence\t<n>", then one "<xx>/<md5>-<size>[.zst]" line per object
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "FileOps.h"
#include "ManifestText.h"

struct ObjectRecord {
    uint64_t sequence = 0;
    std::vector<std::string> names;  // below objects/
};

std::string formatObjectRecord(const ObjectRecord& record);
// Strict: every line a well formed name, a sequence above 0.
bool parseObjectRecord(const std::string& text, ObjectRecord& record);

// Each step does nothing when not enabled (--no-objects), and objects/
// stays as it was.
struct ObjectPublish {
    bool enabled = true;
    fs::path objectsDir;
    int32_t version = 0;
    size_t keep = 3;
    ObjectRecord record;
    // Written into the staging folder, moved into objects/ before the manifest.
    std::vector<std::pair<fs::path, fs::path>> staged;  // from, to
    uint64_t newBytes = 0;
    uint64_t linkedBytes = 0;  // of those, links to their copies in client/
    // Compressed objects beside them (--no-compress: none), and what the
    // new ones hold compressed and raw.
    bool compress = true;
    int level = 3;
    size_t newCompressed = 0;
    uint64_t compressedBytes = 0;
    uint64_t compressedRawBytes = 0;
};

// After the copies: links (or copies) each listed file's copy into
// `staging` under its object's name, unless that object is there already,
// compresses those worth it (on all cores) unless their compressed object
// is there already, giving each listed file its compressed size, and
// writes this publish's record there too.
bool stageObjects(ObjectPublish& objects, std::vector<ManifestFile>& listed,
                  const std::vector<fs::path>& copies, const fs::path& staging,
                  std::vector<std::string>& errors);

// Moves what stageObjects wrote into objects/; before the manifest.
bool placeObjects(const ObjectPublish& objects, std::vector<std::string>& errors);

// After the manifest: keeps the newest `keep + 1` publishes' records and
// removes the others and every object none of the kept ones uses. Removes
// nothing while a record cannot be read. Returns the summary line ("" when
// not enabled).
std::string finishObjects(const ObjectPublish& objects, std::vector<std::string>& failures);
