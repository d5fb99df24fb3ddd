// The names the manifest path rules reserve (devices, the launcher's own
// files) in every spelling that Windows takes for the same name.
#include <gtest/gtest.h>

#include "protocol/ManifestPath.h"

TEST(ManifestPath, ReservedNamesAreRefusedInEverySpellingWindowsFoldsToThem) {
    struct Case {
        const char* path;
        bool refused;
    };
    // U+0131 (dotless i) and U+017F (long s) are upper case I and S to
    // Windows; U+0130 (I with a dot) is a letter of its own.
    const Case cases[] = {
        {"conin$", true},
        {"CONIN$", true},
        {"con\xC4\xB1n$", true},
        {"sub/CON\xC4\xB1N$.txt", true},
        {"con\xC4\xB0n$", false},
        {"Sims.exe.old", true},
        {"\xC5\xBF\xC4\xB1ms.exe.old", true},
        {"\xC5\xBFims.exe", false},
        {"sub/\xC5\xBF\xC4\xB1ms.exe.old", false},
        {"VELMORA.DAT", true},
        {"\xC4\xB1.pak", false},
        {"a\xC5\xBF", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.refused, manifestPathProblem(c.path, "Sims.exe") != nullptr) << c.path;
    }
}
