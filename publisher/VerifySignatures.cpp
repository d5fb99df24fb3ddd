#include "VerifySignatures.h"

#include <system_error>

#include "PublishSignatures.h"
#include "Signing.h"
#include "protocol/ServerLayout.h"
#include "protocol/WireLimits.h"

// The problem with one text's signature, or "".
static std::string checkText(const fs::path& outDir, const std::string& name,
                             const std::vector<std::string>& points) {
    fs::path text = outDir / toPath(name);
    fs::path sig = outDir / toPath(name + signatureSuffix);
    std::error_code code;
    bool hasText = fs::exists(fs::symlink_status(text, code));
    bool hasSig = fs::exists(fs::symlink_status(sig, code));
    if (!hasText) {
        return hasSig ? name + ".sig: there is no " + name + " beside it" : "";
    }
    if (!hasSig) {
        return name + ".sig: missing";
    }
    std::string sigBytes;
    unsigned char signature[signatureBytes];
    if (!readWholeFile(sig, maxSignatureFileBytes, sigBytes) ||
        !parseSignatureFile(sigBytes.data(), sigBytes.size(), signature)) {
        return name + ".sig: not a signature file";
    }
    std::string bytes;
    if (!readWholeFile(text, maxFetchedBytes, bytes)) {
        return name + ": cannot be read";
    }
    if (!resourceSignatureVerifies(points, name, bytes, signature)) {
        return name + ": the signature does not verify with any key given";
    }
    return "";
}

std::vector<std::string> signatureProblems(const fs::path& outDir,
                                           const std::vector<std::string>& publicKeys) {
    std::vector<std::string> points;
    for (const std::string& key : publicKeys) {
        unsigned char point[publicKeyBytes];
        if (parsePublicKeyText(key.data(), key.size(), point)) {
            points.push_back(std::string((const char*)point, publicKeyBytes));
        }
    }
    std::vector<std::string> problems;
    for (const char* name : signedTextNames) {
        std::string problem = checkText(outDir, name, points);
        if (!problem.empty()) {
            problems.push_back(problem);
        }
    }
    return problems;
}
