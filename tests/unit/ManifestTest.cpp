// manifest.txt: file lines, version lines and the paths that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManifestPathCases.h"
#include "TestSupport.h"
#include "app/LauncherState.h"
#include "protocol/PathLimits.h"
#include "update/DownloadPath.h"
#include "update/WholeFileSource.h"
#include "update/Manifest.h"

namespace {

const std::string D = "0123456789abcdef0123456789ABCDEF";  // 32 digest characters

struct Entry {
    std::string md5;
    uint64_t size;
    std::wstring path;
};

std::vector<Entry> parse(const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back(0);
    std::vector<Entry> entries;
    bool hasVersionLine = false;
    long version = 0;
    for (const ManifestEntry& e :
         parseManifest(copy.data(), {launcher.gameDir, launcher.baseUrl, launcher.selfName},
                       &hasVersionLine, &version)) {
        EXPECT_EQ(0, e.needsUpdate);
        entries.push_back({e.md5, e.size, e.path});
    }
    // Kept where the window keeps it, for the cases about version lines.
    if (hasVersionLine) {
        storeManifestVersion(version);
    }
    return entries;
}

struct ManifestTest : ::testing::Test {
    void SetUp() override {
        resetForTest();
        wcscpy(launcher.gameDir, L"C:\\Games\\Dusk");
        wcscpy(launcher.baseUrl, L"http://h/");
    }
};

}  // namespace

TEST_F(ManifestTest, FileLinesGiveEntriesInFileOrder) {
    struct Case {
        std::string text;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        {D + "\t1024\tdata/pak/a.pak", {{D, 1024, L"data\\pak\\a.pak"}}},
        {D + "\t1024\tdata/pak/a.pak\n" + D + "\t7\tb\\c.dat\n",
         {{D, 1024, L"data\\pak\\a.pak"}, {D, 7, L"b\\c.dat"}}},
        // Digest of 31 or 33 characters, fewer than two tabs.
        {D.substr(1) + "\t1\ta.dat\n" + D + "x\t1\ta.dat\n" + D + "\t1 a.dat\n" + D, {}},
        // CR LF and empty lines.
        {"\r\n" + D + "\t5\ta.dat\r\n\n\n" + D + "\t6\tb.dat\r", {{D, 5, L"a.dat"}, {D, 6, L"b.dat"}}},
        // Everything after the second tab is the path; a tab in it is a
        // control character, which no file name may hold.
        {D + "\t5\ta\tb.dat", {}},
        // Size: standard conversion; letters read as 0.
        {D + "\tabc\ta.dat", {{D, 0, L"a.dat"}}},
        {D + "\t 12x\ta.dat", {{D, 12, L"a.dat"}}},
        {D + "\t+5\ta.dat", {{D, 5, L"a.dat"}}},
        {D + "\t18446744073709551615\ta.dat", {{D, 18446744073709551615ull, L"a.dat"}}},
        // Digest characters are not checked.
        {std::string(32, 'z') + "\t1\ta.dat", {{std::string(32, 'z'), 1, L"a.dat"}}},
        // UTF-8 paths.
        {D + "\t1\tSav\xC3\xA9 Games/\xE2\x82\xAC.txt", {{D, 1, L"Sav\u00e9 Games\\\u20ac.txt"}}},
        // A byte-order mark shifts the first tab.
        {"\xEF\xBB\xBF" + D + "\t1\ta.dat", {}},
        // Duplicates stay.
        {D + "\t1\ta.dat\n" + D + "\t2\ta.dat", {{D, 1, L"a.dat"}, {D, 2, L"a.dat"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<Entry> got = parse(c.text);
        ASSERT_EQ(c.entries.size(), got.size());
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(c.entries[i].md5, got[i].md5);
            EXPECT_EQ(c.entries[i].size, got[i].size);
            EXPECT_EQ(c.entries[i].path, got[i].path);
        }
    }
}

TEST_F(ManifestTest, JudgesTheSharedPathTableAsThePublisherDoes) {
    wcscpy(launcher.selfName, L"Velmora.exe");
    for (const ManifestPathCase& c : manifestPathCases()) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.problem ? 0u : 1u, parse(D + "\t1\t" + c.path + "\n").size());
    }
}

// The backup rule follows the launcher's own name; "\" separates as "/".
TEST_F(ManifestTest, BackupOfTheLaunchersOwnNameIsRefused) {
    wcscpy(launcher.selfName, L"Dusk Launcher.exe");
    EXPECT_TRUE(parse(D + "\t1\tdusk launcher.EXE.old").empty());
    EXPECT_EQ(1u, parse(D + "\t1\tVelmora.exe.old").size());
    EXPECT_EQ(1u, parse(D + "\t1\tsub\\dusk launcher.exe.old").size());
    EXPECT_TRUE(parse(D + "\t1\tsub\\x.tarndl").empty());
    EXPECT_TRUE(parse(D + "\t1\tsub\\\\x.dat").empty());
}

TEST_F(ManifestTest, UnsafePathsAreRefused) {
    const char* refused[] = {
        "../x.dat", "a..b.dat", "sub/../x.dat", "sub/x..", "/x.dat", "\\x.dat",
        "//server/share/x.dat", "C:/x.dat", "x.dat:s", "c:x.dat", "sub/.",
        // Invalid UTF-8 would turn into replacement characters.
        "bad\xC3(.dat", "bad\xFF.dat", "\xED\xA0\x80.dat",
    };
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(parse(D + "\t1\t" + path + "\n").empty());
    }
    const char* accepted[] = {"x.dat", ".hidden", "a.b.c", "~tilde/x", "sub/./x.dat"};
    for (const char* path : accepted) {
        SCOPED_TRACE(path);
        EXPECT_EQ(1u, parse(D + "\t1\t" + path + "\n").size());
    }
}

// The path limits: a manifest path of maxManifestPathChars characters, and
// "<gameDir>\<path>.tarndl" of maxFullPathChars, whatever the game folder.
TEST_F(ManifestTest, PathsOverTheLengthLimitsAreRefused) {
    struct Case {
        size_t folderChars;  // of gameDir, "C:\" and "g" after it
        size_t pathChars;    // "a/" pieces, then "p"
        bool accepted;
    };
    const size_t deepest = maxFullPathChars - 1 - maxManifestPathChars - 7;
    const Case cases[] = {
        {13, 300, true},
        {200, 300, true},
        {13, maxManifestPathChars, true},
        {13, maxManifestPathChars + 1, false},
        {deepest, maxManifestPathChars, true},
        {deepest + 1, maxManifestPathChars, false},
        {deepest + 1, maxManifestPathChars - 1, true},
        {maxFullPathChars, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.folderChars << " " << c.pathChars);
        std::wstring dir = L"C:\\" + std::wstring(c.folderChars - 3, L'g');
        wcscpy(launcher.gameDir, dir.c_str());
        std::string path;
        while (path.size() + 2 < c.pathChars) {
            path += "a/";
        }
        path += std::string(c.pathChars - path.size(), 'p');
        EXPECT_EQ(c.accepted ? 1u : 0u, parse(D + "\t1\t" + path).size());
    }
}

// A path that would be cut in the download URL would name another file:
// refused whole.
TEST_F(ManifestTest, PathsThatWouldBeCutAreRefused) {

    // URL path: "/" (1) + "client/" (7) + the encoded path within the
    // transfer's 2047. Each euro sign is three escapes of three characters.
    auto euros = [](int count) {
        std::string text;
        for (int i = 0; i < count; i++) {
            text += "\xE2\x82\xAC";
        }
        return text;
    };
    EXPECT_EQ(1u, parse(D + "\t1\t" + euros(226) + "12345").size());  // 2047
    EXPECT_TRUE(parse(D + "\t1\t" + euros(226) + "123456").empty());  // 2048
    wcscpy(launcher.baseUrl, L"http://h/x/");
    EXPECT_TRUE(parse(D + "\t1\t" + euros(226) + "12345").empty());
    EXPECT_EQ(1u, parse(D + "\t1\t" + euros(226) + "123").size());

    // Whole URL within its 2400 characters: a long user name before the
    // host takes room from the path.
    wcscpy(launcher.baseUrl, (L"http://" + std::wstring(600, L'u') + L"@h/").c_str());
    EXPECT_EQ(1u, parse(D + "\t1\t" + euros(198)).size());  // 610 + 7 + 1782 = 2399
    EXPECT_TRUE(parse(D + "\t1\t" + euros(198) + "1").empty());
}

TEST_F(ManifestTest, VersionLinesSetTheManifestVersion) {
    struct Case {
        std::string text;
        LONG version;
        size_t entries;
    };
    const Case cases[] = {
        {"version\t42\n", 42, 0},
        {"version\t42\r\n" + D + "\t1\ta.dat\r\n", 42, 1},
        {"version 43\n", 5, 0},
        {"version\t7\nversion\t8\n", 8, 0},
        {"version\t-3", -3, 0},
        {"version\t 9x", 9, 0},
        {"version\tabc", 0, 0},
        {"Version\t11", 5, 0},
        {"\xEF\xBB\xBFversion\t12\n", 5, 0},
        {"", 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        storeManifestVersion(5);
        EXPECT_EQ(c.entries, parse(c.text).size());
        EXPECT_EQ(c.version, loadManifestVersion());
    }
}

TEST(DownloadPath, EncodesUtf8BytesAndSeparators) {
    struct Case {
        std::wstring path;
        const char* encoded;
    };
    const Case cases[] = {
        {L"data\\pak\\a.pak", "data/pak/a.pak"},
        {L"Sav\u00e9 Games\\\u20ac.txt", "Sav%C3%A9%20Games/%E2%82%AC.txt"},
        {L"a-b_c.d~e", "a-b_c.d~e"},
        {L"x+y&z=%#?;'()[]!", "x%2By%26z%3D%25%23%3F%3B%27%28%29%5B%5D%21"},
        {L"tab\there", "tab%09here"},
        {L"\U0001F600", "%F0%9F%98%80"},
    };
    for (const Case& c : cases) {
        char encoded[6000];
        ASSERT_TRUE(encodeDownloadPath(c.path, encoded, sizeof(encoded)));
        EXPECT_STREQ(c.encoded, encoded);
    }
}

// The UTF-8 form must fit 1999 bytes, and the encoded text stays within
// capacity - 5 before each byte.
TEST(DownloadPath, RefusesWhatWouldNotFitWhole) {
    char encoded[6000];
    EXPECT_TRUE(encodeDownloadPath(std::wstring(1999, L'a'), encoded, sizeof(encoded)));
    EXPECT_EQ(1999u, strlen(encoded));
    EXPECT_FALSE(encodeDownloadPath(std::wstring(2000, L'a'), encoded, sizeof(encoded)));
    EXPECT_FALSE(encodeDownloadPath(std::wstring(1000, L'\u00e9'), encoded, sizeof(encoded)));
    char small[16];
    EXPECT_TRUE(encodeDownloadPath(L"abcdefghijkl", small, sizeof(small)));
    EXPECT_FALSE(encodeDownloadPath(L"abcdefghijklm", small, sizeof(small)));
    EXPECT_TRUE(encodeDownloadPath(L"abcdefghijk ", small, sizeof(small)));
    EXPECT_STREQ("abcdefghijk%20", small);
}

// The objects line changes nothing a launcher reads from the other lines,
// wherever it stands, and marks every entry, as only its exact form does.
TEST_F(ManifestTest, ObjectsLineMarksEveryEntryAndChangesNothingElse) {
    const std::string files = D + "\t1024\tdata/a.pak\n" + D + "\t7\tb.dat\n";
    struct Case {
        std::string text;
        bool inObjects;
    };
    const Case cases[] = {
        {"version\t9\n" + files, false},
        {"version\t9\nobjects\t1\n" + files, true},
        {"version\t9\r\nobjects\t1\r\n" + files, true},
        {"version\t9\n" + files + "objects\t1", true},
        {"version\t9\nobjects\t2\n" + files, false},
        {"version\t9\nobjects 1\n" + files, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<char> copy(c.text.begin(), c.text.end());
        copy.push_back(0);
        bool hasVersionLine = false;
        long version = 0;
        std::vector<ManifestEntry> entries =
            parseManifest(copy.data(), {launcher.gameDir, launcher.baseUrl, launcher.selfName},
                          &hasVersionLine, &version);
        EXPECT_TRUE(hasVersionLine);
        EXPECT_EQ(9, version);
        ASSERT_EQ(2u, entries.size());
        EXPECT_EQ(std::wstring(L"data\\a.pak"), entries[0].path);
        EXPECT_EQ(7u, entries[1].size);
        for (const ManifestEntry& entry : entries) {
            EXPECT_EQ(c.inObjects, entry.inObjects);
        }
    }
}

// The zstd-chunks line marks every entry, wherever it stands and with or
// without the objects line, as only its exact form does.
TEST_F(ManifestTest, ZstdChunksLineMarksEveryEntryAndChangesNothingElse) {
    const std::string files = D + "\t1024\tdata/a.pak\n" + D + "\t7\tb.dat\n";
    struct Case {
        std::string text;
        bool zstdChunks;
        bool inObjects;
    };
    const Case cases[] = {
        {"version\t9\n" + files, false, false},
        {"version\t9\nzstd-chunks\t1\n" + files, true, false},
        {"version\t9\r\nobjects\t1\r\nzstd-chunks\t1\r\n" + files, true, true},
        {"version\t9\n" + files + "zstd-chunks\t1", true, false},
        {"version\t9\nzstd-chunks\t2\n" + files, false, false},
        {"version\t9\nzstd-chunks 1\n" + files, false, false},
        {"version\t9\nzstd-chunks\t1 \n" + files, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<char> copy(c.text.begin(), c.text.end());
        copy.push_back(0);
        std::vector<ManifestEntry> entries =
            parseManifest(copy.data(), {launcher.gameDir, launcher.baseUrl, launcher.selfName});
        ASSERT_EQ(2u, entries.size());
        EXPECT_EQ(std::wstring(L"data\\a.pak"), entries[0].path);
        EXPECT_EQ(7u, entries[1].size);
        for (const ManifestEntry& entry : entries) {
            EXPECT_EQ(c.zstdChunks, entry.zstdChunks);
            EXPECT_EQ(c.inObjects, entry.inObjects);
        }
    }
}

TEST(DownloadPath, WholeFilesComeFromTheirObjectWhenTheManifestHasThem) {
    ManifestEntry entry = {};
    memcpy(entry.md5, "0123456789ABCDEF0123456789abcdef", 33);
    entry.size = 4194304;
    entry.path = L"Sav\u00e9\\a b.pak";
    wchar_t url[3000];
    wholeFileUrl(L"http://cdn.example/game/", entry, url, 3000);
    EXPECT_EQ(std::wstring(L"http://cdn.example/game/client/Sav%C3%A9/a%20b.pak"), url);
    entry.inObjects = true;
    wholeFileUrl(L"http://cdn.example/game/", entry, url, 3000);
    EXPECT_EQ(std::wstring(L"http://cdn.example/game/objects/01/"
                           L"0123456789abcdef0123456789abcdef-4194304"),
              url);
}

// A zstd line gives its file's compressed size only beside the objects
// line and only for a file line of exactly its path; the first one for a
// path counts, like the sha256 lines.
TEST_F(ManifestTest, ZstdLinesGiveTheCompressedSizeOfTheirFile) {
    const std::string files = D + "\t1024\tdata/a.pak\n" + D + "\t7\tb.dat\n" + D + "\t0\tempty\n";
    struct Case {
        const char* what;
        std::string text;
        uint64_t a, b, empty;
    };
    const Case cases[] = {
        {"both", "objects\t1\n" + files + "zstd\t500\tdata/a.pak\nzstd\t6\tb.dat\n", 500, 6, 0},
        {"before its file line", "zstd\t500\tdata/a.pak\nobjects\t1\n" + files, 500, 0, 0},
        {"without objects", files + "zstd\t500\tdata/a.pak\n", 0, 0, 0},
        {"no such path", "objects\t1\n" + files + "zstd\t500\tdata/A.pak\nzstd\t9\tc.dat\n", 0, 0,
         0},
        {"backslash path", "objects\t1\n" + files + "zstd\t500\tdata\\a.pak\n", 0, 0, 0},
        {"first of two", "objects\t1\n" + files + "zstd\t500\tb.dat\nzstd\t3\tb.dat\n", 0, 500, 0},
        {"not plain", "objects\t1\n" + files + "zstd\t5x\tb.dat\nzstd\t-5\tdata/a.pak\n", 0, 0, 0},
        {"zero", "objects\t1\n" + files + "zstd\t0\tb.dat\n", 0, 0, 0},
        {"empty file", "objects\t1\n" + files + "zstd\t30\tempty\n", 0, 0, 0},
        {"CRLF", "objects\t1\r\n" + files + "zstd\t500\tdata/a.pak\r\n", 500, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> copy(c.text.begin(), c.text.end());
        copy.push_back(0);
        std::vector<ManifestEntry> entries =
            parseManifest(copy.data(), {launcher.gameDir, launcher.baseUrl, launcher.selfName});
        ASSERT_EQ(3u, entries.size());
        EXPECT_EQ(c.a, entries[0].zstdSize);
        EXPECT_EQ(c.b, entries[1].zstdSize);
        EXPECT_EQ(c.empty, entries[2].zstdSize);
        EXPECT_EQ(1024u, entries[0].size);
    }
}
