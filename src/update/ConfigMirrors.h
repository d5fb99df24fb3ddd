// config.txt's mirror lines as base URLs. No platform calls, so that they
// can be fuzzed natively.
#pragma once

#include <string>
#include <vector>

// Mirror1= to Mirror4= of launcher.ini, mirror1= to mirror4= of config.txt.
const int maxListedMirrors = 4;

// The valid mirror1= to mirror4= lines of config.txt, by their number; the
// last line of a number wins, as when the lines are applied one by one.
std::vector<std::wstring> configMirrors(const char* text);
