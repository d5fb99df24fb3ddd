// Swaps in the confirmed new launcher executable and restarts it.
#pragma once

void applySelfUpdate();
