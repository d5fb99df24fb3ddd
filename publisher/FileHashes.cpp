#include "FileHashes.h"

#include "FileOps.h"

bool fileHashesBegin(FileHashes& hashes, std::string& error) {
    if (!digestBegin(hashes.md5, DigestMd5) || !digestBegin(hashes.sha256, DigestSha256)) {
        error = "cannot start a digest";
        return false;
    }
    return true;
}

bool fileHashesAdd(FileHashes& hashes, const unsigned char* bytes, size_t count,
                   std::string& error) {
    if (!digestAdd(hashes.md5, bytes, count) || !digestAdd(hashes.sha256, bytes, count)) {
        error = "digest failed";
        return false;
    }
    return true;
}

bool fileHashesFinish(FileHashes& hashes, uint64_t size, FileDigest& digest, std::string& error) {
    digest.size = size;
    digest.md5 = digestFinishHex(hashes.md5);
    digest.sha256 = digestFinishHex(hashes.sha256);
    if (digest.md5.empty() || digest.sha256.empty()) {
        error = "digest failed";
        return false;
    }
    return true;
}
