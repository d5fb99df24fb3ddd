#include "FileOps.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "Digest.h"
#include "FileHashes.h"

namespace {

struct FileHandle {
    int fd = -1;
    ~FileHandle() {
        if (fd >= 0) {
            close(fd);
        }
    }
};

}  // namespace

// Small enough that the block is still in the cache when it is written
// after hashing; large enough to keep system calls few.
static const size_t blockSize = 128 * 1024;

static std::vector<unsigned char>& threadBlock() {
    thread_local std::vector<unsigned char> block(blockSize);
    return block;
}

static bool fail(std::string& error, const char* what) {
    error = std::string(what) + ": " + strerror(errno);
    return false;
}

static bool writeAll(int fd, const unsigned char* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        count -= (size_t)written;
    }
    return true;
}

// Reads `source` to its end, showing every block to the observer (if any),
// hashing it when `digest` is given and, when `target` is open, writing it
// there.
static bool streamFile(int source, int target, FileDigest* digest, const BlockObserver& observer,
                       std::string& error) {
    FileHashes hashes;
    if (digest && !fileHashesBegin(hashes, error)) {
        return false;
    }
    std::vector<unsigned char>& block = threadBlock();
    uint64_t size = 0;
    for (;;) {
        ssize_t got = read(source, block.data(), block.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return fail(error, "read failed");
        }
        if (got == 0) {
            break;
        }
        if (digest && !fileHashesAdd(hashes, block.data(), (size_t)got, error)) {
            return false;
        }
        if (target >= 0 && !writeAll(target, block.data(), (size_t)got)) {
            return fail(error, "write failed");
        }
        if (observer && !observer(block.data(), (size_t)got)) {
            error = "chunking failed";
            return false;
        }
        size += (uint64_t)got;
    }
    if (!digest) {
        return true;
    }
    return fileHashesFinish(hashes, size, *digest, error);
}

static bool openSource(const fs::path& path, FileHandle& source, std::string& error) {
    source.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return source.fd >= 0 || fail(error, "cannot open");
}

bool copyAndHash(const fs::path& from, const fs::path& to, FileDigest& digest, std::string& error,
                 const BlockObserver& observer) {
    FileHandle source;
    if (!openSource(from, source, error)) {
        return false;
    }
    FileHandle target;
    target.fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (target.fd < 0) {
        return fail(error, "cannot create the copy");
    }
    if (!streamFile(source.fd, target.fd, &digest, observer, error)) {
        return false;
    }
    int closed = close(target.fd);
    target.fd = -1;
    if (closed != 0) {
        return fail(error, "write failed");
    }
    return true;
}

bool hashFile(const fs::path& path, FileDigest& digest, std::string& error) {
    FileHandle source;
    return openSource(path, source, error) &&
           streamFile(source.fd, -1, &digest, BlockObserver(), error);
}

bool readFileBlocks(const fs::path& path, const BlockObserver& observer, std::string& error) {
    FileHandle source;
    return openSource(path, source, error) && streamFile(source.fd, -1, nullptr, observer, error);
}

bool moveReplacing(const fs::path& from, const fs::path& to, std::string& error) {
    if (rename(from.c_str(), to.c_str()) != 0) {
        return fail(error, "cannot move into place");
    }
    return true;
}

bool createPrivateFile(const fs::path& path, const std::string& bytes, std::string& error) {
    FileHandle file;
    file.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file.fd < 0 && errno == EEXIST) {
        error = "exists already; it is not replaced";
        return false;
    }
    if (file.fd < 0) {
        return fail(error, "cannot create");
    }
    // The mode exactly, whatever the umask.
    bool written = fchmod(file.fd, 0600) == 0 &&
                   writeAll(file.fd, (const unsigned char*)bytes.data(), bytes.size()) &&
                   fsync(file.fd) == 0;
    int closed = close(file.fd);
    file.fd = -1;
    if (!written || closed != 0) {
        fail(error, "write failed");
        unlink(path.c_str());
        return false;
    }
    return true;
}

fs::path toPath(const std::string& text) {
    return fs::path(text);
}

bool nameToText(const fs::path& name, std::string& text) {
    text = name.native();
    return true;
}

std::string shownPath(const fs::path& path) {
    return path.native();
}

std::string samePathKey(const std::string& path) {
    return path;
}
