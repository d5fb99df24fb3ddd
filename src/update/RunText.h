// The texts a run asks of its server: the manifest, the signatures and the
// launcher's texts, from whichever base URL answers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "update/RunContext.h"

// The body of relativePath from the first base URL that answers (a base
// that gives no answer or a 5xx counts as failed and the next is asked),
// through the run's session, as fetchUrlText gives it: null unless that
// answer is a 200 that came whole.
char* fetchText(const RunContext& run, const wchar_t* relativePath, uint64_t* size = nullptr);

// The same from one base; status gets the answer's status (0: none).
char* fetchTextFrom(const RunContext& run, size_t base, const wchar_t* relativePath,
                    uint64_t* size, int* status);
