// Whether a replacement text may stand in for an English format: the
// server's texts become printf formats, so they must ask for exactly the
// values the code passes.
#pragma once

#include <string>
#include <vector>

// The conversions of a printf format in order ("%d", "%ls", "%5.2f"...),
// "%%" left out as the literal it is. False when a "%" starts no conversion
// this launcher can pass safely: a lone "%" or an unknown kind, "%n" and
// positional arguments among them.
bool formatPlaceholders(const wchar_t* format, std::vector<std::wstring>* placeholders);

// Whether replacement has the same conversions as english, spelled the
// same (flags, width, precision and size included), in the same order.
bool placeholdersMatch(const wchar_t* english, const wchar_t* replacement);
