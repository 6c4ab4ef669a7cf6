// The preferences file vornu.preferences, read once at start-up by the player and by
// vornu-render.
#pragma once
#include <cstdio>

namespace vornu {

// Parses an open preferences file and applies every entry to the settings.
void ParsePreferences(FILE* file);

// Reads the preferences file at path if it exists and opens; returns 1 if it was read.
int ReadPreferencesFile(const char* path);

}  // namespace vornu
