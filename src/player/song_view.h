// What the window shows of the loaded song and its instruments, and the changes its
// dialogs make to them: program names, the programs a channel's notes use, what each
// program and drum of the song plays, percussion and program changes on the loaded notes,
// the spatializer switch and patch-set files.
#pragma once
#include <string>
#include <vector>

#include "core/engine_parts.h"
#include "player/keyboard.h"
#include "player/play_list.h"

namespace vornu {

// What an engine keeps for the window's views: the play list's place and the keyboard
// mode's pacing.
struct view_state {
    play_list_state play_list;
    keyboard_pace keyboard;
};

inline view_state& cur_views() { return *bound_parts.views; }

// The General MIDI name of program 0..127.
const char* GeneralMidiName(int program);

// The name shown for program 0..127: the name its loaded patch took, or the General MIDI
// name while no instruments have been prepared.
const char* ProgramDisplayName(int program);

// One run of a channel's notes on one program, in song order.
struct channel_program {
    int program;   // 0..127
    int track;     // 0 up
};

// The channel's notes in song order, one entry each time the program (0..127) changes
// from the entry before; notes with a program outside 0..127 are skipped.
std::vector<channel_program> ChannelPrograms(int channel);

// Marks every note of channel (0..15) as percussion or not after its percussion_flags
// entry, then reads every drum patch again and recomputes every note. No song: nothing.
void ApplyChannelPercussion(int channel);

// Marks channel 10's notes after ch10_drums_flag, then reads every drum patch again and
// recomputes every note, also while a song plays. No song: nothing.
void ApplyChannel10Drums();

// Every note of channel on old_program gets new_program (0..127). Returns the track of
// the channel's last note, or -1 when the channel has no notes (or there is no song).
int ReplaceChannelProgram(int channel, int old_program, int new_program);

// Reads program's patch again even when it was loaded, and recomputes every note.
void ReloadProgram(int program);

// Switches the spatializer; switched on, it starts from silence, not from what its delay
// lines held when it was switched off.
void SetSpatialize(int on);

// Reads a patch-set file or SoundFont bank (null: nothing). Returns true when a patch
// set was read. With a path, *problem gets why a SoundFont could not be read (empty if it
// could, or none was named).
bool ReadPatchSet(const char* path, std::string* problem);

// What one program or drum note of the song plays.
struct song_sound {
    bool drum;          // a drum note, else a program
    int number;         // the program (0..127) or the drum's note
    std::string plays;  // "PRESET (SoundFont)" or the patch's path
};

// The loaded song's programs (of its non-percussion notes) in ascending order, then its
// drum notes in ascending order, each with what it plays.
std::vector<song_sound> SongSounds();

// Notes the last load left without a patch, and the patch files it did not find.
int NotesWithoutPatch();
const std::vector<std::string>& MissingPatches();

}  // namespace vornu
