// One update run on its own thread.
#pragma once

// Thread entry for _beginthreadex; the outcome shows only in LauncherState.
unsigned __stdcall updateWorker(void* unused);
