#include "KeysPublish.h"

#include <string.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <system_error>

#include "PublishPlan.h"
#include "PublishSignatures.h"
#include "Signing.h"
#include "Utf8.h"
#include "Verify.h"
#include "protocol/KeyChain.h"
#include "protocol/ServerLayout.h"
#include "protocol/UtcTime.h"

namespace {

struct SignedKeysText {
    const std::string* name;
    const std::string* text;
};

}  // namespace

static bool lineVerifies(const KeySignature& line, void* context) {
    const SignedKeysText* signedText = (const SignedKeysText*)context;
    unsigned char point[publicKeyBytes];
    return parsePublicKeyText(line.key.data(), line.key.size(), point) &&
           resourceSignatureVerifies({std::string((const char*)point, publicKeyBytes)},
                                     *signedText->name, *signedText->text, line.signature);
}

static std::vector<JudgedSignature> judge(const std::string& text,
                                          const std::vector<KeySignature>& lines,
                                          const std::vector<std::string>& counting) {
    std::string name = keysTextName;
    SignedKeysText signedText = {&name, &text};
    return judgeKeySignatures(lines, counting, lineVerifies, &signedText);
}

std::vector<std::string> keyChainProblems(const fs::path& outDir,
                                          const std::vector<std::string>& rootKeys,
                                          std::vector<std::string>& releaseKeys) {
    std::string text;
    std::string sig;
    KeysText keys;
    std::vector<KeySignature> lines;
    if (!readWholeFile(outDir / toPath(keysTextName), maxKeysTextBytes, text) ||
        !parseKeysText(text.data(), text.size(), &keys)) {
        return {std::string(keysTextName) + ": missing or not a keys file"};
    }
    std::string sigName = std::string(keysTextName) + signatureSuffix;
    if (!readWholeFile(outDir / toPath(sigName), maxKeysSignatureFileBytes, sig) ||
        !parseKeysSignatureFile(sig.data(), sig.size(), &lines)) {
        return {sigName + ": missing or not a signature file of keys.txt"};
    }
    RootSet roots;
    roots.keys = rootKeys;
    roots.threshold = (int)rootKeys.size();
    std::vector<std::string> counting = rootKeys;
    counting.insert(counting.end(), keys.nextRoots.begin(), keys.nextRoots.end());
    KeysDecision decision =
        checkKeyChain(keys, judge(text, lines, counting), roots, 0, (int64_t)time(nullptr));
    if (decision.verdict != KeysAccepted) {
        return {std::string(keysTextName) + ": " + keysVerdictText(decision.verdict)};
    }
    releaseKeys = keys.releaseKeys;
    return {};
}

int verifyWithKeyChain(const PublishOptions& options, std::ostream& out) {
    std::vector<std::string> releaseKeys;
    std::vector<std::string> problems =
        keyChainProblems(toPath(options.outDir), options.rootKeys, releaseKeys);
    for (const std::string& problem : problems) {
        out << "velmora-publish: " << problem << "\n";
    }
    std::vector<std::string> keys = options.publicKeys;
    keys.insert(keys.end(), releaseKeys.begin(), releaseKeys.end());
    if (keys.empty()) {
        return 1;
    }
    int status = verifyPublished(options.outDir, out, keys);
    return problems.empty() ? status : 1;
}

// The next keys.txt version: one above the one published, or 1.
static bool nextVersion(const fs::path& outDir, int32_t& version, std::string& error) {
    fs::path path = outDir / toPath(keysTextName);
    std::error_code code;
    version = 1;
    if (!fs::exists(fs::symlink_status(path, code))) {
        return true;
    }
    std::string text;
    KeysText keys;
    if (!readWholeFile(path, maxKeysTextBytes, text) ||
        !parseKeysText(text.data(), text.size(), &keys)) {
        error = std::string(keysTextName) + " is there but is not a keys file";
        return false;
    }
    if (keys.version == 2147483647) {
        error = std::string(keysTextName) + " has the highest version already";
        return false;
    }
    version = keys.version + 1;
    return true;
}

static bool loadRoots(const PublishOptions& options,
                      std::vector<std::unique_ptr<SigningKey>>& roots,
                      std::vector<std::string>& problems) {
    for (const std::string& file : options.rootKeyFiles) {
        fs::path path = toPath(file);
        std::string shown = printable(shownPath(path));
        std::string pem;
        std::string error;
        std::unique_ptr<SigningKey> key(new SigningKey());
        if (!readWholeFile(path, 65536, pem)) {
            problems.push_back(shown + ": cannot be read as a key file");
            continue;
        }
        bool loaded = loadSigningKey(pem, *key, error);
        std::fill(pem.begin(), pem.end(), '\0');
        if (!loaded) {
            problems.push_back(shown + ": " + error);
            continue;
        }
        std::string text = formatPublicKeyText(key->point);
        for (const auto& other : roots) {
            if (formatPublicKeyText(other->point) == text) {
                problems.push_back(shown + ": the same root key is given twice");
            }
        }
        roots.push_back(std::move(key));
    }
    return problems.empty();
}

// Every signature checked with its own key before it is kept; a rotation
// that the given roots cannot carry is refused here rather than by every
// launcher.
static bool signKeysText(const std::string& text, const KeysText& keys,
                         const std::vector<std::unique_ptr<SigningKey>>& roots, std::string& sig,
                         std::vector<std::string>& problems) {
    std::vector<KeySignature> lines;
    for (const auto& root : roots) {
        KeySignature line;
        line.key = formatPublicKeyText(root->point);
        std::string error;
        if (!signResource(*root, keysTextName, text, line.signature, error)) {
            problems.push_back(line.key + ": " + error);
            return false;
        }
        lines.push_back(line);
        sig += formatKeysSignatureLine(line);
    }
    std::vector<std::string> all;
    for (const KeySignature& line : lines) {
        all.push_back(line.key);
    }
    std::vector<JudgedSignature> judged = judge(text, lines, all);
    if (validSignaturesBy(judged, all) != (int)lines.size()) {
        problems.push_back("a root key file is damaged: its signature does not verify");
        return false;
    }
    if (validSignaturesBy(judged, keys.nextRoots) < keys.nextThreshold) {
        problems.push_back("--next-threshold " + std::to_string(keys.nextThreshold) +
                           " needs that many of the next roots' private keys among --root");
        return false;
    }
    if (sig.size() > maxKeysSignatureFileBytes) {
        problems.push_back("too many --root keys for one signature file");
        return false;
    }
    return true;
}

static bool writeStaged(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), (std::streamsize)bytes.size());
    file.close();
    return (bool)file;
}

static bool placeKeysFiles(const fs::path& outDir, const std::string& text,
                           const std::string& sig, std::string& error) {
    fs::path staging = outDir / stagingFolderName;
    std::error_code code;
    fs::create_directories(outDir / toPath(launcherFolder), code);
    // Made exclusively: it also keeps a publish out of this OUT_DIR meanwhile.
    if (!fs::create_directory(staging, code)) {
        error = printable(shownPath(staging)) + ": cannot make the folder (it exists?)";
        return false;
    }
    fs::path stagedText = staging / "keys.txt";
    fs::path stagedSig = staging / "keys.txt.sig";
    std::string sigName = std::string(keysTextName) + signatureSuffix;
    bool placed = writeStaged(stagedText, text) && writeStaged(stagedSig, sig);
    if (!placed) {
        error = printable(shownPath(staging)) + ": cannot write";
    }
    placed = placed && moveReplacing(stagedSig, outDir / toPath(sigName), error) &&
             moveReplacing(stagedText, outDir / toPath(keysTextName), error);
    fs::remove_all(staging, code);
    return placed;
}

int publishKeys(const PublishOptions& options, std::ostream& out, std::ostream& err) {
    fs::path outDir = toPath(options.outDir);
    std::vector<std::string> problems;
    std::vector<std::unique_ptr<SigningKey>> roots;
    std::string error;
    KeysText keys;
    if (!nextVersion(outDir, keys.version, error)) {
        problems.push_back(error);
    }
    loadRoots(options, roots, problems);
    keys.expires = (int64_t)time(nullptr) + (int64_t)options.expiresDays * 86400;
    keys.releaseKeys = options.releaseKeys;
    keys.nextRoots = options.nextRoots;
    keys.nextThreshold = options.nextThreshold;
    std::string text = formatKeysText(keys);
    KeysText reread;
    if (problems.empty() && !parseKeysText(text.data(), text.size(), &reread)) {
        problems.push_back("a key is given twice in one role");
    }
    std::string sig;
    if (problems.empty()) {
        signKeysText(text, keys, roots, sig, problems);
    }
    if (problems.empty() && !placeKeysFiles(outDir, text, sig, error)) {
        problems.push_back(error);
    }
    for (const std::string& problem : problems) {
        err << "velmora-publish: " << problem << "\n";
    }
    if (!problems.empty()) {
        err << "velmora-publish: nothing was written\n";
        return 1;
    }
    out << "velmora-publish: " << keysTextName << " version " << keys.version << ", "
        << keys.releaseKeys.size() << " release keys, expires " << formatUtcTime(keys.expires)
        << ", signed by " << roots.size() << " root keys\n";
    return 0;
}
