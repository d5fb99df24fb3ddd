/*
 * Decides which base URL a request goes to next, and builds the full URL for it. A transfer takes
 * a start number, basesToTry turns that and the current failure counts into an order, nextBase
 * picks from the order by the request's own bit masks, and noteBaseFailed feeds failures back into
 * later orders. Counts sit under the set's lock, while urls are read without it, so addMirror has
 * to be finished before transfers begin. A run without a set behaves as one base with index 0.
 */
#include "update/Mirrors.h"

#include <string.h>
#include <wchar.h>

#include <algorithm>

#include "update/RunContext.h"

std::vector<int> mirrorOrder(const std::vector<int>& failures, unsigned start) {
    std::vector<int> order;
    for (size_t i = 0; i < failures.size(); i++) {
        if (failures.size() == 1 || failures[i] < mirrorFailuresToLeave) {
            order.push_back((int)i);
        }
    }
    // Fewest failures first, list order among equals.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return failures[a] < failures[b]; });
    // Each group of equal failures starts at its (start mod size)-th base.
    for (size_t from = 0; from < order.size();) {
        size_t to = from;
        while (to < order.size() && failures[order[to]] == failures[order[from]]) {
            to++;
        }
        std::rotate(order.begin() + from, order.begin() + from + start % (to - from),
                    order.begin() + to);
        from = to;
    }
    return order;
}

int nextBase(const std::vector<int>& order, unsigned tried, unsigned lacking) {
    int fallback = -1;
    for (int base : order) {
        // One bit per base, so an index must stay below the width of unsigned.
        unsigned bit = 1u << base;
        if (lacking & bit) {
            continue;
        }
        if (!(tried & bit)) {
            return base;
        }
        if (fallback < 0) {
            fallback = base;
        }
    }
    return fallback;
}

void addMirror(MirrorSet& set, const std::wstring& url) {
    AcquireSRWLockExclusive(&set.lock);
    if (std::find(set.urls.begin(), set.urls.end(), url) == set.urls.end()) {
        // Both vectors grow together because one index serves both.
        set.urls.push_back(url);
        set.failures.push_back(0);
    }
    ReleaseSRWLockExclusive(&set.lock);
}

size_t baseCount(const RunContext& run) {
    return run.bases ? run.bases->urls.size() : 1;
}

const wchar_t* baseUrlAt(const RunContext& run, size_t base) {
    return run.bases ? run.bases->urls[base].c_str() : run.baseUrl;
}

std::vector<int> basesToTry(const RunContext& run, unsigned start) {
    if (!run.bases) {
        return std::vector<int>(1, 0);
    }
    // Copied under the lock so that the sort compares counts that cannot change midway.
    AcquireSRWLockShared(&run.bases->lock);
    std::vector<int> failures = run.bases->failures;
    ReleaseSRWLockShared(&run.bases->lock);
    return mirrorOrder(failures, start);
}

unsigned takeBaseStart(const RunContext& run) {
    // The increment returns the new value, so the first request gets 0.
    return run.bases ? (unsigned)InterlockedIncrement(&run.bases->requests) - 1 : 0;
}

void noteBaseFailed(const RunContext& run, size_t base) {
    if (!run.bases) {
        return;
    }
    AcquireSRWLockExclusive(&run.bases->lock);
    run.bases->failures[base]++;
    ReleaseSRWLockExclusive(&run.bases->lock);
}

bool formatBaseUrl(const RunContext& run, size_t base, const wchar_t* relative, wchar_t* url,
                   size_t capacity) {
    const wchar_t* prefix = baseUrlAt(run, base);
    size_t prefixLength = wcslen(prefix);
    size_t relativeLength = wcslen(relative);
    // The extra one is the terminator, which the second memcpy brings along.
    if (prefixLength + relativeLength + 1 > capacity) {
        return false;
    }
    memcpy(url, prefix, prefixLength * sizeof(wchar_t));
    memcpy(url + prefixLength, relative, (relativeLength + 1) * sizeof(wchar_t));
    return true;
}
