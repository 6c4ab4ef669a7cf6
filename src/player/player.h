// The song as the player holds it: the one load sequence that turns an opened MIDI file
// into a playable song (used by the window's loaders, the play list and vornu-render),
// rewinding, and applying and writing song configuration files.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vornu {

// A track line of a song configuration file (song/song_config.h).
struct track_program;

// How a load sets the song up. The player always loads at tempo 1 and transpose 0;
// vornu-render takes its --tempo and --transpose here, before the instruments are loaded.
struct song_load_options {
    float tempo = 1.0f;
    int transpose = 0;
};

// What callers read of the loaded song. SongLoaded: the song has at least one note.
// CurrentSongName: its path, or null. SongPosition: the step the song stands at (the
// playing time). SongLength: the start of its last note, the total time shown.
bool SongLoaded();
const char* CurrentSongName();
unsigned SongPosition();
unsigned SongLength();

// Replaces current_midi_file_name with a heap copy of path (null: no name). Giving it the
// current name itself is safe.
void SetCurrentMidiFileName(const char* path);

// Back to the start of the song: position, next note, next pitch-wheel message.
void RewindSong();

// Rewinds, then computes every note again from the instruments (start, key, pitch): what
// a tempo, transpose or channel transpose change between songs needs.
void RewindAndReloadInstruments();

// Loads the song of a file opened for reading (the read closes it). path, when not null,
// becomes current_midi_file_name. reload_drums clears every loaded_percussion flag before
// the instruments are loaded so that each drum patch is read again. The sequence: reset
// the channels, read the song and build the list, rewind, tempo and transpose, channel 10
// as percussion after ch10_drums_flag, instruments. Returns 1. A broken file returns 0
// with the reader's reason in *reason: the song before is gone by then and none takes its
// place (no notes, no current_midi_file_name, the position at 0), which the
// song_load_ends hook is told with 0. While the mixer plays it returns 0 without touching
// the song and leaves *reason empty (the file is closed).
int LoadSongFromOpenFile(FILE* file, const char* path, int reload_drums = 0,
                         const song_load_options& options = {}, std::string* reason = nullptr);

// Keeps path as current_midi_file_name, opens it and loads it. A file that cannot be
// opened leaves the song loaded before in place and *reason empty; returns 0 then, as
// for a broken file, whose reason it gives.
int LoadSongFromPath(const char* path, const song_load_options& options = {}, std::string* reason = nullptr);

// Applies track lines to the playback event list: every note of track t plays program q,
// or becomes percussion for a negative q (and the channel of those notes is marked as a
// percussion channel). A program line leaves percussion notes as they are. Track numbers
// the song does not have and programs above 127 change nothing.
void ApplyTrackPrograms(const std::vector<track_program>& tracks);

// Reads one track section from just after its "T" and applies it; nothing is read when
// there is no playback event list.
void ConfigureTracks(FILE* file);

struct song_config_options {
    song_load_options load;
    // Turns the path an "M" names into the path to open (vornu-render looks in more than
    // one directory); by default it is opened as it is.
    std::function<std::string(const std::string&)> resolve;
    // Only the track sections are applied (vornu-render given a song and a file).
    bool skip_songs = false;
};

struct song_config_result {
    int songs_loaded = 0;      // "M" sections whose song was loaded
    int songs_missing = 0;     // "M" sections whose song could not be opened or was refused
    int track_sections = 0;    // "T" sections applied
    bool failed = false;       // a song was broken: the reading stopped there, no song is loaded
    std::string broken_song;   // that song's path and the reader's reason
    std::string reason;
};

// Reads a configuration file and acts on each section when it is reached: an "M" loads
// the song it names with the load sequence (drum patches read again), a "T" applies its
// track lines, then reloads the drum slots and the instruments. First the current song
// name is forgotten. A song that cannot be opened is skipped; the track lines that follow
// apply to the song loaded before, if any. A broken song ends the reading.
song_config_result LoadSongConfig(FILE* file, const song_config_options& options = {});

enum class write_config_status { written, exists, failed };

// Writes the loaded song's configuration file at path, never over an existing file, and
// leaves no partial file behind when a write fails. error tells why on failure.
write_config_status WriteSongConfigFile(const char* path, std::string* error = nullptr);

}  // namespace vornu
