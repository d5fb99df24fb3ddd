// The console front-end's command line.
#pragma once

#include <string>

enum ArgsVerdict {
    ArgsRun,
    ArgsHelp,
    ArgsBad,
};

struct ConsoleArgs {
    ArgsVerdict verdict;
    std::wstring folder;  // empty: the folder of the executable
    bool repair;
    bool verifyOnly;
    std::wstring problem;  // what was wrong, for ArgsBad
};

// argv[0] is the program; the rest are "--folder DIR", "--repair",
// "--verify-only", "--help" (or "-h", "/?"), each at most once.
// "--repair" with "--verify-only" is refused: one downloads, the other
// never does.
ConsoleArgs parseConsoleArgs(int argc, const wchar_t* const* argv);

// The usage text, lines ended by "\n".
const wchar_t* consoleUsage();
