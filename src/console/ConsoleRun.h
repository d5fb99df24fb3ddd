// The console front-end: one update of a game folder, its progress as lines
// and its outcome as the exit code.
#pragma once

// The whole program after the command line was read; returns the exit code
// (ExitCodes.h).
int runConsole(int argc, const wchar_t* const* argv);
