// Instrument loading: reads the patches a song needs and writes into every note its wave,
// pitch step, loop count, key and tempo-scaled start; scales the pitch-wheel timeline.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/settings.h"
#include "instruments/instruments.h"
#include "instruments/soundfont.h"
#include "song/event_list.h"

namespace vornu {
namespace {

constexpr double SEMITONE = 1.0594631;

// Position × tempo, cut to an unsigned integer; a product beyond the unsigned range (a
// tempo far outside the slider's) is held at the largest position instead of wrapping.
unsigned scale_position(double position, float factor) {
    float scaled = static_cast<float>(position) * factor;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 4294967295.0f) return std::numeric_limits<unsigned>::max();
    return static_cast<unsigned>(scaled);
}

// The key of a patch path: relative paths depend on the working directory of the moment.
std::string patch_key(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + '/' + path;
}

void note_missing(const std::string& path) {
    for (const std::string& m : cur_bank().missing_patches)
        if (m == path) return;
    cur_bank().missing_patches.push_back(path);
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The files to try for a slot, in order: its own name, then the default set's patch when
// the slot still holds its built-in name. A built-in name with no file is passed over
// quietly, so that a folder without patches plays the default set without a word.
std::vector<std::string> slot_candidates(int slot) {
    std::vector<std::string> paths{SlotPatchPath(slot)};
    const std::string fallback = FallbackPatchPath(slot);
    if (!fallback.empty() && fallback != paths[0]) {
        if (!file_exists(paths[0])) paths.clear();
        paths.push_back(fallback);
    }
    return paths;
}

bool take_drum(int slot, const std::string& path) {
    const std::string key = patch_key(path);
    if (auto known = cur_bank().read_drums.find(key); known != cur_bank().read_drums.end()) {
        cur_bank().percussion_defs[slot] = known->second;
    } else if (ConvertPAT(path.c_str(), slot, 1)) {
        cur_bank().percussion_defs[slot] = cur_bank().converted_percussion_def;
        cur_bank().read_drums[key] = cur_bank().converted_percussion_def;
    } else {
        return false;
    }
    cur_bank().loaded_percussion[slot] = 1;
    cur_bank().patch_taken[DRUM_NAME_BASE + slot] = path;
    cur_bank().preset_taken[DRUM_NAME_BASE + slot].clear();
    return true;
}

bool take_program(int program, const std::string& path) {
    const std::string key = patch_key(path);
    if (auto known = cur_bank().read_programs.find(key); known != cur_bank().read_programs.end()) {
        // The waves are shared; the entry keeps its own program's name.
        char name[sizeof cur_bank().instrument_defs[program].name];
        std::memcpy(name, cur_bank().instrument_defs[program].name, sizeof name);
        cur_bank().instrument_defs[program] = known->second;
        std::memcpy(cur_bank().instrument_defs[program].name, name, sizeof name);
    } else if (ConvertPAT(path.c_str(), program, 0)) {
        cur_bank().instrument_defs[program] = cur_bank().converted_instrument_def;
        cur_bank().read_programs[key] = cur_bank().converted_instrument_def;
    } else {
        return false;
    }
    cur_bank().loaded_instruments[program] = 1;
    cur_bank().patch_taken[program] = path;
    cur_bank().preset_taken[program].clear();
    return true;
}

// The named SoundFont bank's sound for a slot without an entry of its own; the patches
// stand behind what the bank lacks.
bool take_soundfont(int slot) {
    std::string preset;
    const bool taken = slot < DRUM_NAME_BASE ? TakeSoundFontProgram(slot, preset)
                                             : TakeSoundFontDrum(slot - DRUM_NAME_BASE, preset);
    if (!taken) return false;
    cur_bank().patch_taken[slot].clear();
    cur_bank().preset_taken[slot] = preset;
    return true;
}

// Returns whether the slot has a patch to play.
bool load_drum(int slot) {
    if (cur_bank().loaded_percussion[slot]) return true;
    if (cur_bank().drum_failed[slot]) return false;
    if (take_soundfont(DRUM_NAME_BASE + slot)) return true;
    const std::vector<std::string> paths = slot_candidates(DRUM_NAME_BASE + slot);
    for (const std::string& path : paths)
        if (take_drum(slot, path)) return true;
    cur_bank().loaded_percussion[slot] = 0;
    cur_bank().drum_failed[slot] = true;
    note_missing(paths.back());
    return false;
}

bool load_program(int program) {
    if (cur_bank().loaded_instruments[program]) return true;
    if (cur_bank().program_failed[program]) return false;
    if (take_soundfont(program)) return true;
    const std::vector<std::string> paths = slot_candidates(program);
    for (const std::string& path : paths)
        if (take_program(program, path)) return true;
    cur_bank().loaded_instruments[program] = 0;
    cur_bank().program_failed[program] = true;
    note_missing(paths.back());
    return false;
}

// A note with no sound: the mixer drops a note whose sample_end is 0.
void silence(m_event& e) {
    e.data = nullptr;
    e.sample_end = 0;
    e.step_size = 0.0f;
    e.looping = e.saved_looping = 0;
}

void set_drum(m_event& e, const percussion_def& d) {
    e.data = d.data;
    e.sample_end = d.data ? d.length : 0;
    e.looping = e.saved_looping = 0;
    if (d.rate == 0 || !d.data) {
        e.step_size = 0.0f;
        return;
    }
    float r = static_cast<float>(cur_settings().sample_rate) / static_cast<float>(d.rate);
    e.step_size = 1.0f / (r / 2.0f);
}

// The wave that plays note t. Waves run from the highest root note down: the first one not
// above the note, or the lowest wave for notes below all of them.
int wave_for(const instrument_def& i, int t) {
    int waves = i.num_samples;
    if (waves > MAX_WAVES) waves = MAX_WAVES;
    int k = 0;
    if (waves > 0) {
        k = waves - 1;
        for (int w = 0; w < waves; ++w) {
            if (i.root_note[w] <= t) {
                k = w;
                break;
            }
        }
    }
    return k;
}

void set_melodic(m_event& e, const instrument_def& i, int t) {
    const int k = wave_for(i, t);
    e.data = i.data[k];
    e.loop_start = i.loop_start[k];
    e.loop_end = i.loop_end[k];
    e.sample_end = i.data[k] ? i.length[k] : 0;
    if (!e.data || i.wave_rate[k] == 0) {
        silence(e);
        return;
    }

    // A loop must run forward and end inside the wave; a wave whose loop is empty or
    // reaches past its end plays through once instead of looping.
    int looping = i.looping;
    if (looping == 1) {
        if (i.loop_end[k] > i.loop_start[k] && i.loop_end[k] <= e.sample_end) {
            e.loop_count = e.saved_loop_count = static_cast<int>(e.duration / (i.loop_end[k] - i.loop_start[k]));
        } else {
            looping = 0;
        }
    }
    e.looping = e.saved_looping = looping;

    float r = static_cast<float>(cur_settings().sample_rate) / static_cast<float>(i.wave_rate[k]);
    float ratio = static_cast<float>(std::pow(SEMITONE, t - i.root_note[k]));
    e.step_size = ratio / (r / 2.0f);
}

}  // namespace

const std::string& PatchTakenFor(int slot) {
    static const std::string none;
    if (slot < 0 || slot >= DRUM_NAME_BASE + NUM_DRUM_SLOTS) return none;
    return cur_bank().patch_taken[slot];
}

const std::string& PresetTakenFor(int slot) {
    static const std::string none;
    if (slot < 0 || slot >= DRUM_NAME_BASE + NUM_DRUM_SLOTS) return none;
    return cur_bank().preset_taken[slot];
}

std::string SlotSoundText(int slot) {
    if (!PresetTakenFor(slot).empty()) return "soundfont preset \"" + PresetTakenFor(slot) + "\"";
    const std::string& path = PatchTakenFor(slot);
    return path.empty() ? std::string("-") : path;
}

void ForgetReadPatches() {
    cur_bank().read_programs.clear();
    cur_bank().read_drums.clear();
    for (std::string& path : cur_bank().patch_taken) path.clear();
    for (std::string& preset : cur_bank().preset_taken) preset.clear();
    ForgetSoundFontSamples();
}

void LoadInstruments(m_event* first) {
    PrepareInstrumentTables();
    for (bool& f : cur_bank().program_failed) f = false;
    for (bool& f : cur_bank().drum_failed) f = false;
    cur_bank().missing_patches.clear();
    cur_bank().notes_without_patch = 0;

    for (m_event* e = first; e; e = e->next) {
        // A note that sounds right now (the loader runs between two mixer steps) goes on
        // from where it is: only its wave and step change.
        const bool sounding = cur_bank().note_is_sounding && cur_bank().note_is_sounding(e);
        const double position = e->position;
        const int16_t* const data = e->data;
        const int looping = e->looping;
        const int loop_count = e->loop_count;

        const int channel = (e->channel >= 0 && e->channel < 16) ? e->channel : 0;
        const int t = static_cast<int>(static_cast<float>(e->note + cur_settings().transpose) + cur_settings().channel_transpose[channel]);

        int key = t - 21;
        e->key_index = key < 0 ? 0 : (key > 87 ? 87 : key);

        if (e->percussion) {
            const int slot = DrumSlot(e->note);
            const bool found = load_drum(slot);
            set_drum(*e, cur_bank().percussion_defs[slot]);
            // A patch read earlier keeps playing its old waves when a reload fails.
            if (!found && e->sample_end == 0) cur_bank().notes_without_patch++;
        } else if (e->program >= 0 && e->program < 128) {
            const bool found = load_program(e->program);
            // A program from a SoundFont bank reads a wave's samples when a note first
            // plays it.
            if (found && !cur_bank().preset_taken[e->program].empty())
                FillSoundFontWave(e->program, wave_for(cur_bank().instrument_defs[e->program], t));
            set_melodic(*e, cur_bank().instrument_defs[e->program], t);
            if (!found && e->sample_end == 0) cur_bank().notes_without_patch++;
        } else {
            silence(*e);
        }

        e->scaled_start = scale_position(e->start, cur_settings().tempo);
        cur_events().max_sample_index = e->scaled_start;
        e->position = e->saved_position = 0.0;
        if (sounding) {
            e->position = position;
            // The same wave keeps its loop passes; a new wave starts its loop afresh.
            if (e->data == data) {
                e->looping = looping;
                e->loop_count = loop_count;
            }
        }
    }

    for (int m = 0; m < cur_events().num_control_messages; ++m) {
        control_message& c = cur_events().control_messages[m];
        float exponent = (static_cast<float>(c.value - 8192) / 8192.0f) * 2.0f;
        c.ratio = static_cast<float>(std::pow(SEMITONE, exponent));
        // The step was stored in an int by the list builder: one past 2^31 steps comes back
        // negative and is read as the unsigned step it was, not as the song's start.
        unsigned scaled = scale_position(static_cast<unsigned>(c.position), cur_settings().tempo);
        c.scaled_position = static_cast<int>(scaled > static_cast<unsigned>(std::numeric_limits<int>::max())
                                                 ? std::numeric_limits<int>::max()
                                                 : scaled);
    }
}

}  // namespace vornu
