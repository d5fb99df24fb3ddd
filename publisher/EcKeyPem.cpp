#include "EcKeyPem.h"

#include <string.h>

#include <vector>

namespace {

// A view of DER bytes; every read stays inside it.
struct Der {
    const unsigned char* at;
    size_t left;
};

}  // namespace

// id-ecPublicKey (1.2.840.10045.2.1) and prime256v1 (1.2.840.10045.3.1.7).
static const unsigned char ecPublicKeyOid[] = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01};
static const unsigned char p256Oid[] = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};

// The next element if its tag is `tag`: its content in `content`.
static bool readElement(Der& der, unsigned char tag, Der& content) {
    if (der.left < 2 || der.at[0] != tag) {
        return false;
    }
    size_t length = der.at[1];
    size_t header = 2;
    if (length & 0x80) {
        size_t bytes = length & 0x7f;
        if (bytes == 0 || bytes > 2 || der.left < 2 + bytes) {
            return false;
        }
        length = 0;
        for (size_t i = 0; i < bytes; i++) {
            length = length << 8 | der.at[2 + i];
        }
        header += bytes;
    }
    if (length > der.left - header) {
        return false;
    }
    content = {der.at + header, length};
    der.at += header + length;
    der.left -= header + length;
    return true;
}

static bool isExactly(const Der& der, const unsigned char* bytes, size_t size) {
    return der.left == size && memcmp(der.at, bytes, size) == 0;
}

// A version number: an INTEGER of one byte from `lowest` to `highest`.
static bool readVersion(Der& der, unsigned char lowest, unsigned char highest) {
    Der content;
    return readElement(der, 0x02, content) && content.left == 1 && content.at[0] >= lowest &&
           content.at[0] <= highest;
}

// ECPrivateKey (SEC1): version 1, the 32-byte secret, optionally [0] the
// curve, then [1] the public point as a BIT STRING.
static bool readSec1(Der der, EcPrivateKey& key, std::string& error) {
    Der sequence;
    Der secret;
    if (!readElement(der, 0x30, sequence) || !readVersion(sequence, 1, 1) ||
        !readElement(sequence, 0x04, secret) || secret.left != 32) {
        error = "is not a P-256 private key";
        return false;
    }
    memcpy(key.d, secret.at, 32);
    Der tagged;
    if (sequence.left > 0 && sequence.at[0] == 0xa0) {
        Der curve;
        if (!readElement(sequence, 0xa0, tagged) || !readElement(tagged, 0x06, curve) ||
            !isExactly(curve, p256Oid, sizeof(p256Oid))) {
            error = "is not a key of the P-256 curve";
            return false;
        }
    }
    Der bits;
    if (!readElement(sequence, 0xa1, tagged) || !readElement(tagged, 0x03, bits) ||
        bits.left != 1 + publicKeyBytes || bits.at[0] != 0 || bits.at[1] != 0x04) {
        error = "holds no uncompressed public key (make keys with velmora-publish keygen or "
                "openssl genpkey)";
        return false;
    }
    memcpy(key.point, bits.at + 1, publicKeyBytes);
    return true;
}

// PrivateKeyInfo (PKCS#8): version, the algorithm (EC on P-256), then the
// ECPrivateKey in an OCTET STRING.
static bool readPkcs8(Der der, EcPrivateKey& key, std::string& error) {
    Der sequence;
    Der algorithm;
    Der oid;
    Der curve;
    Der inner;
    if (!readElement(der, 0x30, sequence) || !readVersion(sequence, 0, 1) ||
        !readElement(sequence, 0x30, algorithm) || !readElement(algorithm, 0x06, oid) ||
        !readElement(sequence, 0x04, inner)) {
        error = "is not a PKCS#8 private key";
        return false;
    }
    if (!isExactly(oid, ecPublicKeyOid, sizeof(ecPublicKeyOid)) ||
        !readElement(algorithm, 0x06, curve) || !isExactly(curve, p256Oid, sizeof(p256Oid))) {
        error = "is not an ECDSA P-256 key";
        return false;
    }
    return readSec1(inner, key, error);
}

static bool pemBlock(const std::string& pem, const std::string& label, std::string& base64) {
    std::string begin = "-----BEGIN " + label + "-----";
    std::string end = "-----END " + label + "-----";
    size_t start = pem.find(begin);
    if (start == std::string::npos) {
        return false;
    }
    size_t stop = pem.find(end, start);
    if (stop == std::string::npos) {
        return false;
    }
    base64.clear();
    for (size_t i = start + begin.size(); i < stop; i++) {
        char c = pem[i];
        if (c != '\r' && c != '\n' && c != ' ' && c != '\t') {
            base64 += c;
        }
    }
    return true;
}

static bool decodeBlock(const std::string& base64, std::vector<unsigned char>& der) {
    size_t padding = 0;
    while (padding < 2 && padding < base64.size() && base64[base64.size() - 1 - padding] == '=') {
        padding++;
    }
    if (base64.empty() || base64.size() % 4 != 0 || base64.size() > 8192) {
        return false;
    }
    der.resize(base64.size() / 4 * 3 - padding);
    return decodeBase64Exact(base64.data(), base64.size(), der.data(), der.size());
}

bool readEcPrivateKeyPem(const std::string& pem, EcPrivateKey& key, std::string& error) {
    std::string base64;
    bool pkcs8 = pemBlock(pem, "PRIVATE KEY", base64);
    if (!pkcs8 && !pemBlock(pem, "EC PRIVATE KEY", base64)) {
        error = pem.find("ENCRYPTED") != std::string::npos
                    ? "is protected by a passphrase, which is not supported"
                    : "holds no PEM private key";
        return false;
    }
    std::vector<unsigned char> der;
    if (!decodeBlock(base64, der)) {
        error = "holds a PEM block that is not base64";
        return false;
    }
    Der whole = {der.data(), der.size()};
    return pkcs8 ? readPkcs8(whole, key, error) : readSec1(whole, key, error);
}

static void appendElement(std::string& out, unsigned char tag, const std::string& content) {
    out += (char)tag;
    if (content.size() >= 0x80) {
        out += (char)0x81;  // every length here fits one byte
    }
    out += (char)content.size();
    out += content;
}

static std::string bytesOf(const unsigned char* bytes, size_t size) {
    return std::string((const char*)bytes, size);
}

std::string writeEcPrivateKeyPem(const EcPrivateKey& key) {
    std::string algorithm;
    appendElement(algorithm, 0x06, bytesOf(ecPublicKeyOid, sizeof(ecPublicKeyOid)));
    appendElement(algorithm, 0x06, bytesOf(p256Oid, sizeof(p256Oid)));
    std::string bits;
    appendElement(bits, 0x03, std::string(1, '\0') + bytesOf(key.point, publicKeyBytes));
    std::string sec1;
    appendElement(sec1, 0x02, std::string(1, '\1'));
    appendElement(sec1, 0x04, bytesOf(key.d, 32));
    appendElement(sec1, 0xa1, bits);
    std::string info;
    appendElement(info, 0x02, std::string(1, '\0'));
    appendElement(info, 0x30, algorithm);
    std::string ecPrivateKey;
    appendElement(ecPrivateKey, 0x30, sec1);
    appendElement(info, 0x04, ecPrivateKey);
    std::string der;
    appendElement(der, 0x30, info);

    std::string base64 = encodeBase64((const unsigned char*)der.data(), der.size());
    std::string pem = "-----BEGIN PRIVATE KEY-----\n";
    for (size_t i = 0; i < base64.size(); i += 64) {
        pem += base64.substr(i, 64) + "\n";
    }
    return pem + "-----END PRIVATE KEY-----\n";
}
