// Fetches and installs the background and banner pictures.
#pragma once

unsigned __stdcall artworkWorker(void* unused);

// The thread's two steps, callable on their own for tests.
void loadBackground();
void loadBanners();
