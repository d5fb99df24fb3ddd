// MD5 digests through the platform's crypto library (OpenSSL's libcrypto
// on Linux, BCrypt on Windows).
#pragma once

#include <stddef.h>

#include <string>

// One running digest; releases its library object when it goes away.
struct Md5 {
    Md5() = default;
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;
    void* context = nullptr;
};

// Starts (or restarts) the digest. False when the library cannot make one.
bool md5Begin(Md5& md5);
bool md5Add(Md5& md5, const void* bytes, size_t count);
// The digest as 32 lower-case hexadecimal digits, or "" on failure.
std::string md5Finish(Md5& md5);

// Lower-case hexadecimal text of 16 digest bytes.
std::string md5Hex(const unsigned char* digest);
