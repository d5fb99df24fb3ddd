#include "PublishTestSupport.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

#include "Digest.h"
#include "Options.h"
#include "Publish.h"

TempTree::TempTree() {
    static std::atomic<int> counter{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    root = fs::temp_directory_path() /
           ("velmora-publish-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    fs::create_directories(root);
}

TempTree::~TempTree() {
    std::error_code code;
    fs::remove_all(root, code);
}

fs::path TempTree::at(const std::string& relative) const {
    return relative.empty() ? root : root / toPath(relative);
}

std::string TempTree::arg(const std::string& relative) const {
    return shownPath(at(relative));
}

void TempTree::write(const std::string& relative, const std::string& bytes) const {
    writeBytes(at(relative), bytes);
}

std::string TempTree::read(const std::string& relative) const {
    return readBytes(at(relative));
}

bool TempTree::exists(const std::string& relative) const {
    std::error_code code;
    return fs::exists(fs::symlink_status(at(relative), code));
}

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

PublishRun runPublish(const std::vector<std::string>& args) {
    PublishOptions options;
    std::string error;
    EXPECT_TRUE(parseOptions(args, options, error)) << error;
    std::ostringstream out;
    std::ostringstream err;
    int status = publish(options, out, err);
    return {status, out.str(), err.str()};
}


static std::string digestHex(const std::string& bytes, DigestKind kind) {
    Digest digest;
    digestBegin(digest, kind);
    digestAdd(digest, bytes.data(), bytes.size());
    return digestFinishHex(digest);
}

std::string sha256Hex(const std::string& bytes) {
    return digestHex(bytes, DigestSha256);
}

std::string md5Hex(const std::string& bytes) {
    return digestHex(bytes, DigestMd5);
}
