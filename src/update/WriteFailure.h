// What a failed write in the game folder tells the player: a folder that
// needs administrator rights, or the file the write was meant for.
#pragma once

#include <windows.h>

#include "app/Texts.h"
// Whether a write that failed with error could succeed with administrator
// rights: ERROR_ACCESS_DENIED alone. A file in use (sharing or lock
// violation) or a full drive stays what it is.
bool errorCallsForRights(DWORD error);

// Whether a move over target that failed with error did so for want of
// rights: a running program's file refuses a replacing move with
// ERROR_ACCESS_DENIED too, but still opens for deletion.
bool moveCallsForRights(const wchar_t* target, DWORD error);

// Writes into text (600 characters) what a write that failed with error
// tells the player: the rights text, which Retry answers by updating as
// administrator, when error calls for rights, this launcher is not
// already elevated and the game folder is for administrators alone (then
// returns 1); else the text in use for defaultText
// with shown (0).
int formatWriteFailure(wchar_t* text, DWORD error, TextId defaultText, const wchar_t* shown);
