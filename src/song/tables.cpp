// Reading a song: the reader's hooks that fill the per-track tables and the song
// information lines, and the read that replaces the previous song and builds its list.
#include "song/tables.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/hooks.h"
#include "song/event_list.h"
#include "song/midifile.h"

namespace vornu {

// Frees every track table and the stored file name.
song_state::~song_state() {
    for (int i = 0; i < MAX_TRACKS; i++) std::free(midi_events[i]);
    std::free(current_midi_file_name);
}

namespace {

// The data is unsigned char, so every byte comes out as 0..255 and none can be taken for EOF.
int memory_getc() { return cur_song().memory_pos < cur_song().memory_size ? cur_song().memory_data[cur_song().memory_pos++] : EOF; }

// Only the first reason is kept; later ones are ignored. A null or empty reason is recorded as
// "unreadable".
void note_failure(const char* why) {
    if (cur_song().read_failure_text.empty()) cur_song().read_failure_text = why && *why ? why : "unreadable";
}

// Count and capacity are zeroed along with each pointer, so the next AllocateMidiEvents starts a
// new table.
void free_tables() {
    for (int i = 0; i < MAX_TRACKS; i++) {
        std::free(cur_song().midi_events[i]);
        cur_song().midi_events[i] = nullptr;
        cur_song().num_midi_events[i] = 0;
        cur_song().table_capacity[i] = 0;
    }
}

// A new record in the table of the track being read, stamped with the reader's current
// delta and tick; null for tracks past the 64th (read and checked, not stored) and when
// the table cannot grow (then the read is abandoned).
midi_event* new_record(int type) {
    // Records of tracks past MAX_TRACKS are dropped while the read goes on.
    if (cur_song().cur_track < 0 || cur_song().cur_track >= MAX_TRACKS) return nullptr;
    midi_event* table = AllocateMidiEvents(cur_song().cur_track);
    if (!table) {
        note_failure("out of memory");
        cur_hooks().fatal("Memory Error", "Cannot allocate midi event", " ");
        // Stops the reader without a second report through Mf_error.
        mf_stop_read();
        return nullptr;
    }
    // The last slot is the one just added, already zeroed by AllocateMidiEvents.
    midi_event* ev = &table[cur_song().num_midi_events[cur_song().cur_track] - 1];
    ev->type = type;
    // The reader keeps ticks at or below INT_MAX and deltas below 2^28, so both casts fit.
    ev->delta = static_cast<int>(cur_reader().Mf_currdelta);
    ev->time = static_cast<int>(cur_reader().Mf_currtime);
    return ev;
}

// The previous song's list and tables are freed before reading, so on any failure after that no
// song remains. The file passed in is closed here on every path.
int read_song(int (*getc)(), FILE* file_to_close, std::string* reason) {
    cur_song().read_failure_text.clear();
    cur_song().max_accum_delta_time = 0;
    cur_song().cur_track = 0;
    cur_events().num_control_messages = 0;
    cur_hooks().clear_info_lines();
    initfuncs();
    // initfuncs() installs filegetc; this line replaces it with the source chosen by the caller,
    // memory_getc for memory reads.
    cur_reader().Mf_getc = getc;

    FreeMEventList();
    free_tables();
    if (!NewMEventList()) {
        if (file_to_close) std::fclose(file_to_close);
        note_failure("out of memory");
        if (reason) *reason = cur_song().read_failure_text;
        cur_hooks().fatal("Memory Error", "Cannot allocate m_event", " ");
        return 0;
    }

    cur_hooks().freeze_song_forms();
    const int ok = midifile();
    if (file_to_close) std::fclose(file_to_close);
    // A failed read discards its partial tables and info lines.
    if (!ok) {
        // What was read up to the fault is no song: nothing of it stays.
        free_tables();
        cur_song().cur_track = 0;
        cur_song().max_accum_delta_time = 0;
        cur_hooks().clear_info_lines();
    }
    cur_hooks().unfreeze_song_forms();
    if (!ok) {
        // Records "unreadable" only when no hook has given a reason.
        note_failure(nullptr);
        if (reason) *reason = cur_song().read_failure_text;
        return 0;
    }
    // The playback list is built only after a full read.
    BuildMEventList();
    return 1;
}

}  // namespace

FILE* OpenMidiFile(const char* path) { return path ? std::fopen(path, "rb") : nullptr; }

int ReadMidiFile(FILE* file, std::string* reason) { return mfReadMidiFile(file, reason); }

// filegetc reads through midi_file, which is set only for the duration of the read; read_song
// closes the file.
int mfReadMidiFile(FILE* file, std::string* reason) {
    if (!file) {  // nothing opened: the previous song stays
        if (reason) *reason = "no file";
        return 0;
    }
    cur_song().midi_file = file;
    const int ok = read_song(filegetc, file, reason);
    cur_song().midi_file = nullptr;
    return ok;
}

int mfReadMidiMemory(const unsigned char* data, unsigned long size, std::string* reason) {
    cur_song().memory_data = data;
    // Null data reads as zero bytes, which the reader takes as an empty song and returns 1.
    cur_song().memory_size = data ? size : 0;
    cur_song().memory_pos = 0;
    const int ok = read_song(memory_getc, nullptr, reason);
    cur_song().memory_data = nullptr;
    cur_song().memory_size = 0;
    return ok;
}

// Appends one zeroed record to the track's table and returns the table's start. Capacity doubles:
// 1, 2, 4, 8, and so on. When realloc fails, the old table and count stay as they were.
midi_event* AllocateMidiEvents(int track) {
    if (track < 0 || track >= MAX_TRACKS || cur_song().num_midi_events[track] == INT_MAX) return nullptr;
    const int count = cur_song().num_midi_events[track] + 1;
    if (count > cur_song().table_capacity[track]) {
        const int old = cur_song().table_capacity[track];
        const int capacity = old == 0 ? 1 : (old > INT_MAX / 2 ? INT_MAX : 2 * old);
        void* grown = std::realloc(cur_song().midi_events[track], sizeof(midi_event) * static_cast<size_t>(capacity));
        if (!grown) return nullptr;
        cur_song().midi_events[track] = static_cast<midi_event*>(grown);
        cur_song().table_capacity[track] = capacity;
    }
    cur_song().num_midi_events[track] = count;
    std::memset(&cur_song().midi_events[track][count - 1], 0, sizeof(midi_event));
    return cur_song().midi_events[track];
}

int filegetc() { return cur_song().midi_file ? std::getc(cur_song().midi_file) : EOF; }

// Keeps the reader's message as the reason, then reports through the fatal hook.
void error(const char* message) {
    note_failure(message);
    cur_hooks().fatal("Error", "Error while reading midi file", " ");
}

void txt_header(int, int ntrks, int div) {
    cur_song().num_tracks = ntrks;
    cur_song().division = div;
    if (cur_song().division == 0) {
        // Ticks could not be turned into time: the song is refused like a broken file.
        note_failure("time division 0 in the header");
        cur_hooks().fatal("Error", "Error while reading midi file", " ");
        mf_stop_read();
    }
}

void txt_trackstart() {}

// Moves on to the next track's table; records of the following track go there.
void txt_trackend() { cur_song().cur_track++; }

void txt_noteon(int channel, int note, int velocity) {
    cur_hooks().show_map_button(channel);
    // A note-on with velocity 0 is stored as a note-off.
    if (midi_event* ev = new_record(velocity > 0 ? EV_NOTE_ON : EV_NOTE_OFF)) {
        ev->channel = static_cast<uint8_t>(channel);
        ev->note = static_cast<uint8_t>(note);
        ev->velocity = static_cast<uint8_t>(velocity);
    }
}

void txt_noteoff(int channel, int note, int velocity) {
    if (midi_event* ev = new_record(EV_NOTE_OFF)) {
        ev->channel = static_cast<uint8_t>(channel);
        ev->note = static_cast<uint8_t>(note);
        ev->velocity = static_cast<uint8_t>(velocity);
    }
}

void txt_parameter(int channel, int controller, int value) {
    int type = EV_OTHER_CONTROLLER;
    // Controllers 123..127 count as all-notes-off. For the other controllers only the type and
    // channel are stored; the value is kept only for pan.
    if (controller >= 123 && controller <= 127)
        type = EV_ALL_NOTES_OFF;
    else if (controller == 10)
        type = EV_PAN;
    else if (controller == 121)
        type = EV_RESET_CONTROLLERS;
    if (midi_event* ev = new_record(type)) {
        ev->channel = static_cast<uint8_t>(channel);
        if (type == EV_PAN) ev->pan = static_cast<uint8_t>(value);
    }
}

void txt_pitchbend(int channel, int low7, int high7) {
    if (midi_event* ev = new_record(EV_PITCH_BEND)) {
        ev->channel = static_cast<uint8_t>(channel);
        // 14 bits, 0..16383: low 00 and high 40 give 8192, the center.
        ev->bend = static_cast<int16_t>(low7 + 128 * high7);
    }
}

void txt_program(int channel, int program) {
    if (midi_event* ev = new_record(EV_PROGRAM)) {
        ev->channel = static_cast<uint8_t>(channel);
        ev->program = static_cast<uint8_t>(program);
    }
}

void txt_tempo(long us_per_quarter) {
    // A tempo holds at most 24 bits, so it fits in an int.
    if (midi_event* ev = new_record(EV_TEMPO)) ev->tempo_us = static_cast<int>(us_per_quarter);
}

void txt_metatext(int, int length, const char* text) {
    // The text ends at its length or at a NUL inside it, whichever comes first.
    const std::string body(text, length > 0 ? strnlen(text, static_cast<size_t>(length)) : 0);
    // With color 3 on the first track, the line starts "@C3 1____". Colors alternate between 3 and
    // 6, and track numbers are 1-based.
    const std::string prefix = "@C" + std::to_string(cur_song().next_info_color) + " " + std::to_string(cur_song().cur_track + 1) + "____";
    cur_hooks().add_info_line((prefix + body).c_str());
    cur_song().next_info_color = cur_song().next_info_color == 3 ? 6 : 3;
}

// All hooks are cleared first, so events without a handler here (key pressure, exclusive messages,
// other metas) are skipped.
void initfuncs() {
    mf_clear_hooks();
    cur_reader().Mf_getc = filegetc;
    cur_reader().Mf_error = error;
    cur_reader().Mf_header = txt_header;
    cur_reader().Mf_trackstart = txt_trackstart;
    cur_reader().Mf_trackend = txt_trackend;
    cur_reader().Mf_noteon = txt_noteon;
    cur_reader().Mf_noteoff = txt_noteoff;
    cur_reader().Mf_parameter = txt_parameter;
    cur_reader().Mf_pitchbend = txt_pitchbend;
    cur_reader().Mf_program = txt_program;
    cur_reader().Mf_tempo = txt_tempo;
    cur_reader().Mf_text = txt_metatext;
}

}  // namespace vornu
