#include "FileOps.h"

#include <windows.h>
#include <sddl.h>

#include <vector>

#include "Digest.h"
#include "FileHashes.h"

namespace {

struct FileHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~FileHandle() {
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
        }
    }
};

}  // namespace

static const DWORD blockSize = 128 * 1024;

static std::vector<unsigned char>& threadBlock() {
    thread_local std::vector<unsigned char> block(blockSize);
    return block;
}

static bool fail(std::string& error, const char* what) {
    DWORD code = GetLastError();
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof(text), nullptr);
    std::string reason = text;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
        reason.pop_back();
    }
    error = std::string(what) + ": " + (reason.empty() ? "error " + std::to_string(code) : reason);
    return false;
}

// Reads `source` to its end, showing every block to the observer (if any),
// hashing it when `digest` is given and, when `target` is open, writing it
// there.
static bool streamFile(HANDLE source, HANDLE target, FileDigest* digest,
                       const BlockObserver& observer, std::string& error) {
    FileHashes hashes;
    if (digest && !fileHashesBegin(hashes, error)) {
        return false;
    }
    std::vector<unsigned char>& block = threadBlock();
    uint64_t size = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(source, block.data(), blockSize, &got, nullptr)) {
            return fail(error, "read failed");
        }
        if (got == 0) {
            break;
        }
        if (digest && !fileHashesAdd(hashes, block.data(), got, error)) {
            return false;
        }
        DWORD written = 0;
        if (target != INVALID_HANDLE_VALUE &&
            (!WriteFile(target, block.data(), got, &written, nullptr) || written != got)) {
            return fail(error, "write failed");
        }
        if (observer && !observer(block.data(), got)) {
            error = "chunking failed";
            return false;
        }
        size += got;
    }
    if (!digest) {
        return true;
    }
    return fileHashesFinish(hashes, size, *digest, error);
}

static bool openSource(const fs::path& path, FileHandle& source, std::string& error) {
    source.handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return source.handle != INVALID_HANDLE_VALUE || fail(error, "cannot open");
}

bool copyAndHash(const fs::path& from, const fs::path& to, FileDigest& digest, std::string& error,
                 const BlockObserver& observer) {
    FileHandle source;
    if (!openSource(from, source, error)) {
        return false;
    }
    FileHandle target;
    target.handle = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target.handle == INVALID_HANDLE_VALUE) {
        return fail(error, "cannot create the copy");
    }
    if (!streamFile(source.handle, target.handle, &digest, observer, error)) {
        return false;
    }
    BOOL closed = CloseHandle(target.handle);
    target.handle = INVALID_HANDLE_VALUE;
    if (!closed) {
        return fail(error, "write failed");
    }
    return true;
}

bool hashFile(const fs::path& path, FileDigest& digest, std::string& error) {
    FileHandle source;
    return openSource(path, source, error) &&
           streamFile(source.handle, INVALID_HANDLE_VALUE, &digest, BlockObserver(), error);
}

bool readFileBlocks(const fs::path& path, const BlockObserver& observer, std::string& error) {
    FileHandle source;
    return openSource(path, source, error) &&
           streamFile(source.handle, INVALID_HANDLE_VALUE, nullptr, observer, error);
}

bool moveReplacing(const fs::path& from, const fs::path& to, std::string& error) {
    // A server reading the old file may hold it for a moment.
    for (int tries = 0; tries < 20; tries++) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            return true;
        }
        DWORD attributes = GetFileAttributesW(to.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            break;  // waiting will not help
        }
        Sleep(250);
    }
    return fail(error, "cannot move into place");
}

namespace {

// A security descriptor that lets the current user alone at the file.
struct OwnerOnly {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ~OwnerOnly() {
        LocalFree(descriptor);
    }
};

}  // namespace

static bool makeOwnerOnly(OwnerOnly& ownerOnly) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    union {
        TOKEN_USER user;
        unsigned char bytes[256];
    } info;
    DWORD size = 0;
    BOOL got = GetTokenInformation(token, TokenUser, &info, sizeof(info), &size);
    CloseHandle(token);
    wchar_t* sid = nullptr;
    if (!got || !ConvertSidToStringSidW(info.user.User.Sid, &sid)) {
        return false;
    }
    // Protected: nothing inherited from the folder; full access for the user.
    std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
    LocalFree(sid);
    return ConvertStringSecurityDescriptorToSecurityDescriptorW(
        sddl.c_str(), SDDL_REVISION_1, &ownerOnly.descriptor, nullptr);
}

bool createPrivateFile(const fs::path& path, const std::string& bytes, std::string& error) {
    OwnerOnly ownerOnly;
    if (!makeOwnerOnly(ownerOnly)) {
        return fail(error, "cannot make an owner-only security descriptor");
    }
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), ownerOnly.descriptor, FALSE};
    FileHandle file;
    file.handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
        error = "exists already; it is not replaced";
        return false;
    }
    if (file.handle == INVALID_HANDLE_VALUE) {
        return fail(error, "cannot create");
    }
    DWORD written = 0;
    bool ok = WriteFile(file.handle, bytes.data(), (DWORD)bytes.size(), &written, nullptr) &&
              written == bytes.size() && FlushFileBuffers(file.handle);
    ok = CloseHandle(file.handle) && ok;
    file.handle = INVALID_HANDLE_VALUE;
    if (!ok) {
        fail(error, "write failed");
        DeleteFileW(path.c_str());
        return false;
    }
    return true;
}

static std::string utf8FromWide(const std::wstring& wide, bool* valid) {
    int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.c_str(),
                                     (int)wide.size(), nullptr, 0, nullptr, nullptr);
    *valid = length > 0 || wide.empty();
    if (!*valid) {
        // For a message: the platform puts U+FFFD where a unit is lone.
        length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), (int)wide.size(), nullptr, 0,
                                     nullptr, nullptr);
    }
    std::string text((size_t)length, '\0');
    WideCharToMultiByte(CP_UTF8, *valid ? WC_ERR_INVALID_CHARS : 0, wide.c_str(),
                        (int)wide.size(), &text[0], length, nullptr, nullptr);
    return text;
}

fs::path toPath(const std::string& text) {
    int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0);
    std::wstring wide((size_t)length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), (int)text.size(), &wide[0], length);
    return fs::path(wide);
}

bool nameToText(const fs::path& name, std::string& text) {
    bool valid;
    text = utf8FromWide(name.native(), &valid);
    return valid;
}

std::string shownPath(const fs::path& path) {
    bool valid;
    return utf8FromWide(path.native(), &valid);
}

std::string samePathKey(const std::string& path) {
    // Windows compares names by upper-casing them.
    std::wstring wide = toPath(path).native();
    if (!wide.empty()) {
        CharUpperBuffW(&wide[0], (DWORD)wide.size());
    }
    bool valid;
    return utf8FromWide(wide, &valid);
}
