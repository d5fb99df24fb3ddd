// The console front-end's pure parts: its command line, the exit code of
// each way a run ends, its progress lines and how a marked file differs.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "console/ConsoleArgs.h"
#include "console/ExitCodes.h"
#include "console/FileDifference.h"
#include "console/ProgressLine.h"
#include "TestSupport.h"

namespace {

// The table rows hold only what a user would type. The program's name goes in front here because
// the parser takes the argc and argv of a process, and the empty row shows that this first entry
// is not judged as an argument. The vector comes by value, so the insertion leaves the caller's
// row, and its size in the trace, as they were.
ConsoleArgs parse(std::vector<const wchar_t*> args) {
    args.insert(args.begin(), L"velmora-update.exe");
    return parseConsoleArgs((int)args.size(), args.data());
}

}  // namespace

TEST(ConsoleArgs, AcceptedCommandLines) {
    struct Case {
        std::vector<const wchar_t*> args;
        ArgsVerdict verdict;
        const wchar_t* folder;
        bool repair;
        bool verifyOnly;
    };
    const Case cases[] = {
        {{}, ArgsRun, L"", false, false},
        {{L"--folder", L"C:\\Games\\Orlen"}, ArgsRun, L"C:\\Games\\Orlen", false, false},
        {{L"--repair"}, ArgsRun, L"", true, false},
        {{L"--verify-only", L"--folder", L"D:\\G"}, ArgsRun, L"D:\\G", false, true},
        // A folder may look like an option; it is taken as the folder.
        {{L"--folder", L"--repair"}, ArgsRun, L"--repair", false, false},
        {{L"--help"}, ArgsHelp, L"", false, false},
        {{L"--repair", L"-h"}, ArgsHelp, L"", false, false},
        {{L"/?"}, ArgsHelp, L"", false, false},
    };
    for (const Case& c : cases) {
        ConsoleArgs args = parse(c.args);
        SCOPED_TRACE(testing::Message() << "case with " << c.args.size() << " arguments, folder "
                                        << narrow(c.folder));
        EXPECT_EQ(c.verdict, args.verdict);
        // Folder and flags are compared only for a run. The help rows leave them at filler values:
        // the one with --repair before -h lists repair as false, which says nothing about what the
        // parser stores on the way.
        if (c.verdict == ArgsRun) {
            EXPECT_EQ(c.folder, args.folder);
            EXPECT_EQ(c.repair, args.repair);
            EXPECT_EQ(c.verifyOnly, args.verifyOnly);
        }
    }
}

TEST(ConsoleArgs, RefusedCommandLinesSayWhy) {
    struct Case {
        std::vector<const wchar_t*> args;
        const wchar_t* problem;
    };
    // The last three rows fix how strict the matching is: upper and lower case differ, a bare path
    // is not taken as the folder, and the "=" form is refused. An empty folder gets the same
    // message as none.
    const Case cases[] = {
        {{L"--folder"}, L"--folder needs a folder"},
        {{L"--folder", L""}, L"--folder needs a folder"},
        {{L"--folder", L"a", L"--folder", L"b"}, L"--folder is given twice"},
        {{L"--repair", L"--repair"}, L"--repair is given twice"},
        {{L"--verify-only", L"--verify-only"}, L"--verify-only is given twice"},
        {{L"--repair", L"--verify-only"}, L"--repair and --verify-only exclude each other"},
        {{L"--Repair"}, L"unknown argument: --Repair"},
        {{L"C:\\Games"}, L"unknown argument: C:\\Games"},
        {{L"--folder=C:\\Games"}, L"unknown argument: --folder=C:\\Games"},
    };
    for (const Case& c : cases) {
        ConsoleArgs args = parse(c.args);
        EXPECT_EQ(ArgsBad, args.verdict) << narrow(c.problem);
        EXPECT_EQ(std::wstring(c.problem), args.problem);
    }
}

TEST(ConsoleExitCode, EachOutcomeHasItsCode) {
    struct Case {
        RunResult result;
        int code;
    };
    // Codes are written as plain numbers, so renumbering the enum fails here instead of silently
    // changing what a calling script sees. Several outcomes share a code on purpose of the table,
    // such as 3 for both RunUnreachable and RunConnectionLost.
    const Case cases[] = {
        {RunUpToDate, 0},       {RunUpdated, 0},       {RunRestarting, 0},
        {RunUnreachable, 3},    {RunConnectionLost, 3}, {RunUnverified, 4},
        {RunOlderUpdate, 4},    {RunDamaged, 5},       {RunDiskSpace, 6},
        {RunNeedsRights, 7},    {RunCannotWrite, 8},   {RunCannotReplace, 8},
        {RunNotOnServer, 9},    {RunServerError, 9},   {RunStopped, 10},
        {RunDiffers, 11},       {RunProxySignIn, 13},
        {RunExpired, 14},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, (int)exitCodeFor(c.result)) << "outcome " << c.result;
    }
    // The codes the program returns before any run stay apart from these.
    EXPECT_EQ(1, ExitBadFolder);
    EXPECT_EQ(2, ExitUsage);
    EXPECT_EQ(12, ExitFolderBusy);
}

TEST(ConsoleExitCode, EveryCodeSaysSomethingOfItsOwn) {
    std::set<std::wstring> meanings;
    // The loop relies on the codes running from 0 without gaps up to ExitCodeCount; a new code
    // without a text, or with a copied one, fails here.
    for (int code = 0; code < ExitCodeCount; code++) {
        std::wstring meaning = exitCodeMeaning((ExitCode)code);
        EXPECT_FALSE(meaning.empty()) << "code " << code;
        EXPECT_TRUE(meanings.insert(meaning).second) << "code " << code << " says what another does";
    }
    // One past the last code must give an empty string and not null, since a std::wstring cannot
    // be built from null.
    EXPECT_EQ(L"", std::wstring(exitCodeMeaning((ExitCode)ExitCodeCount)));
}

TEST(ConsoleProgress, LinesShowShareBytesAndSpeed) {
    struct Case {
        uint64_t done;
        uint64_t total;
        uint64_t rate;
        const wchar_t* line;
    };
    // The share is rounded down: 1048576 of 3145728 is 33.3 and shows as 33, padded to three
    // places. Sizes are rounded to the nearest, so one byte short of the end reads 3.00 MB of 3.00
    // MB beside 99%. A rate of 0 leaves the speed out, a share above 100 is capped, and a total of
    // 0 counts as complete.
    const Case cases[] = {
        {0, 3145728, 0, L"  0%  0.00 KB of 3.00 MB"},
        {1048576, 3145728, 524288, L" 33%  1.00 MB of 3.00 MB  512.00 KB/s"},
        // Never 100% before the last byte.
        {3145727, 3145728, 0, L" 99%  3.00 MB of 3.00 MB"},
        {3145728, 3145728, 1048576, L"100%  3.00 MB of 3.00 MB  1.00 MB/s"},
        // More than the total, as a file counted anew after a failed chunked build.
        {4000, 3000, 0, L"100%  3.91 KB of 2.93 KB"},
        {0, 0, 0, L"100%  0.00 KB of 0.00 KB"},
        {5368709120ull, 10737418240ull, 104857600, L" 50%  5.00 GB of 10.00 GB  100.00 MB/s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::wstring(c.line), progressLine(c.done, c.total, c.rate));
    }
}

TEST(ConsoleProgress, FileLinesNumberTheFiles) {
    EXPECT_EQ(L"[1/3] data\\maps\\a.pak", fileStartedLine(1, 3, L"data\\maps\\a.pak"));
    // Each hex escape ends by itself because neither "t" nor "." is a hex digit; a following
    // letter from a to f would be swallowed into it.
    EXPECT_EQ(L"[12/120] \x00e9t\x00e9.txt", fileStartedLine(12, 120, L"\x00e9t\x00e9.txt"));
}

TEST(ConsoleVerify, MarkedFilesAreMissingOfAnotherSizeOrDigest) {
    resetForTest();
    TempFolder game;
    // fileDifference is handed only the manifest entry, so the folder it looks in has to be set in
    // the shared launcher state first.
    wcscpy(launcher.gameDir, game.path.c_str());
    ASSERT_TRUE(writeFileBytes(game.file(L"short.dat"), "abc"));
    ASSERT_TRUE(writeFileBytes(game.file(L"same.dat"), "abcd"));
    CreateDirectoryW(game.file(L"folder.dat").c_str(), nullptr);
    struct Case {
        const wchar_t* path;
        int needsUpdate;
        FileDifference difference;
        const wchar_t* word;
    };
    // The mark decides before the disk does: short.dat has the wrong size in both of its rows, yet
    // unmarked it counts as matching. A folder standing where the file belongs counts as missing.
    const Case cases[] = {
        {L"short.dat", 0, FileMatches, L""},
        {L"gone.dat", 1, FileMissing, L"missing"},
        {L"folder.dat", 1, FileMissing, L"missing"},
        {L"short.dat", 1, FileWrongSize, L"wrong size"},
        {L"same.dat", 1, FileWrongDigest, L"wrong digest"},
    };
    for (const Case& c : cases) {
        // Every entry lists 4 bytes. The 3 bytes of "abc" therefore differ in size, while "abcd"
        // has the right size and leaves only the digest as the reason for its mark.
        ManifestEntry entry = {"0123456789abcdef0123456789abcdef", 4, c.path, c.needsUpdate};
        FileDifference difference = fileDifference(entry);
        EXPECT_EQ(c.difference, difference) << narrow(c.path);
        EXPECT_EQ(std::wstring(c.word), fileDifferenceWord(difference));
    }
}
