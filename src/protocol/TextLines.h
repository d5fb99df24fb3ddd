// The lines of a small text: LF ends a line, CR LF reads the same, and the
// last line may go without its end.
#pragma once

#include <stddef.h>

#include <string>
#include <vector>

std::vector<std::string> textLines(const char* bytes, size_t size);
