#include "update/RunContext.h"

#include "net/Http.h"
#include "net/TextHelpers.h"
#include "update/FilePaths.h"

std::wstring runFilePath(const RunContext& run, const std::wstring& relative) {
    return gameFilePath(run.gameDir, relative);
}

char* fetchText(const RunContext& run, const wchar_t* relativePath, uint64_t* size) {
    wchar_t url[1200];
    formatWide(url, 1200, L"%ls%ls", run.baseUrl, relativePath);
    return fetchUrlText(run.session, runToken(run), url, size);
}
