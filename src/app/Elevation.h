// Running as administrator: whether this launcher does, and starting it
// again that way when the game folder needs it.
#pragma once

// Whether this process runs with an elevated token. Asks elevationSource,
// which tests replace.
bool processIsElevated();
extern bool (*elevationSource)();


// Retry after a run that failed for want of rights: starts this launcher
// again with the verb "runas" (the system asks the player) and closes this
// one once the new launcher holds the game folder: the claim is kept while
// the system asks. When the player declines, or
// the start fails, this one stays as it is with a status that says so.
// Returns whether the new launcher started.
bool updateAsAdministrator();

// The argument that starts a launcher to take over the game folder from the
// one that started it.
extern const wchar_t* const takeOverArgument;

// Whether this process's command line carries takeOverArgument.
bool startedToTakeOver();
