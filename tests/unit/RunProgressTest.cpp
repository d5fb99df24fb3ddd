// A run tells its progress what happens and leaves the window's record to
// the window's own adapter.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "update/RunContext.h"
#include "update/UpdateWorker.h"
#include "GameServer.h"

namespace {

// Everything a run reported, as a front-end of its own would keep it.
struct Reports {
    // Held by noteStarted, noteFigures and noteStatus while they change the fields. The tests read
    // without it, once run() has returned.
    std::mutex lock;
    std::vector<std::wstring> started;
    std::vector<RunStatus> statuses;
    std::wstring lastText;
    std::wstring failurePath;
    int lastNumber = 0;
    uint64_t totalDone = 0;
    uint64_t totalTotal = 0;
    // The peak is kept beside totalDone, because a count that went too high and was then taken
    // back would not show in the last figure.
    uint64_t highestDone = 0;
    int finishedCalls = 0;
    // Starts as a result that neither test expects, so a run that never calls noteFinished cannot
    // pass for a finished one.
    RunResult finished = RunStopped;
};

void noteStarted(void* context, int, int, const wchar_t* path) {
    Reports* r = (Reports*)context;
    std::lock_guard<std::mutex> hold(r->lock);
    r->started.push_back(path);
}

void noteFigures(void* context, const ProgressFigures& figures, ProgressWake) {
    Reports* r = (Reports*)context;
    std::lock_guard<std::mutex> hold(r->lock);
    // Reports come in the order of the changes: what was counted last
    // arrives last.
    r->totalDone = figures.totalBytesDone;
    r->totalTotal = figures.totalBytesTotal;
    if (figures.totalBytesDone > r->highestDone) {
        r->highestDone = figures.totalBytesDone;
    }
}

void noteStatus(void* context, const StatusLine& line) {
    Reports* r = (Reports*)context;
    std::lock_guard<std::mutex> hold(r->lock);
    r->statuses.push_back(line.status);
    r->lastText = line.text;
    r->lastNumber = line.number;
    // The failure is null on lines that report none. The path is copied and later lines without a
    // failure leave it, so it names the last failure reported.
    if (line.failure) {
        r->failurePath = line.failure->path;
    }
}

void noteFinished(void* context, const RunOutcome& outcome) {
    Reports* r = (Reports*)context;
    r->finishedCalls++;
    r->finished = outcome.result;
}

struct RunProgressReports : ::testing::Test {
    // Every callback is the test's own and gets reports as its context, so nothing of the window's
    // adapter takes part in the run.
    RunOutcome run(RunKind kind) {
        RunProgress progress = {noteStarted, noteFigures, noteStatus, noteFinished, &reports};
        return g.runWith(&progress, {kind, nullptr});
    }
    GameServer g;
    Reports reports;
    std::vector<GameFile> files = {{"data/a.pak", patternBytes(300000, 1)},
                                   {"b.dat", patternBytes(5000, 2)},
                                   {"c.dat", patternBytes(70000, 3)}};
};

}  // namespace

TEST_F(RunProgressReports, EveryFileFigureAndStatusGoesToTheRunsProgressAlone) {
    g.publish(files, 4);
    {
        StateLockHold hold;
        // 11 and 12 are figures this run has no reason to produce, so a write to the window's
        // record would show. The block gives the state lock back before the run starts.
        launcher.totalBytesDone = 11;
        launcher.totalBytesTotal = 12;
        launcher.statusText[0] = 0;
    }
    EXPECT_EQ(RunUpdated, run(OrdinaryRun).result);

    EXPECT_EQ((std::vector<std::wstring>{L"data\\a.pak", L"b.dat", L"c.dat"}), reports.started);
    EXPECT_EQ(StatusConnecting, reports.statuses.front());
    EXPECT_EQ(StatusFinishedVersion, reports.statuses.back());
    // The number that came with the last status line, here the published version.
    EXPECT_EQ(4, reports.lastNumber);
    // 300000 + 5000 + 70000 bytes: all three files are new to the folder, so done and total both
    // end at the full sum.
    EXPECT_EQ(375000u, reports.totalDone);
    EXPECT_EQ(375000u, reports.totalTotal);
    EXPECT_EQ(375000u, reports.highestDone) << "more counted than the files hold";
    EXPECT_EQ(1, reports.finishedCalls);
    EXPECT_EQ(RunUpdated, reports.finished);
    // The window's record is the window's: a run with another progress
    // leaves its figures and its status line alone.
    StateLockHold hold;
    EXPECT_EQ(11u, launcher.totalBytesDone);
    EXPECT_EQ(12u, launcher.totalBytesTotal);
    EXPECT_STREQ(L"", launcher.statusText);
}

TEST_F(RunProgressReports, FailureEndsWithItsKindAndFile) {
    g.publish(files, 5);
    TestHttpResponse gone;
    gone.status = 404;
    // The manifest still lists b.dat, so the run learns that it is gone only when it asks for it.
    g.server.setResource(clientTarget("b.dat"), gone);
    RunOutcome outcome = run(OrdinaryRun);
    EXPECT_EQ(RunNotOnServer, outcome.result);
    EXPECT_EQ(StatusFailure, reports.statuses.back());
    EXPECT_EQ(L"b.dat", reports.failurePath);
    // The progress is told the same result that the caller gets back.
    EXPECT_EQ(RunNotOnServer, reports.finished);
}
