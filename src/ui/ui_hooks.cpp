// The engine's hooks, pointed at the window: Map buttons, information lines, the program
// browser, key colours, the playing time and the idle look (the load sequence's hooks and
// the fatal hook: load_song.cpp).
#include "ui/ui_hooks.h"

#include "core/hooks.h"
#include "ui/dialogs.h"
#include "ui/event_loop.h"
#include "ui/forms.h"
#include "ui/load_song.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"

namespace vornu {

namespace {

void show_map_button(int channel) {
    if (channel < 0 || channel > 15) return;
    fl_hide_object(keyboard_map_button_grayed[channel]);
    fl_show_object(keyboard_map_button[channel]);
}

void clear_info_lines() { fl_clear_browser(info_browser); }
void add_info_line(const char* line) { fl_add_browser_line(info_browser, line); }

void freeze_song_forms() {
    fl_freeze_form(vornu_keyboard_form);
    fl_freeze_form(info_form);
}

void unfreeze_song_forms() {
    fl_unfreeze_form(vornu_keyboard_form);
    fl_unfreeze_form(info_form);
}

// The mixer is ahead of the sound by what the port still holds: show the time heard.
void show_playing_time(const char*) { ShowPlayingTime(HeardPosition()); }

}  // namespace

void InstallWindowHooks() {
    cur_hooks().show_map_button = show_map_button;
    cur_hooks().clear_info_lines = clear_info_lines;
    cur_hooks().add_info_line = add_info_line;
    cur_hooks().freeze_song_forms = freeze_song_forms;
    cur_hooks().unfreeze_song_forms = unfreeze_song_forms;
    cur_hooks().add_program_name = AddGeneralMidiProgramLine;
    cur_hooks().set_key_color = SetKeyColor;
    cur_hooks().show_playing_time = show_playing_time;
    cur_hooks().restore_idle_controls = RestoreIdleControls;
    InstallLoadSongHooks();
}

}  // namespace vornu
