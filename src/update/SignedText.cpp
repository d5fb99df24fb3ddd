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
#include "update/Mirrors.h"
#include "update/RunContext.h"
#include "update/RunText.h"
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

static TextOutcome fetchSignature(const RunContext& run, size_t base,
                                  const wchar_t* relativePath, const wchar_t* query,
                                  unsigned char* signature) {
    wchar_t relative[1200];
    formatWide(relative, 1200, L"%ls%ls%ls", relativePath, signatureSuffixW, query);
    wchar_t url[1200];
    SignatureBody body = {};
    int status = 0;
    int result = formatBaseUrl(run, base, relative, url, 1200)
                     ? httpGetText(run.session, runToken(run), url, 0, httpRangeToEnd, &status,
                                   signatureSink, &body)
                     : 0;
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

// The text and its signature from one base, both asked for with `query`
// after the path; status gets the text's answer (0: none).
static char* fetchVerifiedFrom(const RunContext& run, size_t base, const wchar_t* relativePath,
                               const wchar_t* query, TextOutcome* outcome, int* status) {
    std::wstring asked = std::wstring(relativePath) + query;
    uint64_t size = 0;
    char* text = fetchTextFrom(run, base, asked.c_str(), &size, status);
    if (!text) {
        *outcome = TextUnreachable;
        return nullptr;
    }
    *outcome = TextAccepted;
    if (!updatesAreSigned()) {
        return text;
    }
    unsigned char signature[signatureBytes];
    *outcome = fetchSignature(run, base, relativePath, query, signature);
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

// The text from one base. A cache in front of it may hold the text of one
// publish beside the signature of another, each expiring on its own
// schedule: then both once more, past every cache. Should that fail, the
// first judgement stands. pastCaches: past every cache from the start.
static char* fetchSignedTextFrom(const RunContext& run, size_t base, const wchar_t* relativePath,
                                 bool pastCaches, TextOutcome* outcome, int* status) {
    char* text = fetchVerifiedFrom(run, base, relativePath,
                                   pastCaches ? uncachedQuery().c_str() : L"", outcome, status);
    if (pastCaches) {
        return text;
    }
    if (text || *outcome != TextUnverified || runCancelled(run)) {
        return text;
    }
    TextOutcome again = TextUnverified;
    int againStatus = 0;
    text = fetchVerifiedFrom(run, base, relativePath, uncachedQuery().c_str(), &again,
                             &againStatus);
    if (text) {
        *outcome = TextAccepted;
        *status = againStatus;
    }
    return text;
}

// The first base that answers gives the text. One that does not, or whose
// text its signature does not vouch for, counts as failed and the next is
// asked: a signed text is as good from a mirror as from the server.
static char* fetchSignedTextOf(const RunContext& run, const wchar_t* relativePath,
                               bool pastCaches, TextOutcome* outcome) {
    bool unverified = false;
    *outcome = TextUnreachable;
    for (int base : basesToTry(run, 0)) {
        int status = 0;
        char* text =
            fetchSignedTextFrom(run, (size_t)base, relativePath, pastCaches, outcome, &status);
        if (text || runCancelled(run)) {
            return text;
        }
        unverified = unverified || *outcome == TextUnverified;
        if (*outcome == TextUnreachable && status != 200 && !baseFailedStatus(status)) {
            break;  // answered: the text is not there
        }
        noteBaseFailed(run, (size_t)base);
    }
    if (unverified) {
        *outcome = TextUnverified;
    }
    return nullptr;
}

char* fetchSignedText(const RunContext& run, const wchar_t* relativePath, TextOutcome* outcome) {
    return fetchSignedTextOf(run, relativePath, false, outcome);
}

char* fetchSignedTextPastCaches(const RunContext& run, const wchar_t* relativePath,
                                TextOutcome* outcome) {
    return fetchSignedTextOf(run, relativePath, true, outcome);
}
