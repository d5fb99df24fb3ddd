// The command line of `velmora-publish keys`.
#include "Options.h"

#include "protocol/SignatureText.h"

static bool parseCount(const std::string& text, int32_t limit, int32_t& number) {
    if (text.empty() || text.size() > 6 || text[0] == '0' ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    number = (int32_t)std::stol(text);
    return number <= limit;
}

static bool takeKey(const std::string& option, const std::string& value,
                    std::vector<std::string>& keys, std::string& error) {
    unsigned char point[publicKeyBytes];
    if (!parsePublicKeyText(value.data(), value.size(), point)) {
        error = option + " takes a public key as velmora-publish keygen prints it";
        return false;
    }
    keys.push_back(value);
    return true;
}

// Every option takes a value.
static bool takeOption(const std::string& option, const std::string& value,
                       PublishOptions& options, std::string& error) {
    if (option == "--root") {
        options.rootKeyFiles.push_back(value);
        return true;
    }
    if (option == "--release-key") {
        return takeKey(option, value, options.releaseKeys, error);
    }
    if (option == "--next-root") {
        return takeKey(option, value, options.nextRoots, error);
    }
    int32_t* number = option == "--expires"          ? &options.expiresDays
                      : option == "--next-threshold" ? &options.nextThreshold
                                                     : nullptr;
    if (!number) {
        error = "keys: unknown option " + option;
        return false;
    }
    if (*number != 0) {
        error = option + " given twice";
        return false;
    }
    if (!parseCount(value, option == "--expires" ? 36500 : 1000, *number)) {
        error = option == "--expires" ? "--expires takes a number of days from 1 to 36500"
                                      : "--next-threshold takes a number from 1";
        return false;
    }
    return true;
}

bool parseKeysOptions(const std::vector<std::string>& args, PublishOptions& options,
                      std::string& error) {
    options.mode = ModeKeys;
    for (size_t i = 1; i < args.size(); i++) {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg[0] != '-') {
            if (!options.outDir.empty() || arg.empty()) {
                error = "keys takes one OUT_DIR";
                return false;
            }
            options.outDir = arg;
            continue;
        }
        if (i + 1 >= args.size() || args[i + 1].empty()) {
            error = arg + " needs a value";
            return false;
        }
        if (!takeOption(arg, args[++i], options, error)) {
            return false;
        }
    }
    if (options.outDir.empty() || options.rootKeyFiles.empty() || options.releaseKeys.empty() ||
        options.expiresDays == 0) {
        error = "keys needs OUT_DIR, --root, --release-key and --expires";
        return false;
    }
    if (options.nextRoots.empty() != (options.nextThreshold == 0) ||
        options.nextThreshold > (int32_t)options.nextRoots.size()) {
        error = "--next-root and --next-threshold go together, the threshold at most the "
                "number of next roots";
        return false;
    }
    return true;
}
