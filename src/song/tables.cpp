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

midi_event* midi_events[MAX_TRACKS] = {};
int num_midi_events[MAX_TRACKS] = {};
int cur_track = 0;
int num_tracks = 0;
int division = 0;
long max_accum_delta_time = 0;
char* current_midi_file_name = nullptr;

namespace {

FILE* midi_file = nullptr;

const unsigned char* memory_data = nullptr;
unsigned long memory_size = 0;
unsigned long memory_pos = 0;

int memory_getc() { return memory_pos < memory_size ? memory_data[memory_pos++] : EOF; }

// Why the read under way failed, in the reader's words; the first reason counts.
std::string read_failure;

void note_failure(const char* why) {
    if (read_failure.empty()) read_failure = why && *why ? why : "unreadable";
}

// Colour of the next information line: yellow and cyan in turn, for the whole life of
// the process.
int next_info_color = 3;

// Capacity of each table. The count grows by one per record as before, but the memory
// behind it doubles, so a long track costs linear rather than quadratic copying.
int table_capacity[MAX_TRACKS] = {};

void free_tables() {
    for (int i = 0; i < MAX_TRACKS; i++) {
        std::free(midi_events[i]);
        midi_events[i] = nullptr;
        num_midi_events[i] = 0;
        table_capacity[i] = 0;
    }
}

// A new record in the table of the track being read, stamped with the reader's current
// delta and tick; null for tracks past the 64th (read and checked, not stored) and when
// the table cannot grow (then the read is abandoned).
midi_event* new_record(int type) {
    if (cur_track < 0 || cur_track >= MAX_TRACKS) return nullptr;
    midi_event* table = AllocateMidiEvents(cur_track);
    if (!table) {
        note_failure("out of memory");
        hooks::fatal("Memory Error", "Cannot allocate midi event", " ");
        mf_stop_read();
        return nullptr;
    }
    midi_event* ev = &table[num_midi_events[cur_track] - 1];
    ev->type = type;
    ev->delta = static_cast<int>(Mf_currdelta);
    ev->time = static_cast<int>(Mf_currtime);
    return ev;
}

int read_song(int (*getc)(), FILE* file_to_close, std::string* reason) {
    read_failure.clear();
    max_accum_delta_time = 0;
    cur_track = 0;
    num_control_messages = 0;
    hooks::clear_info_lines();
    initfuncs();
    Mf_getc = getc;

    FreeMEventList();
    free_tables();
    if (!NewMEventList()) {
        if (file_to_close) std::fclose(file_to_close);
        note_failure("out of memory");
        if (reason) *reason = read_failure;
        hooks::fatal("Memory Error", "Cannot allocate m_event", " ");
        return 0;
    }

    hooks::freeze_song_forms();
    const int ok = midifile();
    if (file_to_close) std::fclose(file_to_close);
    if (!ok) {
        // What was read up to the fault is no song: nothing of it stays.
        free_tables();
        cur_track = 0;
        max_accum_delta_time = 0;
        hooks::clear_info_lines();
    }
    hooks::unfreeze_song_forms();
    if (!ok) {
        note_failure(nullptr);
        if (reason) *reason = read_failure;
        return 0;
    }
    BuildMEventList();
    return 1;
}

}  // namespace

FILE* OpenMidiFile(const char* path) { return path ? std::fopen(path, "rb") : nullptr; }

int ReadMidiFile(FILE* file, std::string* reason) { return mfReadMidiFile(file, reason); }

int mfReadMidiFile(FILE* file, std::string* reason) {
    if (!file) {  // nothing opened: the previous song stays
        if (reason) *reason = "no file";
        return 0;
    }
    midi_file = file;
    const int ok = read_song(filegetc, file, reason);
    midi_file = nullptr;
    return ok;
}

int mfReadMidiMemory(const unsigned char* data, unsigned long size, std::string* reason) {
    memory_data = data;
    memory_size = data ? size : 0;
    memory_pos = 0;
    const int ok = read_song(memory_getc, nullptr, reason);
    memory_data = nullptr;
    memory_size = 0;
    return ok;
}

midi_event* AllocateMidiEvents(int track) {
    if (track < 0 || track >= MAX_TRACKS || num_midi_events[track] == INT_MAX) return nullptr;
    const int count = num_midi_events[track] + 1;
    if (count > table_capacity[track]) {
        const int old = table_capacity[track];
        const int capacity = old == 0 ? 1 : (old > INT_MAX / 2 ? INT_MAX : 2 * old);
        void* grown = std::realloc(midi_events[track], sizeof(midi_event) * static_cast<size_t>(capacity));
        if (!grown) return nullptr;
        midi_events[track] = static_cast<midi_event*>(grown);
        table_capacity[track] = capacity;
    }
    num_midi_events[track] = count;
    std::memset(&midi_events[track][count - 1], 0, sizeof(midi_event));
    return midi_events[track];
}

int filegetc() { return midi_file ? std::getc(midi_file) : EOF; }

void error(const char* message) {
    note_failure(message);
    hooks::fatal("Error", "Error while reading midi file", " ");
}

void txt_header(int, int ntrks, int div) {
    num_tracks = ntrks;
    division = div;
    if (division == 0) {
        // Ticks could not be turned into time: the song is refused like a broken file.
        note_failure("time division 0 in the header");
        hooks::fatal("Error", "Error while reading midi file", " ");
        mf_stop_read();
    }
}

void txt_trackstart() {}

void txt_trackend() { cur_track++; }

void txt_noteon(int channel, int note, int velocity) {
    hooks::show_map_button(channel);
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
    if (midi_event* ev = new_record(EV_TEMPO)) ev->tempo_us = static_cast<int>(us_per_quarter);
}

void txt_metatext(int, int length, const char* text) {
    // The text ends at its length or at a NUL inside it, whichever comes first.
    const std::string body(text, length > 0 ? strnlen(text, static_cast<size_t>(length)) : 0);
    const std::string prefix = "@C" + std::to_string(next_info_color) + " " + std::to_string(cur_track + 1) + "____";
    hooks::add_info_line((prefix + body).c_str());
    next_info_color = next_info_color == 3 ? 6 : 3;
}

void initfuncs() {
    mf_clear_hooks();
    Mf_getc = filegetc;
    Mf_error = error;
    Mf_header = txt_header;
    Mf_trackstart = txt_trackstart;
    Mf_trackend = txt_trackend;
    Mf_noteon = txt_noteon;
    Mf_noteoff = txt_noteoff;
    Mf_parameter = txt_parameter;
    Mf_pitchbend = txt_pitchbend;
    Mf_program = txt_program;
    Mf_tempo = txt_tempo;
    Mf_text = txt_metatext;
}

void reset_song_state() {
    reset_event_list_state();
    free_tables();
    cur_track = 0;
    num_tracks = 0;
    division = 0;
    max_accum_delta_time = 0;
    next_info_color = 3;
    std::free(current_midi_file_name);
    current_midi_file_name = nullptr;
}

}  // namespace vornu
