#include "update/RunContext.h"

#include "net/Http.h"
#include "update/FilePaths.h"
#include "update/Mirrors.h"

std::wstring runFilePath(const RunContext& run, const std::wstring& relative) {
    return gameFilePath(run.gameDir, relative);
}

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
        if (text || !baseFailedStatus(status) || runCancelled(run)) {
            return text;
        }
        noteBaseFailed(run, (size_t)base);
    }
    return nullptr;
}
