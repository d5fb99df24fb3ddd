// The one setting of the server's config.txt that the engine itself uses:
// how many files it downloads at once. The front-end takes in the rest.
#pragma once

// Downloads at once: "connections=" of config.txt, 1 to 8.
const int DefaultConnections = 4;
const int MaxConnections = 8;

// The number of downloads at once that a "connections" value asks for: one
// digit from 1 to MaxConnections; false for anything else.
bool parseConnections(const wchar_t* value, int* connections);

// The connections config.txt asks for: its last valid "connections=" line
// wins, as when the lines are applied one by one; fallback without one.
int configConnections(const char* text, int fallback);
