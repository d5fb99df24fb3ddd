// The kind a whole run reports beside its status line, through the entry
// that front-ends call on their own thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "app/WindowProgress.h"
#include "net/Http.h"
#include "update/DiskSpace.h"
#include "update/UpdateWorker.h"
#include "GameServer.h"

namespace {

// Filled by noteStarted, one entry in each vector per call, so paths[i] and numbers[i] belong to
// the same start, while count keeps the total reported last. The fixture holds a single one and
// run() does not empty it, so a second run in the same test adds to what the first one left.
struct StartedFiles {
    std::vector<std::wstring> paths;
    std::vector<int> numbers;
    int count = 0;
};

// The context must point to a StartedFiles, as the cast is unchecked. The path is copied into a
// wstring, so the pointer is not needed after the call.
void noteStarted(void* context, int number, int count, const wchar_t* path) {
    StartedFiles* started = (StartedFiles*)context;
    started->numbers.push_back(number);
    started->count = count;
    started->paths.push_back(path);
}

// Put in place of freeSpaceSource: the query itself succeeds, but its 100 bytes are far below the
// 35000 that the fixture's two files hold.
bool noRoom(const wchar_t*, uint64_t* freeBytes) {
    *freeBytes = 100;
    return true;
}

struct RunOutcomes : ::testing::Test {
    // Runs the launcher's update once and returns its outcome. The progress is a local copy, so
    // the changes below stay with this run. A caller passes checked to get the judged entries
    // back, and a session when it wants to question it after the run.
    RunOutcome run(RunKind kind, std::vector<ManifestEntry>* checked = nullptr,
                   HttpSession* session = nullptr) {
        // The window's progress, which keeps nothing in its context, and
        // every file start noted here; no pictures.
        RunProgress progress = *windowProgressWithoutPictures();
        // The callback and the context are replaced together, because noteStarted casts whatever
        // context it is given.
        progress.fileStarted = noteStarted;
        progress.context = &started;
        return g.runWith(&progress, {kind, checked}, session);
    }
    GameServer g;
    StartedFiles started;
    std::vector<GameFile> files = {{"data/a.pak", patternBytes(30000, 1)},
                                   {"b.dat", patternBytes(5000, 2)}};
};

}  // namespace

TEST_F(RunOutcomes, UpdatedThenUpToDateWithEveryFileAnnounced) {
    g.publish(files, 3);
    RunOutcome first = run(OrdinaryRun);
    EXPECT_EQ(RunUpdated, first.result);
    EXPECT_EQ(L"", first.path);
    EXPECT_EQ(L"Update finished (version 3). Have fun!", statusNow());
    // The manifest's path has a forward slash, data/a.pak, but the run reports it with a
    // backslash, as the platform writes it. The order is that of the published list.
    EXPECT_EQ((std::vector<std::wstring>{L"data\\a.pak", L"b.dat"}), started.paths);
    EXPECT_EQ((std::vector<int>{1, 2}), started.numbers);
    EXPECT_EQ(2, started.count);

    // Nothing changed on the server or in the folder since the first run. As started still holds
    // that run's two entries, a size of 2 means that this run added none.
    RunOutcome second = run(OrdinaryRun);
    EXPECT_EQ(RunUpToDate, second.result);
    EXPECT_EQ(2u, started.paths.size()) << "the second run started a file";
    // No artwork was asked for.
    for (const std::string& target : g.runRequests()) {
        EXPECT_EQ(std::string::npos, target.find(".jpg")) << target;
    }
}

TEST_F(RunOutcomes, FailuresNameTheirKindAndFile) {
    struct Case {
        const char* name;
        RunResult result;
        const wchar_t* path;
        const wchar_t* status;
    };
    const Case cases[] = {
        {"damaged", RunDamaged, L"b.dat", L"b.dat was damaged while downloading - press Retry"},
        {"missing", RunNotOnServer, L"b.dat",
         L"The server does not have b.dat (ask the admin to publish again)"},
        {"server error", RunServerError, L"b.dat",
         L"Download of b.dat stopped (server error) - check your internet and press Retry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g.publish(files, 3);
        // Without b.dat and its partial file each case has to fetch b.dat anew, whatever the case
        // before left behind.
        deleteTree(g.gamePath("b.dat"));
        deleteTree(g.gamePath("b.dat.tarndl"));
        TestHttpResponse response;
        if (c.result == RunDamaged) {
            // The size is the listed 5000 bytes and only the pattern differs (9 instead of 2), so
            // the length cannot give the damage away and the content has to.
            response.body = patternBytes(5000, 9);
        } else {
            response.status = c.result == RunNotOnServer ? 404 : 500;
        }
        // Must follow publish, which sets up the good b.dat that this answer replaces.
        g.server.setResource(clientTarget("b.dat"), response);
        RunOutcome outcome = run(OrdinaryRun);
        EXPECT_EQ(c.result, outcome.result);
        EXPECT_EQ(std::wstring(c.path), outcome.path);
        expectRunFailed(c.status);
    }
}

TEST_F(RunOutcomes, UnreachableServerAndDriveWithoutRoom) {
    g.publish(files, 3);
    // freeSpaceSource is a global, so it is put back straight after the run: the second run below
    // and later tests need the real one.
    bool (*original)(const wchar_t*, uint64_t*) = freeSpaceSource;
    freeSpaceSource = noRoom;
    RunOutcome full = run(OrdinaryRun);
    freeSpaceSource = original;
    EXPECT_EQ(RunDiskSpace, full.result);
    // The run ended before it asked for a single game file.
    EXPECT_TRUE(g.clientRequests().empty());

    TestHttpResponse gone;
    // A 404 for the manifest counts as an unreachable server. RunNotOnServer is the answer to a
    // 404 for a listed file, as in the cases above.
    gone.status = 404;
    g.server.setResource("/manifest.txt", gone);
    EXPECT_EQ(RunUnreachable, run(OrdinaryRun).result);
    expectRunFailed(
        L"Cannot reach the update server. You can still start the game, or press Retry.");
}

TEST_F(RunOutcomes, ProxySignInEndsTheRunWithItsOwnText) {
    const wchar_t* text =
        L"The proxy server of your network asks for a sign-in the launcher cannot give. Ask your "
        L"network's admin to let the update server through, then press Retry.";
    TestHttpResponse signIn;
    signIn.status = 407;
    signIn.extraHeaders = "Proxy-Authenticate: Basic realm=\"office\"\r\n";
    // The sign-in is met at two stages: before the run knows any file, and at a file's download
    // after the manifest came through.
    const char* targets[] = {"/manifest.txt", "/client/b.dat"};
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        // Also brings back the real manifest, which the first pass replaced by the 407; without it
        // the second pass would not get as far as b.dat.
        g.publish(files, 3);
        deleteTree(g.gamePath("b.dat"));
        g.server.setResource(target, signIn);
        // The server's record goes on through all passes, so the count below starts at the first
        // request of this run.
        size_t before = g.server.requestCount();
        // Each target gets a session of its own, so a 407 from the pass before cannot be what
        // httpProxyAskedSignIn reports.
        HttpSessionHold http;
        ASSERT_NE(nullptr, http.session);
        RunOutcome outcome = run(OrdinaryRun, nullptr, http.session);
        EXPECT_EQ(RunProxySignIn, outcome.result);
        EXPECT_TRUE(httpProxyAskedSignIn(http.session));
        expectRunFailed(text);
        // Asked once: another attempt would meet the same proxy.
        int asked = 0;
        std::vector<TestHttpRequest> requests = g.server.requests();
        for (size_t i = before; i < requests.size(); i++) {
            asked += requests[i].target == target ? 1 : 0;
        }
        EXPECT_EQ(1, asked);
    }
    // Without a 407 the session has nothing to say, and b.dat comes.
    g.publish(files, 3);
    HttpSessionHold http;
    EXPECT_EQ(RunUpdated, run(OrdinaryRun, nullptr, http.session).result);
    EXPECT_FALSE(httpProxyAskedSignIn(http.session));
}

TEST_F(RunOutcomes, CheckOnlyMarksWhatDiffersAndChangesNothing) {
    g.publish(files, 3);
    ASSERT_EQ(RunUpdated, run(OrdinaryRun).result);
    // The cache text is taken after the update and before the damage, to show below that the check
    // did not rewrite it.
    std::string cache = g.cacheText();
    // Seven bytes in place of 5000: the file differs from its entry in size as well as in content.
    ASSERT_TRUE(writeFileBytes(g.gamePath("b.dat"), "damaged"));
    size_t before = g.clientRequests().size();

    std::vector<ManifestEntry> checked;
    RunOutcome outcome = run(CheckOnlyRun, &checked);
    EXPECT_EQ(RunDiffers, outcome.result);
    ASSERT_EQ(2u, checked.size());
    // The entries stand in published order: 0 is data/a.pak, still whole, and 1 is the damaged
    // b.dat.
    EXPECT_EQ(0, checked[0].needsUpdate);
    EXPECT_EQ(1, checked[1].needsUpdate);
    EXPECT_EQ(before, g.clientRequests().size()) << "a check-only run fetched a file";
    std::string bytes;
    ASSERT_TRUE(readFileBytes(g.gamePath("b.dat"), &bytes));
    EXPECT_EQ("damaged", bytes);
    EXPECT_EQ(cache, g.cacheText());

    // With the listed bytes back the same check reports no difference, even though the file was
    // written anew.
    ASSERT_TRUE(writeFileBytes(g.gamePath("b.dat"), files[1].bytes));
    EXPECT_EQ(RunUpToDate, run(CheckOnlyRun, &checked).result);
}
