// Ends the work of one run from another thread: its transfers, digests,
// writers and chunk builders look at the token between blocks and end
// there, keeping what they wrote so far.
#pragma once

#include <atomic>

struct CancelToken {
    std::atomic<bool> cancelled{false};
    // The player paused the run: each transfer ends its request at its
    // next read and waits, keeping its place, until this is cleared.
    std::atomic<bool> paused{false};
};

// Stays cancelled: a token serves one run.
inline void cancelRun(CancelToken* token) {
    token->cancelled.store(true);
}

// A null token is never cancelled.
inline bool runCancelled(const CancelToken* token) {
    return token && token->cancelled.load();
}

inline void pauseRun(CancelToken* token, bool paused) {
    token->paused.store(paused);
}

// A null token is never paused.
inline bool runPaused(const CancelToken* token) {
    return token && token->paused.load();
}
