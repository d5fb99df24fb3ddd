#include "Signing.h"

#include <string.h>

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

struct Bio {
    BIO* bio = nullptr;
    ~Bio() { BIO_free(bio); }
};

struct Key {
    EVP_PKEY* key = nullptr;
    ~Key() { EVP_PKEY_free(key); }
};

struct DigestContext {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~DigestContext() { EVP_MD_CTX_free(context); }
};

struct KeyContext {
    EVP_PKEY_CTX* context = nullptr;
    ~KeyContext() { EVP_PKEY_CTX_free(context); }
};

struct Signature {
    ECDSA_SIG* signature = nullptr;
    ~Signature() { ECDSA_SIG_free(signature); }
};

}  // namespace

static std::string lastError(const char* what) {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    char text[256] = "";
    if (code) {
        ERR_error_string_n(code, text, sizeof(text));
    }
    return code ? std::string(what) + " (" + text + ")" : std::string(what);
}

static bool isP256(EVP_PKEY* key) {
    char group[64] = "";
    size_t length = 0;
    return EVP_PKEY_is_a(key, "EC") &&
           EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof(group),
                                          &length) &&
           strcmp(group, "prime256v1") == 0;
}

static bool publicPoint(EVP_PKEY* key, unsigned char* point) {
    size_t length = 0;
    return EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point,
                                           publicKeyBytes, &length) &&
           length == publicKeyBytes && point[0] == 0x04;
}

SigningKey::~SigningKey() {
    EVP_PKEY_free((EVP_PKEY*)handle);
}

bool generateKeyPair(std::string& pem, std::string& publicText, std::string& error) {
    Key key;
    key.key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    unsigned char point[publicKeyBytes];
    if (!key.key || !publicPoint(key.key, point)) {
        error = lastError("cannot make a P-256 key pair");
        return false;
    }
    Bio out;
    out.bio = BIO_new(BIO_s_mem());
    if (!out.bio ||
        !PEM_write_bio_PKCS8PrivateKey(out.bio, key.key, nullptr, nullptr, 0, nullptr, nullptr)) {
        error = lastError("cannot write the private key");
        return false;
    }
    char* data = nullptr;
    long size = BIO_get_mem_data(out.bio, &data);
    pem.assign(data, (size_t)size);
    OPENSSL_cleanse(data, (size_t)size);
    publicText = formatPublicKeyText(point);
    return true;
}

// Never asks for a passphrase on the terminal.
static int noPassphrase(char*, int, int, void*) {
    return -1;
}

bool loadSigningKey(const std::string& pem, SigningKey& key, std::string& error) {
    Bio in;
    in.bio = BIO_new_mem_buf(pem.data(), (int)pem.size());
    EVP_PKEY* loaded = in.bio ? PEM_read_bio_PrivateKey(in.bio, nullptr, noPassphrase, nullptr)
                              : nullptr;
    ERR_clear_error();
    if (!loaded) {
        error = "is not a PEM private key without a passphrase";
        return false;
    }
    key.handle = loaded;
    if (!isP256(loaded) || !publicPoint(loaded, key.point)) {
        error = "is not an ECDSA P-256 key";
        return false;
    }
    return true;
}

// The message: the opening that names the resource, then its bytes.
static bool addMessage(EVP_MD_CTX* context, bool signing, const std::string& name,
                       const std::string& bytes) {
    std::string prefix = signedMessagePrefix(name.c_str());
    if (signing) {
        return EVP_DigestSignUpdate(context, prefix.data(), prefix.size()) == 1 &&
               EVP_DigestSignUpdate(context, bytes.data(), bytes.size()) == 1;
    }
    return EVP_DigestVerifyUpdate(context, prefix.data(), prefix.size()) == 1 &&
           EVP_DigestVerifyUpdate(context, bytes.data(), bytes.size()) == 1;
}

bool signResource(const SigningKey& key, const std::string& name, const std::string& bytes,
                  unsigned char* signature, std::string& error) {
    DigestContext digest;
    unsigned char der[128];
    size_t derLength = sizeof(der);
    if (!digest.context ||
        EVP_DigestSignInit(digest.context, nullptr, EVP_sha256(), nullptr,
                           (EVP_PKEY*)key.handle) != 1 ||
        !addMessage(digest.context, true, name, bytes) ||
        EVP_DigestSignFinal(digest.context, der, &derLength) != 1) {
        error = lastError("cannot sign");
        return false;
    }
    // OpenSSL gives DER (SEQUENCE of r and s); the launcher reads r || s.
    const unsigned char* at = der;
    Signature parsed;
    parsed.signature = d2i_ECDSA_SIG(nullptr, &at, (long)derLength);
    if (!parsed.signature ||
        BN_bn2binpad(ECDSA_SIG_get0_r(parsed.signature), signature, 32) != 32 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(parsed.signature), signature + 32, 32) != 32) {
        error = lastError("cannot read the signature");
        return false;
    }
    return true;
}

static EVP_PKEY* publicKeyFrom(const std::string& point) {
    KeyContext context;
    context.context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    char group[] = "prime256v1";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, (void*)point.data(),
                                          point.size()),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* key = nullptr;
    if (!context.context || EVP_PKEY_fromdata_init(context.context) != 1 ||
        EVP_PKEY_fromdata(context.context, &key, EVP_PKEY_PUBLIC_KEY, params) != 1) {
        ERR_clear_error();
        return nullptr;
    }
    return key;
}

static bool keyVerifies(const std::string& point, const std::string& name,
                        const std::string& bytes, const unsigned char* der, size_t derLength) {
    Key key;
    key.key = publicKeyFrom(point);
    DigestContext digest;
    bool verified = key.key && digest.context &&
                    EVP_DigestVerifyInit(digest.context, nullptr, EVP_sha256(), nullptr,
                                         key.key) == 1 &&
                    addMessage(digest.context, false, name, bytes) &&
                    EVP_DigestVerifyFinal(digest.context, der, derLength) == 1;
    ERR_clear_error();
    return verified;
}

bool resourceSignatureVerifies(const std::vector<std::string>& points, const std::string& name,
                               const std::string& bytes, const unsigned char* signature) {
    Signature parsed;
    parsed.signature = ECDSA_SIG_new();
    BIGNUM* r = BN_bin2bn(signature, 32, nullptr);
    BIGNUM* s = BN_bin2bn(signature + 32, 32, nullptr);
    if (!parsed.signature || !r || !s || ECDSA_SIG_set0(parsed.signature, r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    unsigned char der[128];
    unsigned char* out = der;
    int derLength = i2d_ECDSA_SIG(parsed.signature, nullptr);
    if (derLength <= 0 || derLength > (int)sizeof(der) || i2d_ECDSA_SIG(parsed.signature, &out) != derLength) {
        return false;
    }
    for (const std::string& point : points) {
        if (keyVerifies(point, name, bytes, der, (size_t)derLength)) {
            return true;
        }
    }
    return false;
}
