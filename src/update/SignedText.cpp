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
#include "protocol/KeysSignatures.h"
#include "protocol/ServerLayout.h"
#include "update/Mirrors.h"
#include "update/RunContext.h"
#include "update/RunText.h"
#include "update/TrustedKeys.h"

namespace {

// keys.txt's .sig is the longest signature file; others stop at `limit`.
struct SignatureBody {
    unsigned char bytes[maxKeysSignatureFileBytes];
    size_t size;
    size_t limit;
};

}  // namespace

bool updatesAreSigned() {
    return trustedKeyTexts().count > 0 || rootKeyTexts().count > 0;
}

// A key that does not parse is left out; it can only make verification
// fail, never pass.
static void addKey(std::vector<PublicKey>& keys, const char* text) {
    PublicKey key;
    if (parsePublicKeyText(text, strlen(text), key.point)) {
        keys.push_back(key);
    }
}

// The keys trusted directly and the release keys that the run's keys.txt
// certified.
static std::vector<PublicKey> trustedKeys(const RunContext& run) {
    TrustedKeyTexts texts = trustedKeyTexts();
    std::vector<PublicKey> keys;
    for (size_t i = 0; i < texts.count; i++) {
        addKey(keys, texts.texts[i]);
    }
    for (const std::string& text : run.releaseKeys) {
        addKey(keys, text.c_str());
    }
    return keys;
}

// The one-line .sig of a text, by any key of the run.
static bool oneKeySigned(const RunContext& run, const char* resourceName, const char* text,
                         size_t size, const unsigned char* body, size_t bodySize, void*) {
    unsigned char signature[signatureBytes];
    return parseSignatureFile((const char*)body, bodySize, signature) &&
           signatureVerifies(trustedKeys(run), resourceName, text, size, signature);
}

// Refuses a body longer than any signature file.
static int signatureSink(const unsigned char* bytes, uint32_t count, void* context) {
    SignatureBody* body = (SignatureBody*)context;
    if (count > body->limit - body->size) {
        return 0;
    }
    memcpy(body->bytes + body->size, bytes, count);
    body->size += count;
    return 1;
}

static TextOutcome fetchSignature(const RunContext& run, size_t base,
                                  const wchar_t* relativePath, const wchar_t* query,
                                  SignatureBody* body) {
    wchar_t relative[1200];
    formatWide(relative, 1200, L"%ls%ls%ls", relativePath, signatureSuffixW, query);
    wchar_t url[1200];
    int status = 0;
    int result = formatBaseUrl(run, base, relative, url, 1200)
                     ? httpGetText(run.session, runToken(run), url, 0, httpRangeToEnd, &status,
                                   signatureSink, body)
                     : 0;
    if (status == 0) {
        return TextUnreachable;
    }
    if (result != 1 || status != 200) {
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
                               const wchar_t* query, const SignatureCheck& check,
                               TextOutcome* outcome, int* status, uint64_t* size) {
    std::wstring asked = std::wstring(relativePath) + query;
    char* text = fetchTextFrom(run, base, asked.c_str(), size, status);
    if (!text) {
        *outcome = TextUnreachable;
        return nullptr;
    }
    *outcome = TextAccepted;
    if (!updatesAreSigned()) {
        return text;
    }
    SignatureBody body = {};
    body.limit = check.limit;
    *outcome = fetchSignature(run, base, relativePath, query, &body);
    if (*outcome == TextAccepted &&
        !check.judge(run, resourceName(relativePath).c_str(), text, (size_t)*size, body.bytes,
                     body.size, check.context)) {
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
                                 const SignatureCheck& check, bool pastCaches,
                                 TextOutcome* outcome, int* status, uint64_t* size) {
    char* text = fetchVerifiedFrom(run, base, relativePath,
                                   pastCaches ? uncachedQuery().c_str() : L"", check, outcome,
                                   status, size);
    if (pastCaches) {
        return text;
    }
    if (text || *outcome != TextUnverified || runCancelled(run)) {
        return text;
    }
    TextOutcome again = TextUnverified;
    int againStatus = 0;
    text = fetchVerifiedFrom(run, base, relativePath, uncachedQuery().c_str(), check, &again,
                             &againStatus, size);
    if (text) {
        *outcome = TextAccepted;
        *status = againStatus;
    }
    return text;
}

// The first base that answers gives the text. One that does not, or whose
// text its signature does not vouch for, counts as failed and the next is
// asked: a signed text is as good from a mirror as from the server.
static char* fetchCheckedTextOf(const RunContext& run, const wchar_t* relativePath,
                                const SignatureCheck& check, bool pastCaches,
                                TextOutcome* outcome, uint64_t* size) {
    bool unverified = false;
    *outcome = TextUnreachable;
    uint64_t ignored = 0;
    size = size ? size : &ignored;
    for (int base : basesToTry(run, 0)) {
        int status = 0;
        char* text =
            fetchSignedTextFrom(run, (size_t)base, relativePath, check, pastCaches, outcome,
                                &status, size);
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

char* fetchCheckedText(const RunContext& run, const wchar_t* relativePath,
                       const SignatureCheck& check, TextOutcome* outcome, uint64_t* size) {
    return fetchCheckedTextOf(run, relativePath, check, false, outcome, size);
}

char* fetchSignedText(const RunContext& run, const wchar_t* relativePath, TextOutcome* outcome) {
    SignatureCheck check = {oneKeySigned, nullptr, maxSignatureFileBytes};
    return fetchCheckedTextOf(run, relativePath, check, false, outcome, nullptr);
}

char* fetchSignedTextPastCaches(const RunContext& run, const wchar_t* relativePath,
                                TextOutcome* outcome) {
    SignatureCheck check = {oneKeySigned, nullptr, maxSignatureFileBytes};
    return fetchCheckedTextOf(run, relativePath, check, true, outcome, nullptr);
}
