// The loaded song and its instruments as the window's views show and change them.
#include "player/song_view.h"

#include <set>

#include "core/settings.h"
#include "instruments/instruments.h"
#include "instruments/soundfont.h"
#include "song/event_list.h"
#include "synth/effects.h"

namespace vornu {
namespace {

// Every drum patch is read again, and every note recomputed from its instrument.
void reload_drums() {
    for (int& loaded : cur_bank().loaded_percussion)
        loaded = 0;
    LoadInstruments(FirstMEvent());
}

}  // namespace

const char* GeneralMidiName(int program) { return instrument_names[program]; }

const char* ProgramDisplayName(int program) {
    const char* name = cur_bank().instrument_defs[program].name;
    // The names are copied into the table when instruments are first prepared; the
    // constant list serves if that has not happened yet.
    return name[0] ? name : instrument_names[program];
}

std::vector<channel_program> ChannelPrograms(int channel) {
    std::vector<channel_program> runs;
    int last_program = -1;   // no entry yet
    for (m_event* e = FirstMEvent(); e; e = e->next) {
        if (e->channel != channel || e->program == last_program)
            continue;
        if (e->program < 0 || e->program > 127)
            continue;
        last_program = e->program;
        runs.push_back({e->program, e->track});
    }
    return runs;
}

void ApplyChannelPercussion(int channel) {
    m_event* first = FirstMEvent();
    if (!first)
        return;
    for (m_event* e = first; e; e = e->next)
        if (e->channel == channel)
            e->percussion = cur_settings().percussion_flags[channel];
    reload_drums();
}

void ApplyChannel10Drums() {
    if (!FirstMEvent())
        return;
    MarkChannel10Drums();
    reload_drums();
}

int ReplaceChannelProgram(int channel, int old_program, int new_program) {
    int track = -1;
    for (m_event* e = FirstMEvent(); e; e = e->next) {
        if (e->channel != channel)
            continue;
        if (e->program == old_program)
            e->program = new_program;
        track = e->track;
    }
    return track;
}

void ReloadProgram(int program) {
    cur_bank().loaded_instruments[program] = 0;
    LoadInstruments(FirstMEvent());
}

void SetSpatialize(int on) {
    cur_settings().spatialize_flag = on;
    if (on)
        ClearSpatialDelayLines();
}

bool ReadPatchSet(const char* path, std::string* problem) {
    const int sets_before = cur_bank().patch_sets_read;
    LoadIniFile(path);
    if (path && problem)
        *problem = SoundFontProblem();
    return cur_bank().patch_sets_read != sets_before;
}

std::vector<song_sound> SongSounds() {
    std::set<int> programs, drum_notes;
    for (m_event* e = FirstMEvent(); e; e = e->next) {
        if (e->percussion)
            drum_notes.insert(e->note);
        else
            programs.insert(e->program & 127);
    }
    // A bank's preset is named as the bank names it; a patch by its path.
    auto plays = [](int slot) {
        const std::string& preset = PresetTakenFor(slot);
        return preset.empty() ? SlotSoundText(slot) : preset + " (SoundFont)";
    };
    std::vector<song_sound> sounds;
    for (int p : programs)
        sounds.push_back({false, p, plays(p)});
    for (int note : drum_notes)
        sounds.push_back({true, note, plays(DRUM_NAME_BASE + DrumSlot(note))});
    return sounds;
}

int NotesWithoutPatch() { return cur_bank().notes_without_patch; }

const std::vector<std::string>& MissingPatches() { return cur_bank().missing_patches; }

}  // namespace vornu
