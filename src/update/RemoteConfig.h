// The server's launcher/config.txt and launcher/news.txt.
#pragma once

// Applies config.txt line by line to the configuration fields.
void applyConfigText(const char* text);

// Replaces newsText with the converted text.
void applyNewsText(const char* text);
