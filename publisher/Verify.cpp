#include "Verify.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "ChunkVerify.h"
#include "FileHashes.h"
#include "FileOps.h"
#include "ManifestText.h"
#include "ReleaseLines.h"
#include "Utf8.h"
#include "VerifySignatures.h"
#include "WorkerPool.h"
#include "ZstdFrames.h"
#include "protocol/ServerLayout.h"
#include "protocol/WireLimits.h"

static bool sameDigest(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i] >= 'A' && a[i] <= 'F' ? (char)(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'F' ? (char)(b[i] - 'A' + 'a') : b[i];
        if (x != y) {
            return false;
        }
    }
    return true;
}

// What is wrong with bytes of this digest given for the listed file, or "".
static std::string digestProblem(const FileDigest& digest, const ManifestFile& listed,
                                 const std::string& name) {
    if (!sameDigest(digest.md5, listed.md5)) {
        return name + "MD5 " + digest.md5 + ", manifest says " + listed.md5;
    }
    if (!listed.sha256.empty() && digest.sha256 != listed.sha256) {
        return name + "SHA-256 " + digest.sha256 + ", manifest says " + listed.sha256;
    }
    return "";
}

// The problem with one copy of a listed file, or "". `name` is how the
// problem names it.
static std::string checkCopy(const fs::path& path, const std::string& shownName,
                             const ManifestFile& listed) {
    std::string name = shownName + ": ";
    std::error_code code;
    fs::file_status status = fs::status(path, code);
    if (!fs::exists(status)) {
        return name + "missing";
    }
    if (!fs::is_regular_file(status)) {
        return name + "not a file";
    }
    uint64_t size = fs::file_size(path, code);
    if (code) {
        return name + code.message();
    }
    if (size != listed.size) {
        return name + "size " + std::to_string(size) + ", manifest says " +
               std::to_string(listed.size);
    }
    FileDigest digest;
    std::string error;
    if (!hashFile(path, digest, error)) {
        return name + error;
    }
    if (digest.size != listed.size) {
        return name + "changed while it was read";
    }
    return digestProblem(digest, listed, name);
}

// The problem with a file's compressed object, or "": its size as the
// zstd line says, a seek table that fits, and frames that give the file.
static std::string checkCompressedObject(const fs::path& root, const ManifestFile& listed) {
    std::string object = objectName(listed.md5, listed.size) + zstdObjectSuffix;
    std::string name = object + ": ";
    fs::path path = root / toPath(object);
    std::error_code code;
    uint64_t size = fs::file_size(path, code);
    if (code) {
        return name + "missing";
    }
    if (size != listed.zstdSize) {
        return name + "size " + std::to_string(size) + ", the zstd line says " +
               std::to_string(listed.zstdSize);
    }
    FileHashes hashes;
    std::string error;
    uint64_t total = 0;
    if (!fileHashesBegin(hashes, error)) {
        return name + error;
    }
    std::string problem =
        readCompressedObject(path, listed.size, size, [&](const unsigned char* bytes, size_t count) {
            total += count;
            return fileHashesAdd(hashes, bytes, count, error);
        });
    if (!problem.empty() || !error.empty()) {
        return name + (problem.empty() ? error : problem);
    }
    FileDigest digest;
    if (!fileHashesFinish(hashes, total, digest, error)) {
        return name + error;
    }
    return digestProblem(digest, listed, name + "decompressed, ");
}

// The problems with a listed file's copies: in client/ and, when the
// manifest says there are objects, its object.
static std::vector<std::string> checkFile(const fs::path& root, const ManifestFile& listed,
                                          bool hasObjects) {
    std::vector<std::string> problems;
    fs::path client = root / "client" / toPath(listed.path);
    std::string problem = checkCopy(client, "client/" + printable(listed.path), listed);
    if (!problem.empty()) {
        problems.push_back(problem);
    }
    // A launcher built with keys refuses a manifest with a file it cannot
    // check by SHA-256.
    if (listed.sha256.empty()) {
        problems.push_back("client/" + printable(listed.path) + ": no sha256 line");
    }
    if (!hasObjects) {
        return problems;
    }
    std::string object = objectName(listed.md5, listed.size);
    fs::path objectPath = root / toPath(object);
    std::error_code code;
    // A link to the client/ copy just checked holds the same bytes, and
    // shares its problem.
    bool linked = fs::equivalent(client, objectPath, code) && !code;
    problem = linked ? "" : checkCopy(objectPath, object, listed);
    if (!problem.empty()) {
        problems.push_back(problem);
    }
    problem = listed.zstdSize > 0 ? checkCompressedObject(root, listed) : "";
    if (!problem.empty()) {
        problems.push_back(problem);
    }
    return problems;
}

int verifyPublished(const std::string& outDir, std::ostream& out,
                    const std::vector<std::string>& publicKeys) {
    fs::path root = toPath(outDir);
    fs::path manifestPath = root / manifestName;
    std::ifstream in(manifestPath, std::ios::binary);
    if (!in) {
        out << "velmora-publish: " << printable(shownPath(manifestPath)) << ": cannot be read\n";
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ParsedManifest manifest = parseManifestText(text);
    std::vector<std::string> problems = manifest.problems;
    if (text.size() > maxFetchedBytes) {
        problems.push_back("manifest.txt is larger than the launcher fetches (" +
                           std::to_string(maxFetchedBytes) + " bytes)");
    }
    if (!manifest.hasVersion) {
        problems.push_back("manifest.txt has no version line");
    }

    std::vector<std::vector<std::string>> fileProblems(manifest.files.size());
    forEachOnAllCores(manifest.files.size(), [&](size_t i) {
        fileProblems[i] = checkFile(root, manifest.files[i], manifest.hasObjects);
    });
    uint64_t bytes = 0;
    for (size_t i = 0; i < manifest.files.size(); i++) {
        bytes += manifest.files[i].size;
        problems.insert(problems.end(), fileProblems[i].begin(), fileProblems[i].end());
    }
    verifyChunks(root, manifest, problems);
    std::vector<std::string> release = releaseProblems(root, manifest, nowSeconds());
    problems.insert(problems.end(), release.begin(), release.end());
    if (!publicKeys.empty()) {
        std::vector<std::string> signatures = signatureProblems(root, publicKeys);
        problems.insert(problems.end(), signatures.begin(), signatures.end());
    }
    for (const std::string& problem : problems) {
        out << "velmora-publish: " << problem << "\n";
    }
    out << "velmora-publish: " << manifest.files.size() << " files, " << bytes << " bytes checked, "
        << problems.size() << (problems.size() == 1 ? " problem" : " problems") << "\n";
    return problems.empty() ? 0 : 1;
}
