// The server texts that the launcher acts on, taken only when the
// publisher signed them, once the build carries public keys.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct RunContext;

enum TextOutcome {
    TextAccepted,
    TextUnreachable,  // the text or its signature got no answer, or the text not 200
    TextUnverified,   // no valid signature by a trusted key
};

// Whether this executable trusts any key; then every text needs a signature.
bool updatesAreSigned();

// fetchText of relativePath ("manifest.txt", "launcher/config.txt"...)
// through the run's session. With
// keys, relativePath + ".sig" is fetched too and the text is given only when
// one of the keys signed it; without keys no signature is asked for. Null
// otherwise, with the reason in `outcome`.
char* fetchSignedText(const RunContext& run, const wchar_t* relativePath, TextOutcome* outcome);

// Whether a .sig body vouches for the text served as resourceName.
typedef bool (*SignatureJudge)(const RunContext& run, const char* resourceName,
                               const char* text, size_t size, const unsigned char* signature,
                               size_t signatureSize, void* context);

struct SignatureCheck {
    SignatureJudge judge;
    void* context;
    size_t limit;  // longer .sig bodies are refused unread
};

// fetchSignedText with another judge of the signature (keys.txt's own).
// size gets the text's length.
char* fetchCheckedText(const RunContext& run, const wchar_t* relativePath,
                       const SignatureCheck& check, TextOutcome* outcome, uint64_t* size);

// The same, asked for with a "?r=" query no cache has seen: the text the
// server holds now, when a cache's copy belongs to another release.
char* fetchSignedTextPastCaches(const RunContext& run, const wchar_t* relativePath,
                                TextOutcome* outcome);
