// launcher/config.txt and launcher/news.txt applied to the shared record.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/LauncherState.h"
#include "app/RemoteConfig.h"
#include "TestSupport.h"

namespace {

// Every configuration field by name, so that a case can say exactly what
// changed and catch a write to any other field.
std::map<std::string, std::wstring> configFields() {
    StateLockHold hold;
    std::map<std::string, std::wstring> fields;
    fields["title"] = launcher.gameTitle;
    fields["exe"] = launcher.gameExe;
    fields["args"] = launcher.gameArgs;
    fields["versionname"] = launcher.versionName;
    fields["connections"] = std::to_wstring(launcher.connections);
    for (int i = 0; i < LinkCount; i++) {
        fields["label" + std::to_string(i + 1)] = launcher.linkLabels[i];
        fields["url" + std::to_string(i + 1)] = launcher.linkUrls[i];
    }
    for (int i = 0; i < BannerSlots; i++) {
        fields["banner" + std::to_string(i + 1)] = launcher.bannerLinks[i];
    }
    return fields;
}

struct ConfigCase {
    const char* text;
    std::vector<std::pair<std::string, std::wstring>> changes;
};

const std::wstring url700 = L"https://example.com/" + std::wstring(680, L'x');

}  // namespace

TEST(RemoteConfig, LinesApplyByTheirExactKeys) {
    const ConfigCase cases[] = {
        {"title=Dusk of Orlen", {{"title", L"Dusk of Orlen"}}},
        {"title = Dusk", {}},
        {"Title=Dusk", {}},
        {"title=", {}},
        {"title=A\ntitle=B", {{"title", L"B"}}},
        {"title=A\ntitle=", {{"title", L"A"}}},
        {"title=D\xC3\xA4mmerung \xE2\x82\xAC", {{"title", L"D\u00e4mmerung \u20ac"}}},
        {"exe=dusk.exe", {{"exe", L"dusk.exe"}}},
        {"exe=bin\\dusk.exe", {}},
        {"exe=bin/dusk.exe", {}},
        {"exe=../dusk.exe", {}},
        {"exe=", {}},
        {"args=-windowed -fps=60", {{"args", L"-windowed -fps=60"}}},
        {"versionname=Autumn 1.2 ", {{"versionname", L"Autumn 1.2 "}}},
        {"no equals sign here\n=value\n\n\n", {}},
        // Line ends: LF, CR LF and CR alone.
        {"title=T\r\nexe=e.exe\rargs=a\n", {{"title", L"T"}, {"exe", L"e.exe"}, {"args", L"a"}}},
        // A byte-order mark becomes part of the first key.
        {"\xEF\xBB\xBFtitle=T\nexe=e.exe", {{"exe", L"e.exe"}}},
        // Links: number from the fifth character's digits on.
        {"link1=Site|https://a.example/", {{"label1", L"Site"}, {"url1", L"https://a.example/"}}},
        {"link02=Forum|http://f.example/", {{"label2", L"Forum"}, {"url2", L"http://f.example/"}}},
        {"link3x=Wiki|https://w/", {{"label3", L"Wiki"}, {"url3", L"https://w/"}}},
        {"link6=|https://six/", {{"url6", L"https://six/"}}},
        {"link4=A|https://x/?q=1|2", {{"label4", L"A"}, {"url4", L"https://x/?q=1|2"}}},
        {"link1=A twenty long label|https://l/",
         {{"label1", L"A twenty long l"}, {"url1", L"https://l/"}}},
        {"link0=A|https://x/\nlink7=A|https://x/\nlink9=A|https://x/\nlink10=A|https://x/", {}},
        {"link1=A|ftp://x/\nlink1=A https://x/\nlink1=A|HTTPS://x/\nlink1=A|https:/x", {}},
        {"linkA=A|https://x/\nlink=A|https://x/\nlink 1=A|https://x/", {}},
        {"link99999999999999999999=A|https://x/", {}},
        // Banner links: a standard decimal conversion from the eleventh
        // character on.
        {"bannerlink3=https://b3/", {{"banner3", L"https://b3/"}}},
        {"bannerlink 2=https://b2/", {{"banner2", L"https://b2/"}}},
        {"bannerlink05x=http://b5/", {{"banner5", L"http://b5/"}}},
        {"bannerlink+1=https://b1/", {{"banner1", L"https://b1/"}}},
        {"bannerlink=https://b/\nbannerlink0=https://b/\nbannerlink6=https://b/", {}},
        {"bannerlink-1=https://b/\nbannerlink1=www.b/\nbannerlink1=HTTP://b/", {}},
        {"bannerlink4=https://b4/|x", {{"banner4", L"https://b4/|x"}}},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.text);
        resetForTest();
        std::map<std::string, std::wstring> expected = configFields();
        for (const auto& change : c.changes) {
            expected[change.first] = change.second;
        }
        applyConfigText(c.text);
        EXPECT_EQ(expected, configFields());
    }
}

// Start Game runs only a program of the game folder itself: a plain name
// ending in ".exe", never a script that another program would run.
TEST(RemoteConfig, ExeMustBeAPlainExeName) {
    const std::string name255(255, 'g');
    const struct {
        std::string value;
        bool accepted;
    } cases[] = {
        {"dusk.exe", true},
        {"Dusk Game.EXE", true},
        {"dusk.ExE", true},
        {"a.exe", true},
        {"d\xC3\xA4mmerung.exe", true},
        {"archive.tar.exe", true},
        {name255 + ".exe", true},
        {name255 + "g.exe", false},  // 260 characters: gameExe would cut it
        {".exe", false},
        {"", false},
        {"dusk", false},
        {"dusk.bat", false},
        {"dusk.cmd", false},
        {"dusk.com", false},
        {"dusk.scr", false},
        {"dusk.exe.bat", false},
        {"dusk.exe ", false},
        {"dusk.exe.", false},
        {"dusk.exe\t", false},
        {"C:dusk.exe", false},
        {"dusk.exe:stream.exe", false},
        {"bin\\dusk.exe", false},
        {"bin/dusk.exe", false},
        {"..\\dusk.exe", false},
        {"\\\\host\\share\\dusk.exe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        resetForTest();
        std::string line = "exe=" + c.value;
        applyConfigText(line.c_str());
        StateLockHold hold;
        EXPECT_EQ(c.accepted ? widen(c.value) : std::wstring(L"duskgame.exe"),
                  std::wstring(launcher.gameExe));
    }
}

// "connections=" takes one digit from 1 to 8; any other value is ignored
// like every rejected line, and the count stays as it was.
TEST(RemoteConfig, ConnectionsTakeOneToEight) {
    const struct {
        const char* text;
        int connections;
    } cases[] = {
        {"", 4},
        {"title=Dusk", 4},
        {"connections=0", 4},
        {"connections=1", 1},
        {"connections=4", 4},
        {"connections=8", 8},
        {"connections=9", 4},
        {"connections=12", 4},
        {"connections=04", 4},
        {"connections=-2", 4},
        {"connections= 2", 4},
        {"connections=2 ", 4},
        {"connections=", 4},
        {"connections=four", 4},
        {"Connections=2", 4},
        {"connections=2\r\n", 2},
        {"connections=2\nconnections=9", 2},
        {"connections=2\nconnections=7", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        resetForTest();
        applyConfigText(c.text);
        EXPECT_EQ(std::to_wstring(c.connections), configFields()["connections"]);
    }
    // A later file without the key keeps the count.
    resetForTest();
    applyConfigText("connections=1\n");
    applyConfigText("title=Dusk\n");
    EXPECT_EQ(L"1", configFields()["connections"]);
}

// Longer values are cut to each field's capacity less its terminator.
TEST(RemoteConfig, LongValuesAreCutToTheirFields) {
    resetForTest();
    std::string text = "title=" + std::string(250, 't') + "\nexe=" + std::string(300, 'e') +
                       "\nargs=" + std::string(600, 'a') + "\nversionname=" +
                       std::string(200, 'v') + "\nlink2=L|" + narrow(url700) +
                       "\nbannerlink1=" + narrow(url700) + "\n";
    applyConfigText(text.c_str());
    std::map<std::string, std::wstring> fields = configFields();
    EXPECT_EQ(std::wstring(199, L't'), fields["title"]);
    // Not a plain ".exe" name, and too long to keep whole: the default stays.
    EXPECT_EQ(L"duskgame.exe", fields["exe"]);
    EXPECT_EQ(std::wstring(511, L'a'), fields["args"]);
    EXPECT_EQ(std::wstring(119, L'v'), fields["versionname"]);
    EXPECT_EQ(url700.substr(0, 599), fields["url2"]);
    EXPECT_EQ(url700.substr(0, 599), fields["banner1"]);
}

// A later run changes only what its file names; args and versionname take
// empty values, title keeps its last accepted one.
TEST(RemoteConfig, LaterRunsKeepWhatTheirFileDoesNotName) {
    resetForTest();
    applyConfigText("title=First\nargs=-x\nversionname=1.0\nlink1=A|https://a/\n");
    applyConfigText("args=\nversionname=\ntitle=\n");
    std::map<std::string, std::wstring> fields = configFields();
    EXPECT_EQ(L"First", fields["title"]);
    EXPECT_EQ(L"", fields["args"]);
    EXPECT_EQ(L"", fields["versionname"]);
    EXPECT_EQ(L"https://a/", fields["url1"]);
}

TEST(RemoteConfig, NewsIsTakenWholeAndReplaced) {
    resetForTest();
    applyNewsText("First\r\n\r\nS\xC3\xA9\x63ond line\n");
    {
        StateLockHold hold;
        ASSERT_NE(nullptr, launcher.newsText);
        EXPECT_STREQ(L"First\r\n\r\nS\u00e9cond line\n", launcher.newsText);
    }
    applyNewsText("");
    StateLockHold hold;
    ASSERT_NE(nullptr, launcher.newsText);
    EXPECT_STREQ(L"", launcher.newsText);
}

// The news panel measures the whole text on every paint: what is kept is
// the first 64 KiB, cut between characters.
TEST(RemoteConfig, NewsIsCutTo64KiBBetweenCharacters) {
    resetForTest();
    struct Case {
        std::string text;
        std::wstring kept;
    };
    std::string euros;  // 3 bytes each: 65,536 bytes end inside one
    std::wstring euroChars;
    for (int i = 0; i < 22000; i++) {
        euros += "\xE2\x82\xAC";
        euroChars += L'\u20ac';
    }
    const Case cases[] = {
        {std::string(65536, 'a'), std::wstring(65536, L'a')},
        {std::string(65537, 'a'), std::wstring(65536, L'a')},
        {std::string(64 * 1048576, 'n'), std::wstring(65536, L'n')},
        {euros, euroChars.substr(0, 21845)},
        {std::string(65535, 'a') + "\xC3\xA9", std::wstring(65535, L'a')},
        {"short \xC3\xA9", L"short \u00e9"},
    };
    for (const Case& c : cases) {
        applyNewsText(c.text.c_str());
        StateLockHold hold;
        ASSERT_NE(nullptr, launcher.newsText);
        EXPECT_TRUE(c.kept == launcher.newsText) << c.text.size() << " bytes gave "
                                                 << wcslen(launcher.newsText) << " characters";
    }
}
