// The MD5 and SHA-256 of a file, both taken from the blocks of one read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "Digest.h"

struct FileDigest;

struct FileHashes {
    Digest md5;
    Digest sha256;
};

// Each false with `error` set.
bool fileHashesBegin(FileHashes& hashes, std::string& error);
bool fileHashesAdd(FileHashes& hashes, const unsigned char* bytes, size_t count,
                   std::string& error);
// Fills the digest's size, MD5 and SHA-256.
bool fileHashesFinish(FileHashes& hashes, uint64_t size, FileDigest& digest, std::string& error);
