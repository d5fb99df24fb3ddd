// Takes the server's launcher texts into the launcher's record and text
// table, for every front-end alike.
#pragma once

#include "update/RunProgress.h"

// config.txt into the configuration fields, news.txt into the news,
// strings.txt into the texts in use.
void takeInServerText(ServerText which, const char* text);
