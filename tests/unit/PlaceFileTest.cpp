// Moving a verified file into place, and making partial files and folders:
// a launcher that runs as administrator does not follow a link planted in
// the game folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "update/PlaceFile.h"
#include "update/UpdateWorker.h"
#include "GameServer.h"
#include "TestSupport.h"

namespace {

// A game folder whose "link" leads out of it.
struct Planted {
    TempFolder game;
    TempFolder elsewhere;
    bool made = false;
    Planted() {
        CreateDirectoryW(game.file(L"data").c_str(), nullptr);
        made = makeFolderLink(game.file(L"link"), elsewhere.path);
    }
};

}  // namespace

TEST(PlaceFile, ElevatedMoveRefusesLinksInTheGameFolder) {
    struct Case {
        bool elevated;
        const wchar_t* from;
        const wchar_t* to;
        bool moved;
    } cases[] = {
        {true, L"data\\a.pak.tarndl", L"data\\a.pak", true},
        {true, L"data\\a.pak.tarndl", L"link\\a.pak", false},
        {false, L"data\\a.pak.tarndl", L"link\\a.pak", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elevated << " " << c.to);
        Planted planted;
        if (!planted.made) {
            GTEST_SKIP() << "symbolic links cannot be made here";
        }
        std::wstring from = planted.game.file(c.from);
        std::wstring to = planted.game.file(c.to);
        ASSERT_TRUE(writeFileBytes(from, "new bytes"));
        DWORD error =
            moveIntoPlace(from.c_str(), to.c_str(), planted.game.path.c_str(), c.elevated);

        EXPECT_EQ(c.moved ? (DWORD)ERROR_SUCCESS : (DWORD)ERROR_CANT_RESOLVE_FILENAME, error);
        EXPECT_EQ(c.moved, fileExists(to));
        EXPECT_EQ(!c.moved, fileExists(from));
        EXPECT_EQ(c.moved && c.to[0] == L'l', fileExists(planted.elsewhere.file(L"a.pak")));
    }
}

// A whole run as administrator makes no folder and no partial file through
// a link in the game folder; without elevation the link is followed as any
// folder would be.
TEST(UpdateRunElevated, CreatesNothingThroughLinksInTheGameFolder) {
    struct Case {
        bool elevated;
        const char* path;      // as the manifest lists it
        const wchar_t* there;  // what would show in the linked folder
        RunResult result;
    } cases[] = {
        {true, "link/a.pak", L"a.pak.tarndl", RunCannotWrite},
        {true, "link/sub/a.pak", L"sub", RunCannotWrite},
        {true, "data/a.pak", nullptr, RunUpdated},
        {false, "link/a.pak", L"a.pak", RunUpdated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elevated << " " << c.path);
        GameServer g;
        TempFolder elsewhere;
        if (!makeFolderLink(g.gamePath("link"), elsewhere.path)) {
            GTEST_SKIP() << "symbolic links cannot be made here";
        }
        g.publish({{c.path, "game bytes"}}, 2);
        RunContext run = g.context();
        run.elevated = c.elevated;
        run.progress = windowProgressWithoutPictures();
        RunOutcome outcome = runUpdate(run, {OrdinaryRun, nullptr});
        g.server.waitIdle();

        EXPECT_EQ(c.result, outcome.result);
        if (c.result == RunCannotWrite) {
            EXPECT_NE(std::wstring::npos, outcome.path.find(L"link")) << outcome.path;
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES,
                      GetFileAttributesW(elsewhere.file(L"a.pak.tarndl").c_str()));
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(elsewhere.file(L"sub").c_str()));
        } else {
            EXPECT_TRUE(fileExists(g.gamePath(c.path)));
        }
        if (c.there && c.result == RunUpdated) {
            EXPECT_TRUE(fileExists(elsewhere.file(c.there)));
        }
    }
}
