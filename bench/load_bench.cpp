// Loading a real song with the freepats patch set: reading and building the list, the
// first instrument load (every patch read from disk), and the reload that a tempo change
// causes (no patch read); and the first load of the same song from the SoundFont banks
// (FluidR3_GM, TimGM6mb), opening the bank each time. Runs in a temporary play directory
// that links "freepats" to the installed patches; skips when the song, the patches or the
// bank are not installed. bench/soundfont-load measures the same in whole processes,
// with their peak memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/settings.h"
#include "instruments/instruments.h"
#include "instruments/soundfont.h"
#include "song/event_list.h"
#include "song/tables.h"
#include "support/fresh_engine.h"

using namespace vornu;

namespace {

const char* const SONG = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";
const char* const FREEPATS = "/usr/share/midi/freepats";
// The build passes sources by absolute path, so the patch set is found from this file.
const std::string PATCH_SET =
    (std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "freepats.ini").string();

// A play directory for the whole run, entered once.
bool enter_play_dir() {
    static int state = -1;
    if (state >= 0) return state == 1;
    state = 0;
    if (!std::filesystem::exists(SONG) || !std::filesystem::is_directory(FREEPATS) ||
        !std::filesystem::exists(PATCH_SET))
        return false;
    std::string pattern = (std::filesystem::temp_directory_path() / "vornu-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    if (symlink(FREEPATS, (pattern + "/freepats").c_str()) != 0) return false;
    if (chdir(pattern.c_str()) != 0) return false;
    state = 1;
    return true;
}

bool read_song() {
    ResetChannelsForSongLoad();
    FILE* file = OpenMidiFile(SONG);
    if (!file || !ReadMidiFile(file)) return false;
    for (m_event* e = FirstMEvent(); e; e = e->next)
        if (e->channel == 9) e->percussion = cur_settings().ch10_drums_flag;
    return true;
}

int count_notes() {
    int n = 0;
    for (m_event* e = FirstMEvent(); e; e = e->next) ++n;
    return n;
}

void BM_ReadAndBuild(benchmark::State& state) {
    if (!enter_play_dir()) return state.SkipWithError("song or freepats not installed");
    test::renew(cur_settings());
    for (auto _ : state) {
        if (!read_song()) return state.SkipWithError("song read failed");
    }
    state.counters["notes"] = count_notes();
}

void BM_FirstLoadReadingPatches(benchmark::State& state) {
    if (!enter_play_dir()) return state.SkipWithError("song or freepats not installed");
    test::renew(cur_settings());
    for (auto _ : state) {
        test::renew_bank();   // every patch is read again
        LoadIniFile(PATCH_SET.c_str());
        if (!read_song()) return state.SkipWithError("song read failed");
        LoadInstruments(FirstMEvent());
    }
    int loaded = 0;
    for (int f : cur_bank().loaded_instruments) loaded += f;
    for (int f : cur_bank().loaded_percussion) loaded += f;
    state.counters["patches"] = loaded;
    test::renew_bank();
}

const char* const BANKS[] = {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"};

void BM_FirstLoadFromSoundFont(benchmark::State& state) {
    const char* bank = BANKS[state.range(0)];
    if (!enter_play_dir()) return state.SkipWithError("song or freepats not installed");
    if (!std::filesystem::exists(bank)) return state.SkipWithError("bank not installed");
    state.SetLabel(std::filesystem::path(bank).filename().string());
    test::renew(cur_settings());
    double sample_bytes = 0;
    for (auto _ : state) {
        test::renew_bank();   // the bank is opened and every sample read again
        if (!LoadSoundFontFile(bank)) return state.SkipWithError("bank did not open");
        if (!read_song()) return state.SkipWithError("song read failed");
        LoadInstruments(FirstMEvent());
        sample_bytes = static_cast<double>(NamedSoundFont()->sample_bytes_read());
    }
    int from_bank = 0;
    for (int slot = 0; slot < DRUM_NAME_BASE + NUM_DRUM_SLOTS; ++slot) from_bank += !PresetTakenFor(slot).empty();
    state.counters["presets"] = from_bank;
    state.counters["sample_MB"] = sample_bytes / 1e6;
    test::renew_bank();
}

void BM_ReloadAfterTempoChange(benchmark::State& state) {
    if (!enter_play_dir()) return state.SkipWithError("song or freepats not installed");
    test::renew(cur_settings());
    test::renew_bank();
    LoadIniFile(PATCH_SET.c_str());
    if (!read_song()) return state.SkipWithError("song read failed");
    LoadInstruments(FirstMEvent());
    float tempos[] = {1.25f, 0.8f};
    int i = 0;
    for (auto _ : state) {
        cur_settings().tempo = tempos[i ^= 1];
        LoadInstruments(FirstMEvent());
        benchmark::DoNotOptimize(cur_events().max_sample_index);
    }
    state.counters["notes"] = count_notes();
    test::renew_bank();
    test::renew(cur_settings());
}

}  // namespace

BENCHMARK(BM_ReadAndBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLoadReadingPatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLoadFromSoundFont)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadAfterTempoChange)->Unit(benchmark::kMicrosecond);
