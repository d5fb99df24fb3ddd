// Temporary trees for the publisher's tests.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "FileOps.h"
#include "RandomBytes.h"

// A new empty folder under the system temp folder, deleted with everything
// in it when the object goes away. Relative names are UTF-8 with "/".
struct TempTree {
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    fs::path at(const std::string& relative) const;
    // The path as the publisher's options take it.
    std::string arg(const std::string& relative) const;
    void write(const std::string& relative, const std::string& bytes) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;
    fs::path root;
};

std::string readBytes(const fs::path& path);
void writeBytes(const fs::path& path, const std::string& bytes);

// Lower-case hex digests of bytes.
std::string sha256Hex(const std::string& bytes);
std::string md5Hex(const std::string& bytes);

struct PublishRun {
    int status;
    std::string out;
    std::string err;
};

// velmora-publish with these arguments (which must parse).
PublishRun runPublish(const std::vector<std::string>& args);
