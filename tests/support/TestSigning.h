// Signed updates in tests: throwaway P-256 key pairs made with BCrypt, the
// .sig file of a resource, and the keys that the test executable trusts.
#pragma once

#include <string>
#include <vector>

struct TestKeyPair {
    TestKeyPair();
    ~TestKeyPair();
    TestKeyPair(const TestKeyPair&) = delete;
    TestKeyPair& operator=(const TestKeyPair&) = delete;

    // The .sig file text that signs `bytes` served as `name`.
    std::string signatureFile(const char* name, const std::string& bytes) const;

    std::string publicText;  // as velmora-publish keygen prints it
    void* key = nullptr;     // BCRYPT_KEY_HANDLE
};

// The keys that the launcher's code trusts in this process; none at start.
void setTrustedKeysForTest(const std::vector<std::string>& keys);

// The root keys that certify keys.txt in this process, and their threshold;
// none at start.
void setRootKeysForTest(const std::vector<std::string>& roots, int threshold);

// The product this process's launcher code is built for; "" at start.
void setProductForTest(const std::string& name);
