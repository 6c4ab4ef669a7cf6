// The player's dialog forms besides the main window: their builders, the globals that
// hold the forms and the objects code touches afterwards, their callbacks, and the state
// the dialogs share (help mode, the channel shown in the channel map, the play list).
#pragma once
#include "ui/forms.h"

namespace vornu {

// ---------------------------------------------------------------------------------------
// Help mode and the twenty help forms (help_forms.cpp).

extern int help_mode_flag;           // flipped by the main window's Help button
extern FL_FORM* current_help_form;   // the help form shown last; hidden by any help Done

extern FL_FORM* help_auto_pan_form;
extern FL_FORM* help_spatialize_form;
extern FL_FORM* help_reverb_form;
extern FL_FORM* help_ch10_drums_form;
extern FL_FORM* help_percussion_map_form;
extern FL_FORM* help_map_form;
extern FL_FORM* help_load_cfg_form;
extern FL_FORM* help_max_polyphony_form;
extern FL_FORM* help_track_form;
extern FL_FORM* help_sync_form;
extern FL_FORM* help_filter_form;
extern FL_FORM* help_stereo_form;
extern FL_FORM* help_on_form;
extern FL_FORM* help_info_form;
extern FL_FORM* help_tempo_form;
extern FL_FORM* help_transpose_form;
extern FL_FORM* help_sample_rate_form;
extern FL_FORM* help_set_time_form;
extern FL_FORM* help_trace_form;
extern FL_FORM* help_load_form;

// All twenty, in the order above (the order in which the window builds them).
void create_help_forms();

// The test at the top of every callback of a control with a help form: in help mode it
// shows help_form at the mouse (framed, title "HELP"), makes it current_help_form,
// releases own_button when one is given (push and light buttons) and returns 1, and the
// callback then does nothing else. Outside help mode it returns 0.
int ShowHelpInHelpMode(FL_FORM* help_form, FL_OBJECT* own_button);

void keyboard_help_callback(FL_OBJECT* obj, long arg);       // Help: flips help_mode_flag
void done_help_button_callback(FL_OBJECT* obj, long arg);    // hides current_help_form

// ---------------------------------------------------------------------------------------
// Song information and about windows (info_forms.cpp).

extern FL_FORM* info_form;
extern FL_OBJECT* info_browser;
extern FL_OBJECT* done_info_button;
extern FL_FORM* register_form;
extern FL_OBJECT* done_register_button;

void create_form_info_form();
void create_form_register_form();

void keyboard_info_callback(FL_OBJECT* obj, long arg);
void done_info_button_callback(FL_OBJECT* obj, long arg);
void register_callback(FL_OBJECT* obj, long arg);
void done_register_callback(FL_OBJECT* obj, long arg);

// ---------------------------------------------------------------------------------------
// Tempo, transpose and sample-rate dialogs (transport_dialogs.cpp).

extern FL_FORM* tempo_adjust_form;
extern FL_OBJECT* tempo_text;
extern FL_OBJECT* tempo_text_grayed;
extern FL_OBJECT* tempo_slider;
extern FL_OBJECT* tempo_slider_grayed;
extern FL_FORM* transpose_form;
extern FL_OBJECT* transpose_text;
extern FL_OBJECT* transpose_text_grayed;
extern FL_OBJECT* transpose_slider;
extern FL_OBJECT* transpose_slider_grayed;
extern FL_FORM* sample_rate_form;
extern FL_OBJECT* sample_rate_button[6];

// Index of a rate in SAMPLE_RATES (the rate buttons top to bottom), or -1.
int SampleRateButtonIndex(int rate);
// Presses rate button index (0..5) and releases the others, as a click would look; no
// callback runs and sample_rate is not touched.
void PressSampleRateButton(int index);

void create_form_tempo_adjust_form();
void create_form_transpose_form();
void create_form_sample_rate_form();

void tempo_slider_callback(FL_OBJECT* obj, long arg);
void transpose_slider_callback(FL_OBJECT* obj, long arg);
void sample_rate_set_callback(FL_OBJECT* obj, long arg);        // arg: button index 0..5
void keyboard_sample_rate_callback(FL_OBJECT* obj, long arg);   // "Sample Rate..." (sound form)
void keyboard_transpose_callback(FL_OBJECT* obj, long arg);     // "Transpose..." (sound form)
void done_keyboard_tempo_adjust_callback(FL_OBJECT* obj, long arg);
void done_keyboard_transpose_callback(FL_OBJECT* obj, long arg);
void done_sample_rate_callback(FL_OBJECT* obj, long arg);

// ---------------------------------------------------------------------------------------
// Sound options and General MIDI dialogs (sound_forms.cpp).

extern FL_FORM* sound_form;
extern FL_OBJECT* keyboard_sample_rate_button;
extern FL_OBJECT* master_reverb_button;
extern FL_OBJECT* spatialize_toggle_button;
extern FL_OBJECT* humanize_toggle_button;
extern FL_OBJECT* ch10_drums_button;
extern FL_OBJECT* keyboard_transpose_button;
extern FL_OBJECT* keyboard_transpose_button_grayed;
extern FL_OBJECT* done_sound;

extern FL_FORM* general_midi_select_form;
extern FL_OBJECT* general_midi_cancel_button;
extern FL_OBJECT* general_midi_ok_button;
extern FL_OBJECT* general_midi_instrument_browser;

extern int chosen_program;              // program picked in the General MIDI browser
extern int chosen_instrument_line;      // line of channel_instrument_browser clicked last
extern char chosen_instrument_text[128];   // its text

void create_form_sound_form();
void create_form_general_midi_select_form();

// The program number of a channel map instrument line ("%s %d  Tr:%d"): the number that
// starts at the line's first decimal digit. -1 when the line has no digit.
int ProgramOfInstrumentLine(const char* text);

// One line of the General MIDI browser; the window installs it as cur_hooks().add_program_name.
void AddGeneralMidiProgramLine(const char* name);

void sound_callback(FL_OBJECT* obj, long arg);
void done_sound_callback(FL_OBJECT* obj, long arg);
void master_reverb_callback(FL_OBJECT* obj, long arg);
void spatialize_toggle_button_callback(FL_OBJECT* obj, long arg);
void humanize_toggle_button_callback(FL_OBJECT* obj, long arg);
void ch10_drums_callback(FL_OBJECT* obj, long arg);
void general_midi_browser_callback(FL_OBJECT* obj, long arg);
void general_midi_cancel_callback(FL_OBJECT* obj, long arg);
void general_midi_ok_callback(FL_OBJECT* obj, long arg);

// ---------------------------------------------------------------------------------------
// File panel, play list, directory list and the "WAIT..." form (file_forms.cpp).

extern FL_FORM* file_form;
extern FL_OBJECT* keyboard_load_cfg_button;
extern FL_OBJECT* keyboard_load_cfg_button_grayed;
extern FL_OBJECT* keyboard_write_cfg_button;
extern FL_OBJECT* load_ini_button;
extern FL_OBJECT* playlist_button;
extern FL_OBJECT* done_file;

extern FL_FORM* playlist_form;
extern FL_OBJECT* playlist_browser;
extern FL_OBJECT* select_all_playlist;
extern FL_OBJECT* filter_cfg_button;
extern FL_OBJECT* filter_mid_button;
extern FL_OBJECT* filter_all_button;
extern FL_OBJECT* change_dir_button;
extern FL_OBJECT* stop_playlist;       // "Continuous"
extern FL_OBJECT* play_playlist;
extern FL_OBJECT* done_playlist;

extern FL_FORM* dirlist_form;
extern FL_OBJECT* dirlist_browser;
extern FL_OBJECT* done_dirlist_button;

extern FL_FORM* loading_file_form;

extern int continuous_play_flag;
extern char current_dir_name[256];

void create_form_file_form();
void create_form_loading_file_form();
void create_form_playlist_form();
void create_form_dirlist_form();

// Refills the directory list and the play list from the working directory.
void fill_file_browser();

void keyboard_file_callback(FL_OBJECT* obj, long arg);
void keyboard_load_cfg_callback(FL_OBJECT* obj, long arg);
void keyboard_write_cfg_callback(FL_OBJECT* obj, long arg);
void load_ini_callback(FL_OBJECT* obj, long arg);
void playlist_callback(FL_OBJECT* obj, long arg);
void done_file_callback(FL_OBJECT* obj, long arg);
void done_playlist_callback(FL_OBJECT* obj, long arg);
void done_dirlist_callback(FL_OBJECT* obj, long arg);
void filter_mid_callback(FL_OBJECT* obj, long arg);
void filter_cfg_callback(FL_OBJECT* obj, long arg);
void filter_all_callback(FL_OBJECT* obj, long arg);
void change_dir_button_callback(FL_OBJECT* obj, long arg);
void dirlist_browser_callback(FL_OBJECT* obj, long arg);
void select_all_playlist_callback(FL_OBJECT* obj, long arg);
void continuous_playlist_callback(FL_OBJECT* obj, long arg);
void play_playlist_callback(FL_OBJECT* obj, long arg);
// The line whose song the play list plays (1 up), 0 while the list does not run.
int PlayListLine();
// The play list again from `line`, whose song is the one loaded, from the position it
// stands at; then the selected lines after it, and further passes with Continuous. Does
// nothing while a song plays or a load waits in its file selector, or with no song loaded.
void ResumePlayList(int line);
// A song of the list has played to its end: the next selected line loads and plays (read
// from the list as it is now); after the last one another pass with Continuous, unless
// this pass played nothing; else the list ends.
void PlayListSongEnded();
// The list ends with the song that was stopped.
void EndPlayList();

// ---------------------------------------------------------------------------------------
// Channel map dialog (channel_map.cpp).

extern FL_FORM* channel_map_form;
extern FL_OBJECT* channel_map_title;
extern FL_OBJECT* channel_instrument_browser;
extern FL_OBJECT* channel_volume_slider;
extern FL_OBJECT* channel_transpose_slider;
extern FL_OBJECT* channel_transpose_slider_grayed;
extern FL_OBJECT* channel_finetune_slider;
extern FL_OBJECT* channel_pan_slider;
extern FL_OBJECT* lock_pan_button;
extern FL_OBJECT* prev_channel_button;
extern FL_OBJECT* next_channel_button;
extern FL_OBJECT* channel_percussion_button;
extern FL_OBJECT* channel_reverb_button;
extern FL_OBJECT* done_channel_map_button;

extern int current_map_channel;       // 0..15, the channel the dialog shows and edits
extern int channel_map_shown_flag;    // set by a Map button, cleared by Done

void create_form_channel_map_form();

// Brings the dialog's controls, instrument list and title in line with current_map_channel
// and shows it (a shown dialog stays where it is).
void RefreshChannelMap();

void keyboard_map_callback(FL_OBJECT* obj, long channel);   // channel 1..16
void prev_channel_callback(FL_OBJECT* obj, long arg);
void next_channel_callback(FL_OBJECT* obj, long arg);
void channel_volume_slider_callback(FL_OBJECT* obj, long arg);
void channel_pan_slider_callback(FL_OBJECT* obj, long arg);
void channel_finetune_slider_callback(FL_OBJECT* obj, long arg);
void channel_transpose_slider_callback(FL_OBJECT* obj, long arg);
void lock_pan_callback(FL_OBJECT* obj, long arg);
void channel_reverb_callback(FL_OBJECT* obj, long arg);
void channel_percussion_callback(FL_OBJECT* obj, long arg);
void channel_instrument_browser_callback(FL_OBJECT* obj, long arg);
void done_channel_map_callback(FL_OBJECT* obj, long arg);

// ---------------------------------------------------------------------------------------

// Puts the dialogs' own state (help mode, chosen program and line, map channel, play-list
// flags, directory name) back to its program-start value (tests).
void reset_dialogs();

}  // namespace vornu
