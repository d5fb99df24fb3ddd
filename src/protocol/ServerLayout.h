// The names of the update server's layout, below its base URL: what the
// launcher requests and the publisher writes. Each name is spelled once and
// comes as a narrow constant and a wide one (suffix W) for the launcher's
// Windows calls.
#pragma once

#include <wchar.h>

#include <stdint.h>

#include <string>

#define VELMORA_SERVER_NAME(id, text) \
    const char* const id = text;      \
    const wchar_t* const id##W = L"" text

VELMORA_SERVER_NAME(manifestName, "manifest.txt");
VELMORA_SERVER_NAME(launcherFolder, "launcher/");
VELMORA_SERVER_NAME(configTextName, "launcher/config.txt");
VELMORA_SERVER_NAME(newsTextName, "launcher/news.txt");
VELMORA_SERVER_NAME(stringsTextName, "launcher/strings.txt");
// The release keys that the root keys certify.
VELMORA_SERVER_NAME(keysTextName, "launcher/keys.txt");
// The game's files, at their manifest paths.
VELMORA_SERVER_NAME(clientFolder, "client/");
// Every listed file's bytes again, named by their content (objectName).
VELMORA_SERVER_NAME(objectsFolder, "objects/");
// An object's compressed copy: its name and this suffix.
VELMORA_SERVER_NAME(zstdObjectSuffix, ".zst");
VELMORA_SERVER_NAME(chunksFolder, "chunks/");
VELMORA_SERVER_NAME(chunkPacksFolder, "chunks/packs/");
VELMORA_SERVER_NAME(chunkListsFolder, "chunks/lists/");
// What each kept publish uses; read by the publisher only.
VELMORA_SERVER_NAME(chunkPublishesFolder, "chunks/publishes/");
VELMORA_SERVER_NAME(packSuffix, ".pack");
VELMORA_SERVER_NAME(listSuffix, ".bin");
// The compressed chunk list beside "<md5>.bin".
VELMORA_SERVER_NAME(compressedListSuffix, ".z.bin");
// A signature beside the text it signs.
VELMORA_SERVER_NAME(signatureSuffix, ".sig");
// Not on the server: a download in progress beside its game file.
VELMORA_SERVER_NAME(partialSuffix, ".tarndl");

#undef VELMORA_SERVER_NAME

// "chunks/lists/<md5>.bin": the chunk list of the file with that MD5 (lower
// case, as the publisher names it).
std::string chunkListName(const std::string& md5);

// "chunks/packs/<name>.pack".
std::string chunkPackName(const std::string& name);

// "objects/<first two hex digits>/<md5>-<size>", the MD5 in lower case: a
// name that never stands for other bytes, so a cache may keep it for days.
// Two hex digits spread the objects over 256 folders.
std::string objectName(const std::string& md5, uint64_t size);
