// The read side of a session's cap and its count of bytes on the wire, for
// the transport's read loop.
#pragma once

#include <stdint.h>

#include "net/CancelToken.h"

struct HttpSession;

// How many of `wanted` bytes a request may read now under the session's
// cap, waiting for the budget as long as it must; *waitedMs gets the time
// spent waiting, which is not the server's. 0 once the run is cancelled,
// or paused when the request is pausable, during the wait. A null session
// has no cap.
uint32_t drawReadBudget(HttpSession* session, const CancelToken* cancel, bool pausable,
                        uint32_t wanted, uint64_t* waitedMs);

// Adds bytes a request received to the session's count.
void countWireBytes(HttpSession* session, uint32_t bytes);
