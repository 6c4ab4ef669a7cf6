// The preferences file vornu.preferences, read once at start-up by the player and by
// vornu-render.
#pragma once
#include <cstdio>

namespace vornu {

namespace hooks {
// The window brings its controls in line with what the preferences set.
extern void (*prefs_sample_rate_button)(int index);   // press rate button index (0..5), release 0
extern void (*prefs_reverb_button)(int value);
extern void (*prefs_spatialize_button)(int value);
}  // namespace hooks

// Parses an open preferences file and applies every entry to the settings.
void ParsePreferences(FILE* file);

// Reads the preferences file at path if it exists and opens; returns 1 if it was read.
int ReadPreferencesFile(const char* path);

}  // namespace vornu
