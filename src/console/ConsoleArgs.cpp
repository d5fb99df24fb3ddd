/*
 * Turns the command line into one ConsoleArgs value, reading from left to right and stopping at
 * the first problem or request for help. Nothing is printed or looked up here: the caller acts on
 * the verdict, and a bad one carries its explanation in problem.
 */
#include "console/ConsoleArgs.h"

#include <wchar.h>

// Starts from fresh values, so options read before the problem are not passed on.
static ConsoleArgs bad(const std::wstring& problem) {
    ConsoleArgs args = {ArgsBad, {}, false, false, problem};
    return args;
}

ConsoleArgs parseConsoleArgs(int argc, const wchar_t* const* argv) {
    ConsoleArgs args = {ArgsRun, {}, false, false, {}};
    bool folderSeen = false;
    for (int i = 1; i < argc; i++) {
        std::wstring arg = argv[i];
        // Help wins over whatever follows it, but not over an earlier mistake: "--repair --repair
        // --help" is reported as bad.
        if (arg == L"--help" || arg == L"-h" || arg == L"/?") {
            args.verdict = ArgsHelp;
            return args;
        }
        if (arg == L"--folder") {
            if (folderSeen) {
                return bad(L"--folder is given twice");
            }
            // The bounds test must come first, as it guards the read of argv[i + 1]. An empty name
            // is refused because an empty folder stands for the default.
            if (i + 1 >= argc || argv[i + 1][0] == 0) {
                return bad(L"--folder needs a folder");
            }
            folderSeen = true;
            // Stepping i here keeps the loop from reading the folder's name as an option.
            args.folder = argv[++i];
        } else if (arg == L"--repair") {
            if (args.repair) {
                return bad(L"--repair is given twice");
            }
            args.repair = true;
        } else if (arg == L"--verify-only") {
            if (args.verifyOnly) {
                return bad(L"--verify-only is given twice");
            }
            args.verifyOnly = true;
        } else {
            return bad(L"unknown argument: " + arg);
        }
    }
    // Tested after the loop, so the order of the two options makes no difference.
    if (args.repair && args.verifyOnly) {
        return bad(L"--repair and --verify-only exclude each other");
    }
    return args;
}

const wchar_t* consoleUsage() {
    return L"usage: velmora-update [--folder DIR] [--repair] [--verify-only]\n"
           L"  Brings the game folder up to date from the server that its launcher.ini names.\n"
           L"  --folder DIR    the game folder (default: the folder of velmora-update.exe)\n"
           L"  --repair        hash every listed file, trusting no cache, and fetch what differs\n"
           L"  --verify-only   hash every listed file, download nothing, list the files that\n"
           L"                  differ from the manifest\n"
           L"exit codes: 0 up to date or updated, 2 bad arguments, 3 server unreachable,\n"
           L"  4 update not verified or older, 5 file damaged, 6 disk space, 7 needs\n"
           L"  administrator, 8 cannot write, 9 server error, 10 stopped, 11 files differ\n"
           L"  (--verify-only), 12 a launcher or updater already runs in the folder,\n"
           L"  14 the server's release has expired, 1 the folder cannot be used\n";
}
