// The launcher's own resources: launcher/config.txt, launcher/news.txt,
// launcher/strings.txt and the pictures bg.jpg and banner1.jpg to
// banner5.jpg.
#pragma once

#include <string>
#include <vector>

#include "FileOps.h"
#include "Options.h"

struct LauncherFile {
    fs::path source;
    std::string name;  // under OUT_DIR/launcher/
};

extern const char* const pictureNames[6];

// The texts under launcher/, each signed like manifest.txt.
extern const char* const launcherTextNames[3];

struct LauncherPlan {
    std::vector<LauncherFile> files;
    // --art was given: pictures that it does not bring are removed.
    bool replacePictures = false;
};

// Checks the files that the options name and lists them. Problems are files
// the launcher would refuse or misread; notes tell about files left out.
LauncherPlan planLauncherFiles(const PublishOptions& options, std::vector<std::string>& problems,
                               std::vector<std::string>& notes);

// Why the launcher would misread this text file, or "". The configuration
// and the texts must not begin with a byte-order mark (it would become part
// of the first key).
std::string launcherTextProblem(const std::string& bytes, bool isKeyLines);
