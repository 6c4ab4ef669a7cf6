// Placeholder until the preferences parser lands.
#include "app/preferences.h"

namespace vornu {
namespace hooks {
namespace {
void no_index(int) {}
}  // namespace
void (*prefs_sample_rate_button)(int) = no_index;
void (*prefs_reverb_button)(int) = no_index;
void (*prefs_spatialize_button)(int) = no_index;
}  // namespace hooks

void ParsePreferences(FILE*) {}
int ReadPreferencesFile(const char*) { return 0; }

}  // namespace vornu
