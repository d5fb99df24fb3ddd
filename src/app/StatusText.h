// A run's status line in the words of the text table.
#pragma once

#include <stddef.h>

#include "update/RunProgress.h"

// Forms the line with the texts in use into dst (capacity in characters)
// and tells whether it reports an error.
void formatStatusLine(const StatusLine& line, wchar_t* dst, size_t capacity, int* isError);

// A finished run's line as the front-end says it: by the release's name
// where config.txt gave one (versionName not empty), else as it came.
StatusLine namedVersionStatus(const StatusLine& line, const wchar_t* versionName);
