// Whole update runs in process: a game folder, a LOCALAPPDATA folder and a
// loopback server publishing a game, with the launcher's paths pointed at
// them.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestHttpServer.h"
#include "TestSupport.h"
#include "net/CancelToken.h"
#include "update/UpdateWorker.h"

// MD5 of bytes as 32 lower-case hex digits, from CryptoAPI.
std::string md5Hex(const std::string& bytes);

// SHA-256 of bytes as 64 lower-case hex digits, from BCrypt.
std::string sha256Hex(const std::string& bytes);

// The "client/" request target of a manifest path written with "/" (UTF-8):
// letters, digits and "-_.~" plain, every other byte as %XX.
std::string clientTarget(const std::string& path);

// The "objects/" request target of a file's bytes.
std::string objectTarget(const std::string& bytes);

struct GameFile {
    std::string path;  // UTF-8, "/" separators, as the manifest lists it
    std::string bytes;
};

// The game folder, LOCALAPPDATA and a server, and the runs of that folder
// and server. The launcher's record names them too, for what still reads
// them there (the manifest's limits, the state cache, the artwork).
struct GameServer {
    // With gameDirChars, the game folder is a folder that deep inside game.
    explicit GameServer(size_t gameDirChars = 0);
    ~GameServer();

    // Serves the files under client/ and a manifest listing them (version
    // line first), replacing what was served before. With objects, also
    // under their objects/ names, and the manifest says so. With
    // sha256Lines, each file line is followed by its sha256 line, as the
    // publisher writes it and a launcher with keys requires.
    void publish(const std::vector<GameFile>& files, int version, bool objects = false,
                 bool sha256Lines = false);
    // The manifest text that publish serves.
    static std::string manifestFor(const std::vector<GameFile>& files, int version,
                                   bool objects = false, bool sha256Lines = false);

    // One whole run on this thread with the token `cancel`; then waits until
    // the run's artwork loader has asked for its six pictures, so that it is
    // done with the server.
    void run(RunKind kind = OrdinaryRun);
    // The run alone, without the wait.
    void runOnly(RunKind kind = OrdinaryRun);
    // A run of gameDir and baseUrl through session, with the token cancel.
    RunContext context(HttpSession* session = nullptr) const;
    // One run of the engine on this thread, reporting to progress, then the
    // server left idle.
    RunOutcome runWith(RunProgress* progress, const RunRequest& request,
                       HttpSession* session = nullptr);
    // The next run gets a token of its own.
    void renewToken();

    std::wstring gamePath(const std::string& path) const;  // "/" or "\" separators
    std::wstring cachePath() const;
    std::string cacheText() const;
    // The cache lines that a file of the game folder should have now.
    std::string expectedCacheLine(const GameFile& file) const;

    // Request targets under /client/, in order.
    std::vector<std::string> clientRequests();
    // Request targets other than the artwork's, in order.
    std::vector<std::string> runRequests();

    TempFolder game;
    TempFolder appData;
    std::wstring gameDir;  // the runs' game folder, as launcher.gameDir holds it
    std::wstring selfPath;  // the launcher in it
    TestHttpServer server;
    std::wstring baseUrl;  // the runs' server, as launcher.baseUrl holds it
    std::vector<std::string> published;  // client targets served now
    // The token of the next run; the artwork loader of a run holds its own
    // reference.
    std::shared_ptr<CancelToken> cancel;
};

// The requests for target that g's server received, in order.
std::vector<TestHttpRequest> requestsFor(GameServer& g, const std::string& target);

// Expects g's game folder to hold each of files with its bytes.
void expectFolderHolds(GameServer& g, const std::vector<GameFile>& files);

// Cancels the token, from its own thread, as soon as the condition (tested
// every millisecond) holds; gives up after timeoutMs.
struct StopWhen {
    StopWhen(CancelToken* cancel, std::function<bool()> condition, DWORD timeoutMs = 20000);
    ~StopWhen();
    StopWhen(const StopWhen&) = delete;
    StopWhen& operator=(const StopWhen&) = delete;
    bool fired() const { return stopped; }
    std::thread watcher;
    volatile bool stopped = false;
    volatile bool done = false;
};

// Expects the run to have ended Failed with text as its error status.
void expectRunFailed(const std::wstring& text);

// Snapshots of the shared record under the lock.
std::wstring statusNow();
uint64_t fileBytesDoneNow();

// Windows form of the folder that holds the test executable and the test
// tools built beside it.
std::wstring testToolPath(const wchar_t* name);

// The window's progress without the pictures a window's run fetches.
RunProgress* windowProgressWithoutPictures();
