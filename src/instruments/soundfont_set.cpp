// The bank the patch sets name, and what the song loader takes from it: a program's
// preset or a drum key of the General MIDI kit, for the slots without an entry of their
// own. Banks stay open once opened, so naming one again (Load ini twice) reads nothing.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "instruments/instruments.h"
#include "instruments/soundfont.h"

namespace vornu {
namespace {

// The key of a bank: its real path, so that two names of one file open it once.
std::string bank_key(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) return resolved;
    return path;
}

void clear_loaded_flags() {
    for (int& flag : cur_bank().loaded_instruments) flag = 0;
    for (int& flag : cur_bank().loaded_percussion) flag = 0;
}

}  // namespace

int NameSoundFont(const std::string& name) {
    // The slots without an entry change what they play.
    clear_loaded_flags();
    cur_bank().named_bank = nullptr;
    cur_bank().named_path.clear();
    cur_bank().problem.clear();
    if (name.empty()) return 0;
    // "dir/./bank.sf2" reads as "dir/bank.sf2" in messages and --info.
    cur_bank().named_path = std::filesystem::path(name).lexically_normal().string();
    // The default set stands behind the bank (what it lacks, or all of it when it cannot
    // be read), even though a patch set was read.
    LoadDefaultPatchSetIfNone();
    const std::string key = bank_key(cur_bank().named_path);
    auto known = cur_bank().opened_banks.find(key);
    if (known == cur_bank().opened_banks.end()) {
        std::string error;
        std::unique_ptr<soundfont> bank = soundfont::open(cur_bank().named_path, error);
        if (!bank) {
            cur_bank().problem = error;
            return 0;
        }
        known = cur_bank().opened_banks.emplace(key, std::move(bank)).first;
    }
    cur_bank().named_bank = known->second.get();
    return 1;
}

int LoadSoundFontFile(const char* path) {
    if (!path) return 0;
    // A relative path is found from the working directory of the moment, as the names of
    // a patch set are, and kept whole so that a later change of directory does not lose it.
    std::string whole = path;
    char cwd[PATH_MAX];
    if (!whole.empty() && whole[0] != '/' && getcwd(cwd, sizeof cwd)) whole = std::string(cwd) + '/' + whole;
    // Like a patch-set file that cannot be opened, a bank that cannot be read does not
    // count as a patch set read: the default set still comes in.
    if (!NameSoundFont(whole)) return 0;
    cur_bank().patch_sets_read++;
    return 1;
}

soundfont* NamedSoundFont() { return cur_bank().named_bank; }
const std::string& NamedSoundFontPath() { return cur_bank().named_path; }
const std::string& SoundFontProblem() { return cur_bank().problem; }
void ForgetSoundFontProblem() { cur_bank().problem.clear(); }

bool LooksLikeSoundFont(const uint8_t* head, size_t size) {
    return size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "sfbk", 4) == 0;
}

bool TakeSoundFontProgram(int program, std::string& taken) {
    if (!cur_bank().named_bank || program < 0 || program > 127 || !SlotHoldsBuiltInName(program)) return false;
    const int preset = cur_bank().named_bank->find_preset(0, program);
    if (preset < 0) return false;
    instrument_def d{};
    std::string error;
    // A preset with nothing to play is not a fault: the slot's patch stands in. Its waves
    // are read as notes choose them (FillSoundFontWave).
    if (!cur_bank().named_bank->read_instrument_layout(preset, d, error)) return false;
    // The entry keeps its own program's name, as for a patch.
    std::memcpy(d.name, cur_bank().instrument_defs[program].name, sizeof d.name);
    cur_bank().instrument_defs[program] = d;
    cur_bank().loaded_instruments[program] = 1;
    cur_bank().program_bank[program] = cur_bank().named_bank;
    cur_bank().program_preset[program] = preset;
    taken = cur_bank().named_bank->preset_name(preset);
    return true;
}

bool FillSoundFontWave(int program, int wave) {
    if (program < 0 || program > 127 || !cur_bank().program_bank[program]) return false;
    instrument_def& d = cur_bank().instrument_defs[program];
    if (wave < 0 || wave >= d.num_samples || wave >= MAX_WAVES) return false;
    if (d.data[wave]) return true;
    std::string error;
    return cur_bank().program_bank[program]->read_wave(cur_bank().program_preset[program], wave, d, error);
}

bool TakeSoundFontDrum(int slot, std::string& taken) {
    if (!cur_bank().named_bank || slot < 0 || slot >= NUM_DRUM_SLOTS || !SlotHoldsBuiltInName(DRUM_NAME_BASE + slot))
        return false;
    const int kit = cur_bank().named_bank->find_preset(SOUNDFONT_DRUM_BANK, 0);
    if (kit < 0) return false;
    percussion_def d{};
    std::string error;
    if (!cur_bank().named_bank->read_drum(kit, FIRST_DRUM_NOTE + slot, d, error)) return false;
    cur_bank().percussion_defs[slot] = d;
    cur_bank().loaded_percussion[slot] = 1;
    taken = cur_bank().named_bank->preset_name(kit) + " / " + d.name;
    return true;
}

void ForgetSoundFontSamples() {
    for (auto& [key, bank] : cur_bank().opened_banks) bank->forget_samples();
}

}  // namespace vornu
