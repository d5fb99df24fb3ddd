// How a banner or link button's page opens: in the browser, with the
// player's ordinary rights, the way Start Game starts the game. A launcher
// that runs as administrator must not hand those rights to a browser.
#pragma once

// What openWebLink calls; tests replace them. Whether the launcher runs
// elevated and how the desktop shell runs come from gameStarters.
struct LinkOpeners {
    bool (*direct)(const wchar_t* url);
    bool (*throughShell)(const wchar_t* url);
};
extern LinkOpeners linkOpeners;

// Opens url (a web link) directly, or, from an elevated launcher, through
// a desktop shell with ordinary rights; not at all where neither is
// possible. Returns whether something took the link.
bool openWebLink(const wchar_t* url);
