// What the launcher can take in, and so what a published tree may ask of it:
// one set of numbers for the launcher's transfer and the publisher's checks.
// Plain C++, no platform headers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "protocol/PathLimits.h"

// Texts and pictures are fetched whole into memory, which refuses a body
// beyond this many bytes.
const uint64_t maxFetchedBytes = 67108863;

// Pictures of 3 bytes or fewer are skipped without being decoded.
const uint64_t minPictureBytes = 4;

// The download URL "<baseUrl>client/<encoded path>" lives in 2400
// characters with its terminator, and the transfer requests a URL path of
// at most 2047. baseUrl holds up to 1023 characters, at least "http://"
// and a one-letter host of them before its path, so the encoded path must
// fit what the longest base path leaves, whatever base URL the player has.
const size_t maxUrlChars = 2399;
// The longest URL path, query included, that the transfer requests.
const size_t maxUrlPathChars = 2047;
const size_t maxBaseUrlChars = 1023;
const size_t maxBaseUrlPathChars = maxBaseUrlChars - 8;
const size_t maxEncodedPathBytes = maxUrlPathChars - maxBaseUrlPathChars - 7;
static_assert(maxBaseUrlChars + 7 + maxEncodedPathBytes <= maxUrlChars,
              "the whole URL fits when its path does");

// The path's UTF-8 form is converted in 2000 bytes with the terminator.
const size_t maxPathUtf8Bytes = 1999;

// The launcher writes "<gameDir>\<path>.tarndl" and then moves it to
// "<gameDir>\<path>", through the long form where Windows needs it, so a
// path of maxManifestPathChars leaves the game folder all but that much of
// the launcher's full-path limit.
const size_t maxPathChars = maxManifestPathChars;
const size_t maxGameDirChars = maxFullPathChars - 1 - maxPathChars - 7;

// Every byte of the UTF-8 form takes at least one byte of the download URL.
static_assert(maxEncodedPathBytes <= maxPathUtf8Bytes, "the UTF-8 bound follows from the URL");
