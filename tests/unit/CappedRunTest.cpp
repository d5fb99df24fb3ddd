// A whole run under config.txt's maxrate=: the files come no faster than
// the cap, and the speed line shows the capped rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "app/LauncherState.h"
#include "GameServer.h"

TEST(CappedRun, FilesComeAtThePublishersCapAndTheSpeedLineShowsIt) {
    GameServer g;
    // Four files of 256 KiB, sent at once by the server, under 200 KB/s:
    // about five seconds.
    std::vector<GameFile> files;
    for (int i = 0; i < 4; i++) {
        files.push_back({"c" + std::to_string(i) + ".pak", patternBytes(262144, i + 1)});
    }
    g.publish(files, 2);
    g.server.setResource("/launcher/config.txt", "connections=4\nmaxrate=200\n");
    const uint64_t cap = 200 * 1024;
    volatile bool done = false;
    uint64_t highest = 0;
    uint64_t lastShown = 0;
    std::thread sampler([&] {
        while (!done) {
            uint64_t rate;
            {
                StateLockHold hold;
                rate = launcher.downloadRate;
            }
            highest = std::max(highest, rate);
            lastShown = rate ? rate : lastShown;
            Sleep(20);
        }
    });
    ULONGLONG started = GetTickCount64();
    g.run();
    ULONGLONG took = GetTickCount64() - started;
    done = true;
    sampler.join();

    EXPECT_EQ(L"Update finished (version 2). Have fun!", statusNow());
    // 1 MiB at 200 KB/s is 5.1 s, less one burst of 10 KB.
    EXPECT_GE(took, 4800u);
    EXPECT_LT(took, 15000u);
    EXPECT_GT(lastShown, cap * 85 / 100);
    EXPECT_LT(highest, cap * 115 / 100);
}
