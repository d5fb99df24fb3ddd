// The cap's two settings: launcher.ini's MaxDownloadRate= and config.txt's
// maxrate=, and which of them a run takes.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "app/Startup.h"
#include "update/RateCap.h"

// Only digits are accepted: no sign, space, unit or fraction. Values above maxRateKBps, 4194304,
// become that cap, even with 26 digits, where a plain 64-bit sum would wrap round to some
// arbitrary rate.
TEST(RateCap, ValuesAreDecimalKilobytesAndHugeOnesTheHighestCap) {
    struct Case {
        const wchar_t* value;
        bool valid;
        uint32_t kbps;
    } cases[] = {
        {L"0", true, 0},
        {L"2000", true, 2000},
        {L"007", true, 7},
        {L"4194304", true, maxRateKBps},
        {L"4194305", true, maxRateKBps},
        {L"99999999999999999999999999", true, maxRateKBps},
        {L"", false, 0},
        {L"abc", false, 0},
        {L"12kb", false, 0},
        {L"-5", false, 0},
        {L"+5", false, 0},
        {L"1 000", false, 0},
        {L"1.5", false, 0},
        {L"0x10", false, 0},
    };
    for (const Case& c : cases) {
        // A marker that must still be there after a refused value: on failure the parser leaves
        // the output alone, so a caller keeps what it had.
        uint32_t kbps = 12345;
        EXPECT_EQ(c.valid, parseRateKBps(c.value, &kbps)) << c.value;
        EXPECT_EQ(c.valid ? c.kbps : 12345u, kbps) << c.value;
    }
}

// The key must start the line and match exactly, in lower case with no space before the equals
// sign. An invalid later line does not cancel an earlier valid one, but a valid 0 does. A number
// of 20 digits becomes the highest cap, while one of 39 digits counts as invalid.
TEST(RateCap, ConfigTakesItsLastValidMaxrateLine) {
    struct Case {
        const char* text;
        uint32_t kbps;
    } cases[] = {
        {"", 0},
        {"connections=4\n", 0},
        {"maxrate=500\n", 500},
        {"maxrate=500", 500},
        {"title=A\r\nmaxrate=500\r\nconnections=2\r\n", 500},
        {"maxrate=500\nmaxrate=0\n", 0},
        {"maxrate=500\nmaxrate=fast\nmaxrate=\n", 500},
        {"maxrate=99999999999999999999\n", maxRateKBps},
        {"maxrate=999999999999999999999999999999999999999\n", 0},
        {" maxrate=500\nMaxRate=600\nmaxrate =700\n", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.kbps, configMaxRate(c.text)) << c.text;
    }
}

// A player value of -1 means not set and lets the publisher's through; 0 is a choice of its own
// and lifts the publisher's 500. The result is in bytes: 100 * 1024 = 102400. The highest cap
// gives 2^32, one more than 32 bits can hold, so the product has to be 64 bits wide.
TEST(RateCap, ThePlayersValueWinsAndZeroMeansNone) {
    struct Case {
        long player;
        uint32_t publisher;
        uint64_t bytesPerSecond;
    } cases[] = {
        {-1, 0, 0},          {-1, 500, 500 * 1024}, {0, 500, 0},
        {100, 500, 102400},  {100, 0, 102400},      {(long)maxRateKBps, 0, 4294967296ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bytesPerSecond, runRateCap(c.player, c.publisher))
            << c.player << " " << c.publisher;
    }
}

// -1 stands for a missing, empty or invalid value, which keeps it apart from 0, the player's wish
// for no cap.
TEST(RateCap, LauncherIniGivesMaxDownloadRateOfItsLauncherSection) {
    struct Case {
        const char* ini;
        long kbps;
    } cases[] = {
        {"[Launcher]\r\nUrl=http://a/\r\nMaxDownloadRate=300\r\n", 300},
        {"[Launcher]\r\nMaxDownloadRate = 300 \r\n", 300},
        {"[Launcher]\r\nMaxDownloadRate=0\r\n", 0},
        {"[Launcher]\r\nMaxDownloadRate=99999999999\r\n", (long)maxRateKBps},
        {"[Launcher]\r\nUrl=http://a/\r\n", -1},
        {"[Launcher]\r\nMaxDownloadRate=\r\n", -1},
        {"[Launcher]\r\nMaxDownloadRate=3 MB\r\n", -1},
        {"[Other]\r\nMaxDownloadRate=300\r\n", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so no launcher.ini from an earlier one can be read.
        TempFolder folder;
        ASSERT_TRUE(writeFileBytes(folder.file(L"launcher.ini"), c.ini));
        EXPECT_EQ(c.kbps, readMaxDownloadRate(folder.path.c_str())) << c.ini;
    }
    TempFolder empty;
    EXPECT_EQ(-1, readMaxDownloadRate(empty.path.c_str())) << "no launcher.ini";
}
