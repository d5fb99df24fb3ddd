// The base URLs one run fetches from: the launcher's own server first, then
// the mirrors of launcher.ini and of config.txt, and how each has fared in
// the run. A failing server costs one request, not the run: the next base
// takes over at once, and a base that failed twice is left.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "update/BaseUrl.h"
#include "update/ConfigMirrors.h"

struct RunContext;

// A mirror that failed this often is left for the rest of the run.
const int mirrorFailuresToLeave = 2;

// The bases to try, best first, by their failures so far: those not left,
// fewest failures first; bases with equal failures start at the one that
// `start` picks among them (the k-th transfer starts on the k-th). A lone
// base is never left: one server keeps today's attempts.
std::vector<int> mirrorOrder(const std::vector<int>& failures, unsigned start);

// The base for one request's next attempt: the first of order that the
// request has not tried (bit b of tried) and that did not lack what it asks
// for (bit b of lacking); once it tried them all, the first that did not
// lack it. -1 when none is left.
int nextBase(const std::vector<int>& order, unsigned tried, unsigned lacking);

// Every base of one run. URLs are added only before transfers start;
// failures are counted under the lock by every transfer.
struct MirrorSet {
    std::vector<std::wstring> urls;  // [0] is the run's baseUrl
    std::vector<int> failures;
    SRWLOCK lock = SRWLOCK_INIT;
    volatile LONG requests = 0;  // requests that took their start so far
};

// Adds url unless the set has it already.
void addMirror(MirrorSet& set, const std::wstring& url);

// The run's base URLs: its mirror set, or baseUrl alone when it has none.
size_t baseCount(const RunContext& run);
const wchar_t* baseUrlAt(const RunContext& run, size_t base);
// mirrorOrder of the run's bases as they stand now.
std::vector<int> basesToTry(const RunContext& run, unsigned start);
// The start of the run's next file or range: the k-th takes k, so that
// transfers at once spread over the bases that are doing well.
unsigned takeBaseStart(const RunContext& run);
// Counts a failure of the base: no answer in time, a 5xx, a missing
// immutable file or damaged bytes.
void noteBaseFailed(const RunContext& run, size_t base);

// baseUrlAt(base) + relative into url (capacity characters); false when it
// does not fit.
bool formatBaseUrl(const RunContext& run, size_t base, const wchar_t* relative, wchar_t* url,
                   size_t capacity);

// How one request fared at one base.
enum BaseTry {
    BaseServed,  // done: no other base is asked
    BaseFailed,  // no answer, a 5xx, damage: counts against the base, the next is asked
    BaseLacks,   // not there: the next is asked, this one not again
    BaseEnd,     // an answer that another base would not change, or the run ends
};

// Runs attempt(base) for each base in turn, best first (nextBase), until
// one is served or ends it, no base is left, or a lone server had
// loneTries; returns the last attempt's result (BaseLacks when none ran).
template <typename Attempt>
BaseTry tryBases(const RunContext& run, unsigned start, int loneTries, Attempt attempt) {
    size_t bases = baseCount(run);
    size_t limit = bases < 2 ? (size_t)loneTries : 3 * bases;
    unsigned tried = 0;
    unsigned lacking = 0;
    BaseTry result = BaseLacks;
    for (size_t n = 0; n < limit; n++) {
        int base = nextBase(basesToTry(run, start), tried, lacking);
        if (base < 0) {
            break;
        }
        tried |= 1u << base;
        result = attempt((size_t)base);
        if (result == BaseFailed) {
            noteBaseFailed(run, (size_t)base);
        } else if (result == BaseLacks) {
            lacking |= 1u << base;
        } else {
            break;
        }
    }
    return result;
}

// Whether a request's outcome should send it to the next base: no answer
// (status 0, a cut or a time-out) or a server error.
inline bool baseFailedStatus(int status) {
    return status == 0 || status >= 500;
}
