// The launcher texts of a run (config.txt, news.txt, strings.txt) on their
// way to the front-end. Without keys each goes on as it arrives. With keys
// none goes on before the manifest is verified, and then only the ones
// whose SHA-256 the manifest gives: no text of an older release or of
// another game is ever applied.
#pragma once

#include <vector>

#include "update/RunProgress.h"

struct RunContext;

struct HeldText {
    ServerText which;
    const wchar_t* name;  // its server name
    char* body;           // released with free
};

// The texts that wait for the manifest; freed with the object.
struct HeldTexts {
    HeldTexts() = default;
    ~HeldTexts();
    HeldTexts(const HeldTexts&) = delete;
    HeldTexts& operator=(const HeldTexts&) = delete;
    std::vector<HeldText> texts;
};

// Applies a text the run may act on: config.txt's connections, then the
// front-end's serverText.
void applyServerText(RunContext& run, ServerText which, const char* body);

// With keys, takes body into held (true); without, leaves it (false).
bool holdServerText(HeldTexts& held, ServerText which, const wchar_t* name, char* body);

// With keys: applies each held text the verified manifest binds (null: no
// verified manifest, nothing is applied). A text whose line differs is
// fetched once more past every cache and applied only when it then
// matches. Then the pictures' digests go to the front-end, and
// serverTextsDone. Without keys: nothing.
void handOnBoundTexts(RunContext& run, HeldTexts& held, const char* manifestText);
