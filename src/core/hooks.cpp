// No-op defaults of the engine's user-interface hooks.
#include "core/hooks.h"

namespace vornu::hooks {
namespace {
void no_channel(int) {}
void nothing() {}
void no_text(const char*) {}
void no_fatal(const char*, const char*, const char*) {}
void no_key(int, int) {}
}  // namespace

void (*show_map_button)(int) = no_channel;
void (*clear_info_lines)() = nothing;
void (*add_info_line)(const char*) = no_text;
void (*freeze_song_forms)() = nothing;
void (*unfreeze_song_forms)() = nothing;
void (*fatal)(const char*, const char*, const char*) = no_fatal;
void (*add_program_name)(const char*) = no_text;
void (*set_key_color)(int, int) = no_key;
void (*show_playing_time)(const char*) = no_text;
void (*check_forms)() = nothing;
void (*restore_idle_controls)() = nothing;

}  // namespace vornu::hooks
