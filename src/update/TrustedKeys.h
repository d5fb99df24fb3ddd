// The public keys whose signatures the launcher trusts. Each executable that
// runs updates defines the list in a source file of its own
// (src/app/BuiltInKeys.cpp from the build setting VELMORA_PUBLIC_KEYS), so
// that two executables of one build can trust different keys.
#pragma once

#include <stddef.h>

struct TrustedKeyTexts {
    const char* const* texts;  // keys as velmora-publish keygen prints them
    size_t count;
};

// No key: updates are taken unsigned, as they always were.
TrustedKeyTexts trustedKeyTexts();

// The root keys (VELMORA_ROOT_KEYS) that certify release keys through
// launcher/keys.txt, and how many of them must sign it.
TrustedKeyTexts rootKeyTexts();
int rootKeyThreshold();
