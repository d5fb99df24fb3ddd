/*
 * Asks the run's base URLs for a text one after another, marking each failed base before trying
 * the next.
 */
#include "update/RunText.h"

#include "net/Http.h"
#include "update/Mirrors.h"

char* fetchTextFrom(const RunContext& run, size_t base, const wchar_t* relativePath,
                    uint64_t* size, int* status) {
    *status = 0;
    wchar_t url[1200];
    if (!formatBaseUrl(run, base, relativePath, url, 1200)) {
        return nullptr;
    }
    return fetchUrlText(run.session, runToken(run), url, size, status);
}

char* fetchText(const RunContext& run, const wchar_t* relativePath, uint64_t* size) {
    for (int base : basesToTry(run, 0)) {
        int status = 0;
        char* text = fetchTextFrom(run, (size_t)base, relativePath, size, &status);
        // A 404 ends the loop with null, since that base did answer; a 503 moves on. Cancelling
        // returns before the base is marked failed.
        if (text || !baseFailedStatus(status) || runCancelled(run)) {
            return text;
        }
        noteBaseFailed(run, (size_t)base);
    }
    return nullptr;
}
