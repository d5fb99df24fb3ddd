// The console's side of a run's progress: a line per file as it starts,
// and the figures and the status line kept for the lines printed later.
#pragma once

#include <windows.h>
#include <stdint.h>

#include <string>

#include "update/RunProgress.h"

struct ConsoleProgress {
    RunProgress progress;  // context: this
    SRWLOCK lock;
    uint64_t done;
    uint64_t total;
    uint64_t rate;
    std::wstring status;
    // What the last progress line said; it is printed again only once the
    // figures moved.
    uint64_t printedDone;
    uint64_t printedTotal;
    bool printed;
};

// Ready to hand to a run as its progress.
void startConsoleProgress(ConsoleProgress* console);

// The progress line, unless the figures stayed where the last one put them.
void printProgressIfMoved(ConsoleProgress* console);

// The run's status line as it stands.
std::wstring consoleStatus(ConsoleProgress* console);
