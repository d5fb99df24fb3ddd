// The URL path form of a manifest path, which the launcher requests as
// "<base URL>client/<encoded path>" and the publisher measures against the
// launcher's URL limits.
#pragma once

#include <stddef.h>

#include <string>

// Writes the path's URL form with its terminator: its UTF-8 bytes, "/" and
// "\" (the launcher's separator) as "/", ASCII letters, digits and "-_.~"
// as they are, every other byte as %XX. False when it does not fit whole: a
// byte is taken only while the text is at most capacity - 5 long, so that
// an escape and the terminator always fit.
bool encodeUrlPath(const char* path, char* encoded, size_t capacity);

// Bytes of that form, without the terminator.
size_t encodedPathLength(const std::string& path);
