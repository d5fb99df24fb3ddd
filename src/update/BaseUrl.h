// The base URLs of launcher.ini (Url=, Mirror1= to Mirror4=) and of
// config.txt's mirror lines, checked and given their trailing "/". No
// platform calls, so that they can be fuzzed natively.
#pragma once

#include <string>

// Copies the Url setting into baseUrl (1024 characters) with a trailing "/".
// Returns false, writing nothing, when the result would not fit: a cut URL
// would name another server.
bool normalizeBaseUrl(const wchar_t* value, wchar_t* baseUrl);

// The value as a base URL: http:// or https://, a host, and a "/" at the
// end (added when missing), in at most maxBaseUrlChars characters; false
// for anything else.
bool mirrorBaseUrl(const wchar_t* value, std::wstring* url);
