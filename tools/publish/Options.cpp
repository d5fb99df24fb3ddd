/*
 * Holds the usage text and turns the command line into PublishOptions. One pass over the arguments
 * stores option values and gathers the positional ones; whether they suit publishing or verifying
 * is judged only after it, so options and folders may come in any order. On failure the error text
 * says why, and the options may be partly filled.
 */
#include "Options.h"

// Option names and the version range are repeated in the parsing code below, so both must change
// together.
const char* const usageText =
    "usage: velmora-publish BUILD_DIR OUT_DIR [--version N] [--launcher EXE]\n"
    "                       [--config FILE] [--news FILE] [--art DIR]\n"
    "       velmora-publish --verify OUT_DIR\n"
    "\n"
    "Publishes the game files of BUILD_DIR for the launcher: OUT_DIR/client/ (the\n"
    "files), OUT_DIR/manifest.txt and OUT_DIR/launcher/ (config.txt, news.txt,\n"
    "bg.jpg, banner1.jpg to banner5.jpg). Serve OUT_DIR as the launcher's base URL.\n"
    "\n"
    "  --version N     manifest version, 0 to 2147483647 (default: the version\n"
    "                  already published in OUT_DIR plus 1, or 1)\n"
    "  --launcher EXE  publish EXE as client/Velmora.exe, the launcher's own update\n"
    "  --config FILE   publish FILE as launcher/config.txt\n"
    "  --news FILE     publish FILE as launcher/news.txt\n"
    "  --art DIR       publish bg.jpg and banner1.jpg to banner5.jpg from DIR; the\n"
    "                  pictures published before are replaced as a set\n"
    "  --verify        check every manifest entry against OUT_DIR/client/\n"
    "\n"
    "Files of OUT_DIR/launcher/ whose option is not given stay as they are. Files\n"
    "that the launcher would refuse or misread are listed and nothing is written.\n"
    "Exit status: 0 done, 1 refused or failed (or problems found), 2 usage.\n";

static bool parseVersion(const std::string& text, int32_t& version) {
    // At most ten digits keep value below 10000000000, which an int64_t holds easily, so the range
    // check can wait until after the loop.
    if (text.empty() || text.size() > 10) {
        return false;
    }
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value > INT32_MAX) {
        return false;
    }
    version = (int32_t)value;
    return true;
}

bool parseOptions(const std::vector<std::string>& args, PublishOptions& options,
                  std::string& error) {
    // Starts from fresh options, since the checks for repeated options rely on unset fields being
    // empty.
    options = PublishOptions();
    std::vector<std::string> positional;
    bool verify = false;
    for (size_t i = 0; i < args.size(); i++) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            // Help wins at once: later arguments are not looked at, though an error in an earlier
            // one has already returned.
            options.mode = ModeHelp;
            return true;
        }
        if (arg == "--verify") {
            verify = true;
            continue;
        }
        // Stays null for --version, whose value is a number, and for positional arguments; the
        // test after the chain tells these two apart. A lone "-" counts as positional.
        std::string* target = nullptr;
        if (arg == "--launcher") {
            target = &options.launcherExe;
        } else if (arg == "--config") {
            target = &options.configFile;
        } else if (arg == "--news") {
            target = &options.newsFile;
        } else if (arg == "--art") {
            target = &options.artDir;
        } else if (arg != "--version" && arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        }
        if (!target && arg != "--version") {
            positional.push_back(arg);
            continue;
        }
        // Refusing empty values lets a non-empty target mean that the option was already given.
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = arg + " needs a value";
            return false;
        }
        // Steps over the value so that the loop does not read it as an argument of its own. It is
        // taken as it stands, even with a leading dash.
        const std::string& value = args[++i];
        if (arg == "--version") {
            // The repeat is tested first, so a second --version leaves the stored number alone and
            // gets its own message.
            if (options.hasVersion || !parseVersion(value, options.version)) {
                error = options.hasVersion ? "--version given twice"
                                           : "--version takes a number from 0 to 2147483647";
                return false;
            }
            options.hasVersion = true;
            continue;
        }
        if (!target->empty()) {
            error = arg + " given twice";
            return false;
        }
        *target = value;
    }
    if (verify) {
        // Any publishing option given along with --verify is an error rather than being ignored.
        bool extras = options.hasVersion || !options.launcherExe.empty() ||
                      !options.configFile.empty() || !options.newsFile.empty() ||
                      !options.artDir.empty();
        if (positional.size() != 1 || extras) {
            error = "--verify takes OUT_DIR alone";
            return false;
        }
        options.mode = ModeVerify;
        options.outDir = positional[0];
        return true;
    }
    if (positional.size() != 2 || positional[0].empty() || positional[1].empty()) {
        error = "give BUILD_DIR and OUT_DIR";
        return false;
    }
    // The mode is not set here; it keeps the default of the fresh PublishOptions.
    options.buildDir = positional[0];
    options.outDir = positional[1];
    return true;
}
