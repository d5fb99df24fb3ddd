#include "update/SignedText.h"

#include <windows.h>
#include <bcrypt.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "net/Http.h"
#include "net/Signature.h"
#include "net/TextHelpers.h"
#include "protocol/ServerLayout.h"
#include "update/RunContext.h"
#include "update/TrustedKeys.h"

namespace {

struct SignatureBody {
    unsigned char bytes[maxSignatureFileBytes];
    size_t size;
};

}  // namespace

bool updatesAreSigned() {
    return trustedKeyTexts().count > 0;
}

// A key that does not parse is left out; it can only make verification
// fail, never pass.
static std::vector<PublicKey> trustedKeys() {
    TrustedKeyTexts texts = trustedKeyTexts();
    std::vector<PublicKey> keys;
    for (size_t i = 0; i < texts.count; i++) {
        PublicKey key;
        if (parsePublicKeyText(texts.texts[i], strlen(texts.texts[i]), key.point)) {
            keys.push_back(key);
        }
    }
    return keys;
}

// Refuses a body longer than any signature file.
static int signatureSink(const unsigned char* bytes, uint32_t count, void* context) {
    SignatureBody* body = (SignatureBody*)context;
    if (count > sizeof(body->bytes) - body->size) {
        return 0;
    }
    memcpy(body->bytes + body->size, bytes, count);
    body->size += count;
    return 1;
}

static TextOutcome fetchSignature(const RunContext& run, const wchar_t* relativePath,
                                  const wchar_t* query, unsigned char* signature) {
    wchar_t url[1200];
    formatWide(url, 1200, L"%ls%ls%ls%ls", run.baseUrl, relativePath, signatureSuffixW, query);
    SignatureBody body = {};
    int status = 0;
    int result = httpGetText(run.session, runToken(run), url, 0, httpRangeToEnd, &status,
                             signatureSink, &body);
    if (status == 0) {
        return TextUnreachable;
    }
    if (result != 1 || status != 200 ||
        !parseSignatureFile((const char*)body.bytes, body.size, signature)) {
        return TextUnverified;
    }
    return TextAccepted;
}

// The resource's name as the signed message holds it; the launcher's names
// are ASCII.
static std::string resourceName(const wchar_t* relativePath) {
    std::string name;
    for (const wchar_t* c = relativePath; *c; c++) {
        name += *c < 0x80 ? (char)*c : '?';
    }
    return name;
}

// The text and its signature, both asked for with `query` after the path;
// the text only when they agree.
static char* fetchVerified(const RunContext& run, const wchar_t* relativePath,
                           const wchar_t* query, TextOutcome* outcome) {
    std::wstring asked = std::wstring(relativePath) + query;
    uint64_t size = 0;
    char* text = fetchText(run, asked.c_str(), &size);
    if (!text) {
        *outcome = TextUnreachable;
        return nullptr;
    }
    *outcome = TextAccepted;
    if (!updatesAreSigned()) {
        return text;
    }
    unsigned char signature[signatureBytes];
    *outcome = fetchSignature(run, relativePath, query, signature);
    if (*outcome == TextAccepted &&
        !signatureVerifies(trustedKeys(), resourceName(relativePath).c_str(), text, (size_t)size,
                           signature)) {
        *outcome = TextUnverified;
    }
    if (*outcome != TextAccepted) {
        free(text);
        return nullptr;
    }
    return text;
}

// "?r=" and 16 hex digits of the system's random numbers: a URL no cache
// has seen, which a plain file server answers like the bare path.
static std::wstring uncachedQuery() {
    uint64_t value = 0;
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, (PUCHAR)&value, sizeof(value),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        value = (uint64_t)now.QuadPart ^ ((uint64_t)GetCurrentProcessId() << 32);
    }
    wchar_t query[24];
    swprintf(query, 24, L"?r=%016llx", (unsigned long long)value);
    return query;
}

char* fetchSignedText(const RunContext& run, const wchar_t* relativePath, TextOutcome* outcome) {
    char* text = fetchVerified(run, relativePath, L"", outcome);
    if (text || *outcome != TextUnverified) {
        return text;
    }
    // A cache in front of the server may hold the text of one publish beside
    // the signature of another, each expiring on its own schedule: both once
    // more, past every cache. Should that fail, the first judgement stands.
    TextOutcome again = TextUnverified;
    text = fetchVerified(run, relativePath, uncachedQuery().c_str(), &again);
    if (text) {
        *outcome = TextAccepted;
    }
    return text;
}
