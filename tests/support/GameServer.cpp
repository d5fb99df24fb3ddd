/*
 * Runs whole launcher updates inside the test process against a loopback HTTP server. The
 * GameServer constructor sets up the game folder and writes its paths and the server's URL into
 * the global launcher record; publish then fills the server with files and a manifest. The run
 * methods build a RunContext from the same folder, URL and token and drive the engine with it, so
 * a test publishes first and runs after. The other helpers read back what a run left: cache text,
 * received requests, files on disk and the shared status, which is read under StateLockHold.
 */
#include "GameServer.h"

#include <wincrypt.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include "app/GamePaths.h"
#include "app/AdminOnlyFolder.h"
#include "app/Elevation.h"
#include "app/LauncherState.h"
#include "app/WindowProgress.h"
#include "net/BcryptHash.h"
#include "net/FileDigest.h"
#include "net/Http.h"
#include "protocol/ServerLayout.h"
#include "app/WindowRun.h"
#include "update/UpdateWorker.h"

// Returns an empty string when any CryptoAPI step fails.
std::string md5Hex(const std::string& bytes) {
    // One provider for the process: acquiring one costs milliseconds under
    // Wine, which adds up over thousands of files.
    static HCRYPTPROV provider = 0;
    // A failed acquire leaves provider at 0, so the next call tries again instead of using a bad
    // handle.
    if (!provider &&
        !CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        provider = 0;
        return "";
    }
    HCRYPTHASH hash = 0;
    std::string hex;
    if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash) &&
        CryptHashData(hash, (const BYTE*)bytes.data(), (DWORD)bytes.size(), 0)) {
        BYTE value[16];
        DWORD size = sizeof(value);
        if (CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0)) {
            // Two digits and the terminator; %02x keeps the leading zero, so byte 10 gives "0a"
            // and the result has 32 digits.
            char text[3];
            for (int i = 0; i < 16; i++) {
                snprintf(text, sizeof(text), "%02x", value[i]);
                hex += text;
            }
        }
    }
    if (hash) {
        // Only the hash is released here; the provider stays open for later calls.
        CryptDestroyHash(hash);
    }
    return hex;
}

std::string sha256Hex(const std::string& bytes) {
    unsigned char value[32];
    char text[65];
    if (!sha256Of(bytes.data(), bytes.size(), value)) {
        return "";
    }
    sha256Text(value, text);
    return text;
}

// Walks the path byte by byte, so "data/a b.txt" becomes "/client/data/a%20b.txt". The loop
// variable is unsigned so that UTF-8 bytes above 0x7F format as two digits: C3 A9 gives "%C3%A9".
std::string clientTarget(const std::string& path) {
    std::string target = "/client/";
    for (unsigned char c : path) {
        if (c == '/' || c == '\\') {
            // A backslash gives the same target as a slash, so either form of a path finds the
            // same resource.
            target += '/';
        } else if (isalnum(c) && c < 0x80) {
            target += (char)c;
        } else if (c == '-' || c == '_' || c == '.' || c == '~') {
            target += (char)c;
        } else {
            char escape[4];
            snprintf(escape, sizeof(escape), "%%%02X", c);
            target += escape;
        }
    }
    return target;
}

// The initialiser list reads game.path, which works because game is declared before gameDir. With
// gameDirChars 0 the loop below does not run and the game folder is the temporary folder itself.
GameServer::GameServer(size_t gameDirChars)
    : gameDir(game.path), cancel(std::make_shared<CancelToken>()) {
    resetForTest();
    // Names of 60 characters at most, each below the last.
    while (gameDir.size() < gameDirChars) {
        // What is left after the next backslash. From 40 characters to 150, rest is 109, so a name
        // of 60 brings the path to 101; then rest is 48 and the path ends at 150.
        size_t rest = gameDirChars - gameDir.size() - 1;
        // One character short: a backslash would leave no room for a name, so the last folder's
        // name grows by one letter. The temporary folder's own name must stay as it is, so there a
        // one-letter folder is added instead.
        if (rest == 0 && gameDir != game.path) {
            gameDir += L'd';
            continue;
        }
        gameDir += L"\\" + std::wstring(rest > 60 ? 60 : rest == 0 ? 1 : rest, L'd');
    }
    createFolders(gameDir);
    selfPath = gameDir + L"\\Velmora.exe";
    baseUrl = server.baseUrl();
    wcscpy(launcher.gameDir, gameDir.c_str());
    wcscpy(launcher.selfName, L"Velmora.exe");
    wcscpy(launcher.selfPath, selfPath.c_str());
    wcscpy(launcher.baseUrl, baseUrl.c_str());
    // This changes the variable for the whole test process; cachePath looks for the state cache in
    // the same folder.
    SetEnvironmentVariableW(L"LOCALAPPDATA", appData.path.c_str());
}

GameServer::~GameServer() {
    // The artwork loader of an unfinished run may still be talking.
    server.stop();
}

// The name comes from the MD5 and size alone, so two files with equal bytes share one target.
std::string objectTarget(const std::string& bytes) {
    return "/" + objectName(md5Hex(bytes), bytes.size());
}

// Each file gives a tab-separated line of MD5, size and path. With sha256Lines, a line of
// "sha256", digest and the same path follows directly after it.
std::string GameServer::manifestFor(const std::vector<GameFile>& files, int version,
                                    bool objects, bool sha256Lines) {
    std::string text = "version\t" + std::to_string(version) + "\n";
    if (objects) {
        text += "objects\t1\n";
    }
    for (const GameFile& file : files) {
        text += md5Hex(file.bytes) + "\t" + std::to_string(file.bytes.size()) + "\t" + file.path +
                "\n";
        if (sha256Lines) {
            text += "sha256\t" + sha256Hex(file.bytes) + "\t" + file.path + "\n";
        }
    }
    return text;
}

// Targets of the previous publish are first overwritten with a 404, then the new files replace
// that answer where a path is still in use. Only client targets are noted in published, so an
// object target stays served after a later publish.
void GameServer::publish(const std::vector<GameFile>& files, int version, bool objects,
                         bool sha256Lines) {
    TestHttpResponse gone;
    gone.status = 404;
    for (const std::string& target : published) {
        server.setResource(target, gone);
    }
    published.clear();
    for (const GameFile& file : files) {
        server.setResource(clientTarget(file.path), file.bytes);
        published.push_back(clientTarget(file.path));
        if (objects) {
            server.setResource(objectTarget(file.bytes), file.bytes);
        }
    }
    server.setResource("/manifest.txt", manifestFor(files, version, objects, sha256Lines));
}

// Under any base path.
static bool isArtworkTarget(const std::string& target) {
    return target.find("/launcher/bg.jpg") != std::string::npos ||
           target.find("/launcher/banner") != std::string::npos;
}

// The server's request list grows across runs, so the pictures asked for earlier are counted
// first. If the list held 6 artwork requests before, the loop waits for 12. After ten seconds it
// goes on without an error.
void GameServer::run(RunKind kind) {
    size_t artworkBefore = 0;
    for (const TestHttpRequest& request : server.requests()) {
        artworkBefore += isArtworkTarget(request.target) ? 1 : 0;
    }
    runOnly(kind);
    ULONGLONG deadline = GetTickCount64() + 10000;
    for (;;) {
        size_t artwork = 0;
        for (const TestHttpRequest& request : server.requests()) {
            artwork += isArtworkTarget(request.target) ? 1 : 0;
        }
        if (artwork >= artworkBefore + 6 || GetTickCount64() > deadline) {
            break;
        }
        Sleep(5);
    }
    // A request is listed before it is answered, so seeing the sixth one does not mean its answer
    // has gone out yet.
    server.waitIdle();
}

// The session hold lives until the run returns, so the session stays valid for the whole run.
void GameServer::runOnly(RunKind kind) {
    HttpSessionHold http;
    RunContext run = context(http.session);
    runUpdateOnThisThread(run, kind);
}

RunContext GameServer::context(HttpSession* session) const {
    // The connections a test gave the record, as the window's run takes them.
    int connections;
    {
        // The lock covers only this copy and is released before the context is put together.
        StateLockHold hold;
        connections = launcher.connections;
    }
    return {gameDir.c_str(), L"Velmora.exe", selfPath.c_str(), baseUrl.c_str(), session,
            connections, cancel, windowProgress(), processIsElevated(),
            gameFolderForAdministratorsOnly()};
}

// Uses the caller's progress in place of the window's. Waiting for idle connections lets the
// server finish its notes on each request before the test reads them.
RunOutcome GameServer::runWith(RunProgress* progress, const RunRequest& request,
                               HttpSession* session) {
    RunContext run = context(session);
    run.progress = progress;
    RunOutcome outcome = runUpdate(run, request);
    server.waitIdle();
    return outcome;
}

// Puts a new token in place instead of clearing the old one, so whoever still holds a cancelled
// token keeps seeing it cancelled.
void GameServer::renewToken() {
    cancel = std::make_shared<CancelToken>();
}

std::wstring GameServer::gamePath(const std::string& path) const {
    std::wstring wide = widen(path);
    for (wchar_t& c : wide) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return gameDir + L"\\" + wide;
}

std::wstring GameServer::cachePath() const {
    return appData.file(stateFileName(gameDir, L"dat"));
}

// The marker text makes a missing cache differ from an empty one and shows up readably in a failed
// comparison.
std::string GameServer::cacheText() const {
    std::string text;
    if (!readFileBytes(cachePath(), &text)) {
        return "(no cache file)";
    }
    return text;
}

// The write time is read from disk at the call, so call this after the run that wrote the file.
// Digest and size come from file.bytes, not from the disk. If the file is missing, data stays
// zeroed and the time is 0.
std::string GameServer::expectedCacheLine(const GameFile& file) const {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(systemPath(gamePath(file.path)).c_str(), GetFileExInfoStandard, &data);
    // Joins the two 32-bit halves of the file time: high 1 and low 5 give 4294967301.
    unsigned long long time =
        ((unsigned long long)data.ftLastWriteTime.dwHighDateTime << 32) |
        data.ftLastWriteTime.dwLowDateTime;
    std::string path = file.path;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return md5Hex(file.bytes) + " " + std::to_string(file.bytes.size()) + " " +
           std::to_string(time) + " " + path + "\n";
}

std::vector<std::string> GameServer::clientRequests() {
    std::vector<std::string> targets;
    for (const TestHttpRequest& request : server.requests()) {
        if (request.target.compare(0, 8, "/client/") == 0) {
            targets.push_back(request.target);
        }
    }
    return targets;
}

std::vector<std::string> GameServer::runRequests() {
    std::vector<std::string> targets;
    for (const TestHttpRequest& request : server.requests()) {
        if (!isArtworkTarget(request.target)) {
            targets.push_back(request.target);
        }
    }
    return targets;
}

// The thread starts in the body, after stopped and done have their initial values. The condition
// runs on that thread, so it must lock whatever it shares with the run.
StopWhen::StopWhen(CancelToken* cancel, std::function<bool()> condition, DWORD timeoutMs) {
    watcher = std::thread([this, cancel, condition, timeoutMs] {
        ULONGLONG deadline = GetTickCount64() + timeoutMs;
        while (!done && GetTickCount64() < deadline) {
            if (condition()) {
                cancelRun(cancel);
                // Set after cancelRun, so fired() reports a cancellation that has already been
                // asked for.
                stopped = true;
                return;
            }
            Sleep(1);
        }
    });
}

// Without done, the join would last until the condition held or the timeout passed. The token must
// outlive this object, as the thread uses it until then.
StopWhen::~StopWhen() {
    done = true;
    watcher.join();
}

// One lock covers the three checks, so they see the same state of the record.
void expectRunFailed(const std::wstring& text) {
    StateLockHold hold;
    EXPECT_EQ(text, launcher.statusText);
    EXPECT_EQ(1, launcher.statusIsError);
    EXPECT_EQ(Failed, launcher.updatePhase);
}

std::wstring statusNow() {
    StateLockHold hold;
    return launcher.statusText;
}

uint64_t fileBytesDoneNow() {
    StateLockHold hold;
    return launcher.fileBytesDone;
}

// The cut keeps the last backslash: a test at C:\build\tests.exe and the name Tool.exe give
// C:\build\Tool.exe.
std::wstring testToolPath(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder = self;
    folder.resize(folder.rfind(L'\\') + 1);
    return folder + name;
}

// The copy is made at the first call and shared by later ones; the caller must not free it.
RunProgress* windowProgressWithoutPictures() {
    static RunProgress progress = [] {
        RunProgress window = *windowProgress();
        window.serverTextsDone = nullptr;
        return window;
    }();
    return &progress;
}

// Compares the whole target, so a request with a query string does not match the bare path.
std::vector<TestHttpRequest> requestsFor(GameServer& g, const std::string& target) {
    std::vector<TestHttpRequest> found;
    for (const TestHttpRequest& request : g.server.requests()) {
        if (request.target == target) {
            found.push_back(request);
        }
    }
    return found;
}

void expectFolderHolds(GameServer& g, const std::vector<GameFile>& files) {
    for (const GameFile& file : files) {
        std::string bytes;
        // A file that cannot be read ends the check here, and the files after it are not compared.
        ASSERT_TRUE(readFileBytes(g.gamePath(file.path), &bytes)) << file.path;
        // Comparing inside EXPECT_TRUE keeps the contents of large files out of the failure
        // message.
        EXPECT_TRUE(bytes == file.bytes) << file.path << " differs";
    }
}
