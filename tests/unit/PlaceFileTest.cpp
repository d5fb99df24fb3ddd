// Moving a verified file into place: a launcher that runs as administrator
// does not follow a link planted in the game folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "update/PlaceFile.h"
#include "TestSupport.h"

namespace {

// A link to a folder: under Wine a Unix symbolic link, which Wine shows as a
// reparse point and cannot make itself; elsewhere a Windows one.
bool makeFolderLink(const std::wstring& link, const std::wstring& target) {
    typedef char*(CDECL * UnixName)(const wchar_t*);
    UnixName unixName = (UnixName)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"),
                                                 "wine_get_unix_file_name");
    if (!unixName) {
        return CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                   SYMBOLIC_LINK_FLAG_DIRECTORY |
                                       SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
    }
    char* unixTarget = unixName(target.c_str());
    size_t slash = link.rfind(L'\\');
    char* unixFolder = unixName(link.substr(0, slash).c_str());
    if (!unixTarget || !unixFolder) {
        return false;
    }
    std::wstring command = L"/bin/ln -s " + widen(unixTarget) + L" " + widen(unixFolder) + L"/" +
                           link.substr(slash + 1);
    HeapFree(GetProcessHeap(), 0, unixTarget);
    HeapFree(GetProcessHeap(), 0, unixFolder);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(L"Z:\\bin\\ln", &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 250; i++) {
        DWORD attributes = GetFileAttributesW(link.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        }
        Sleep(20);
    }
    return false;
}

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
