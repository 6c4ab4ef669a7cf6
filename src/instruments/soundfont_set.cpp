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

std::map<std::string, std::unique_ptr<soundfont>> opened_banks;
soundfont* named_bank = nullptr;
std::string named_path;   // the bank last named, whether it opened or not
std::string problem;
// The bank and preset whose layout each program took, for reading its waves later.
soundfont* program_bank[128];
int program_preset[128];

// The key of a bank: its real path, so that two names of one file open it once.
std::string bank_key(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) return resolved;
    return path;
}

void clear_loaded_flags() {
    for (int& flag : loaded_instruments) flag = 0;
    for (int& flag : loaded_percussion) flag = 0;
}

}  // namespace

int NameSoundFont(const std::string& name) {
    // The slots without an entry change what they play.
    clear_loaded_flags();
    named_bank = nullptr;
    named_path.clear();
    problem.clear();
    if (name.empty()) return 0;
    // "dir/./bank.sf2" reads as "dir/bank.sf2" in messages and --info.
    named_path = std::filesystem::path(name).lexically_normal().string();
    // The default set stands behind the bank (what it lacks, or all of it when it cannot
    // be read), even though a patch set was read.
    LoadDefaultPatchSetIfNone();
    const std::string key = bank_key(named_path);
    auto known = opened_banks.find(key);
    if (known == opened_banks.end()) {
        std::string error;
        std::unique_ptr<soundfont> bank = soundfont::open(named_path, error);
        if (!bank) {
            problem = error;
            return 0;
        }
        known = opened_banks.emplace(key, std::move(bank)).first;
    }
    named_bank = known->second.get();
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
    patch_sets_read++;
    return 1;
}

soundfont* NamedSoundFont() { return named_bank; }
const std::string& NamedSoundFontPath() { return named_path; }
const std::string& SoundFontProblem() { return problem; }
void ForgetSoundFontProblem() { problem.clear(); }

bool LooksLikeSoundFont(const uint8_t* head, size_t size) {
    return size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "sfbk", 4) == 0;
}

bool TakeSoundFontProgram(int program, std::string& taken) {
    if (!named_bank || program < 0 || program > 127 || !SlotHoldsBuiltInName(program)) return false;
    const int preset = named_bank->find_preset(0, program);
    if (preset < 0) return false;
    instrument_def d{};
    std::string error;
    // A preset with nothing to play is not a fault: the slot's patch stands in. Its waves
    // are read as notes choose them (FillSoundFontWave).
    if (!named_bank->read_instrument_layout(preset, d, error)) return false;
    // The entry keeps its own program's name, as for a patch.
    std::memcpy(d.name, instrument_defs[program].name, sizeof d.name);
    instrument_defs[program] = d;
    loaded_instruments[program] = 1;
    program_bank[program] = named_bank;
    program_preset[program] = preset;
    taken = named_bank->preset_name(preset);
    return true;
}

bool FillSoundFontWave(int program, int wave) {
    if (program < 0 || program > 127 || !program_bank[program]) return false;
    instrument_def& d = instrument_defs[program];
    if (wave < 0 || wave >= d.num_samples || wave >= MAX_WAVES) return false;
    if (d.data[wave]) return true;
    std::string error;
    return program_bank[program]->read_wave(program_preset[program], wave, d, error);
}

bool TakeSoundFontDrum(int slot, std::string& taken) {
    if (!named_bank || slot < 0 || slot >= NUM_DRUM_SLOTS || !SlotHoldsBuiltInName(DRUM_NAME_BASE + slot))
        return false;
    const int kit = named_bank->find_preset(SOUNDFONT_DRUM_BANK, 0);
    if (kit < 0) return false;
    percussion_def d{};
    std::string error;
    if (!named_bank->read_drum(kit, FIRST_DRUM_NOTE + slot, d, error)) return false;
    percussion_defs[slot] = d;
    loaded_percussion[slot] = 1;
    taken = named_bank->preset_name(kit) + " / " + d.name;
    return true;
}

void ForgetSoundFontSamples() {
    for (auto& [key, bank] : opened_banks) bank->forget_samples();
}

void ForgetSoundFonts() {
    ForgetSoundFontSamples();
    for (soundfont*& bank : program_bank) bank = nullptr;
    named_bank = nullptr;
    named_path.clear();
    problem.clear();
    opened_banks.clear();
}

}  // namespace vornu
