// The window's side of a run's progress: the run's figures and status go
// into the launcher's record, and the window is woken to show them, at
// most every ~60 ms while bytes arrive.
#pragma once

#include <windows.h>
#include <stdint.h>

#include "net/CancelToken.h"
#include "update/RunProgress.h"

// The window's progress; it keeps no state of its own beyond the record.
RunProgress* windowProgress();

// Writes to the file whose HANDLE the context points to, counts the bytes in
// the record's progress fields and repaints at most every ~60 ms.
int fileSink(const unsigned char* bytes, uint32_t count, void* handlePointer);

// What fileSink does with bytes it has written: adds them to the file's and
// the total's progress and repaints at most every ~60 ms.
void countReceived(uint32_t count);

// The update worker's digest (keptBlockMd5Hex), each block added to the
// record's fileBytesDone. One call at a time.
int fileMd5Hex(const wchar_t* path, char* digestText, const CancelToken* cancel);

// Posts WM_STATE_CHANGED when more than 60 ms have passed since the last
// post of any transfer.
void postProgressThrottled();

// Millisecond tick source of the repaint throttle; tests replace it.
extern DWORD (*sinkTickSource)();
// Tick of the last progress post; transfers on several threads share it.
extern uint32_t lastPostTick;
