// Fetches and installs the background and banner pictures.
#pragma once

#include "net/CancelToken.h"

// Thread entry: takes a std::shared_ptr<CancelToken> made with new, the
// run's token, and deletes it; null: nothing cancels the loader.
unsigned __stdcall artworkWorker(void* cancel);

// The thread's two steps, callable on their own for tests. Their requests
// end once cancel (may be null) is cancelled.
void loadBackground(const CancelToken* cancel);
void loadBanners(const CancelToken* cancel);
