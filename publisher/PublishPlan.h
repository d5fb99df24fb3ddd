// Everything a publish will write, checked before anything is written.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "BuildScan.h"
#include "LauncherFiles.h"
#include "Options.h"

// Where the copies wait, inside OUT_DIR so that they move into place by
// renaming. Its presence means another publish runs or one was stopped.
extern const char* const stagingFolderName;

struct PublishPlan {
    fs::path buildDir;
    fs::path outDir;
    int32_t version = 1;
    std::vector<SourceFile> files;  // sorted by path; the launcher's own among them
    LauncherPlan launcherFiles;
};

// Gathers and checks every input. Each problem names a file the launcher
// would refuse or misread, or an input that cannot be used; the plan is
// usable only when none was added. Notes are harmless remarks.
PublishPlan makePublishPlan(const PublishOptions& options, std::vector<std::string>& problems,
                            std::vector<std::string>& notes);
