/*
 * Makes the signatures of a publish and puts them beside their texts. The steps share one
 * PublishSigning and must run in order: loadPublishKey fills in the key and turns signing on,
 * stageSignatures writes a signature per text into the staging folder and notes its name, and
 * placeSignature later moves each noted one to its final place. Without a key the middle step does
 * nothing and the last one only clears away signatures that no longer belong to their text.
 */
#include "PublishSignatures.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Utf8.h"
#include "protocol/ServerLayout.h"
#include "protocol/WireLimits.h"

const char* const signedTextNames[4] = {manifestName, configTextName, newsTextName,
                                        stringsTextName};

// Key files are a few hundred bytes; anything much larger is not one.
static const uint64_t maxKeyFileBytes = 65536;

static fs::path stagedSignature(const fs::path& stagingFolder, const std::string& name) {
    // Slashes become dashes so that the signatures lie directly in the staging folder and need no
    // subfolders: a/b.txt waits as a-b.txt plus the suffix.
    std::string flat = name;
    std::replace(flat.begin(), flat.end(), '/', '-');
    return stagingFolder / (flat + signatureSuffix);
}

bool readWholeFile(const fs::path& path, uint64_t limit, std::string& bytes) {
    std::error_code code;
    uint64_t size = fs::file_size(path, code);
    // The size is checked before reading, so an oversized file is never loaded and `bytes` stays
    // as it was.
    if (code || size > limit) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Comparing with the size taken earlier turns a short read, or a file that changed length
    // meanwhile, into a failure.
    return !in.bad() && bytes.size() == size;
}

void loadPublishKey(const PublishOptions& options, PublishSigning& signing,
                    std::vector<std::string>& problems) {
    if (options.keyFile.empty()) {
        return;
    }
    fs::path path = toPath(options.keyFile);
    signing.keyShown = printable(shownPath(path));
    std::string pem;
    std::string error;
    if (!readWholeFile(path, maxKeyFileBytes, pem)) {
        problems.push_back(signing.keyShown + ": cannot be read as a key file");
        return;
    }
    bool loaded = loadSigningKey(pem, signing.key, error);
    std::fill(pem.begin(), pem.end(), '\0');
    if (!loaded) {
        problems.push_back(signing.keyShown + ": " + error);
        return;
    }
    // Set last, so signing stays off on every path that added a problem.
    signing.active = true;
}

bool stageSignatures(PublishSigning& signing, const fs::path& stagingFolder,
                     const std::vector<std::pair<std::string, fs::path>>& texts,
                     std::vector<std::string>& errors) {
    if (!signing.active) {
        return true;
    }
    // The length is given explicitly because the key's bytes may include zeros, which would end a
    // C string early.
    std::string point((const char*)signing.key.point, publicKeyBytes);
    for (const auto& text : texts) {
        const std::string& name = text.first;
        std::string bytes;
        std::string error;
        unsigned char signature[signatureBytes];
        // Signs what is read back from the file to be served, within the size the launcher
        // fetches.
        if (!readWholeFile(text.second, maxFetchedBytes, bytes)) {
            errors.push_back(printable(shownPath(text.second)) + ": cannot be read to sign it");
            return false;
        }
        if (!signResource(signing.key, name, bytes, signature, error)) {
            errors.push_back(name + ": " + error + " with " + signing.keyShown);
            return false;
        }
        if (!resourceSignatureVerifies({point}, name, bytes, signature)) {
            errors.push_back(name + ": the signature made with " + signing.keyShown +
                             " does not verify with its own public key; the key file is damaged");
            return false;
        }
        std::ofstream out(stagedSignature(stagingFolder, name), std::ios::binary);
        out << formatSignatureFile(signature);
        // Closing flushes the stream, so the test below also sees a write that failed late.
        out.close();
        if (!out) {
            errors.push_back(printable(shownPath(stagedSignature(stagingFolder, name))) +
                             ": cannot write");
            return false;
        }
        signing.staged.push_back(name);
    }
    return true;
}

bool placeSignature(PublishSigning& signing, const fs::path& outDir,
                    const fs::path& stagingFolder, const std::string& name, bool replaced,
                    std::string& error) {
    fs::path target = outDir / toPath(name + signatureSuffix);
    if (signing.active) {
        // A text that was not signed in this run has no staged file to move; that is success, not
        // an error.
        if (std::find(signing.staged.begin(), signing.staged.end(), name) ==
            signing.staged.end()) {
            return true;
        }
        return moveReplacing(stagedSignature(stagingFolder, name), target, error);
    }
    std::error_code code;
    // A text that stays keeps its signature. One that is replaced must lose it, since the old
    // signature was made over other bytes.
    if (!replaced || !fs::exists(fs::symlink_status(target, code))) {
        return true;
    }
    if (!fs::remove(target, code)) {
        error = "cannot remove the signature of the replaced text: " + code.message();
        return false;
    }
    signing.notes.push_back("removed " + name + ".sig: this publish is not signed");
    return true;
}
