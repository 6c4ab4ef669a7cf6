// The SoundFont 2 reader: opens a bank once, checks and indexes its preset headers, and
// turns a preset into the same instrument record a patch gives (one wave per key range),
// or one key of a drum kit into a percussion record, reading only those samples.
//
// The bank stays open (its descriptor, or the bytes it was given) for as long as the
// object lives; sample data is read when a preset or a drum key asks for it, straight into
// wave buffers, and each stretch of samples is read once however many presets use it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "instruments/instruments.h"

namespace vornu {

constexpr int SOUNDFONT_DRUM_BANK = 128;
// The velocity the waves of a preset are chosen for: zones outside it are left out.
constexpr int SOUNDFONT_VELOCITY = 100;

class soundfont {
public:
    // Opens and checks a bank file. Null, with the reason in error, when the file cannot be
    // opened, is not a SoundFont 2 bank, or holds less than its headers claim.
    static std::unique_ptr<soundfont> open(const std::string& path, std::string& error);
    // The same from bytes in memory (copied); name is used in messages only.
    static std::unique_ptr<soundfont> from_bytes(const uint8_t* bytes, size_t size, const std::string& name,
                                                 std::string& error);
    ~soundfont();
    soundfont(const soundfont&) = delete;
    soundfont& operator=(const soundfont&) = delete;

    const std::string& path() const;
    // The bank's own name (its INAM text), empty when it has none.
    const std::string& bank_name() const;

    int preset_count() const;
    // Index of the preset with that bank and program number, or -1. When a bank lists one
    // twice, the first one counts.
    int find_preset(int bank, int program) const;
    std::string preset_name(int preset) const;
    int preset_bank(int preset) const;
    int preset_program(int preset) const;

    // The preset as an instrument: one wave per run of keys that one zone covers at
    // SOUNDFONT_VELOCITY, ordered by falling root note. False, with the reason in error,
    // when no zone sounds at that velocity or its samples cannot be read; out is then left
    // as it was. Wave buffers stay allocated as long as the engine.
    bool read_instrument(int preset, instrument_def& out, std::string& error);
    // The same instrument with no sample read: every wave's data is null until read_wave
    // reads it (a song reads only the waves its notes play).
    bool read_instrument_layout(int preset, instrument_def& out, std::string& error);
    // Reads the samples of one wave of an instrument read_instrument_layout gave for the
    // preset, into its data.
    bool read_wave(int preset, int wave, instrument_def& inout, std::string& error);
    // The sound of one key of a drum kit preset, its pitch at that key folded into the rate.
    bool read_drum(int preset, int key, percussion_def& out, std::string& error);

    // Forgets which samples were read: the next preset reads them again. To be called when
    // the wave buffers are released.
    void forget_samples();

    // What the reader has taken from the file so far: bytes of sample data, and the end of
    // the furthest read (never past file_size).
    uint64_t sample_bytes_read() const;
    uint64_t furthest_read() const;
    uint64_t file_size() const;

    struct state;

private:
    explicit soundfont(std::unique_ptr<state> s);
    std::unique_ptr<state> s_;
};

// The bank the patch sets name. A patch-set line "SoundFont=PATH" (or a patch set that is
// a bank itself, or NameSoundFont directly) makes every program and drum slot that has no
// entry of its own play the bank's preset: program N its preset of bank 0, program N, and
// each drum note its key of the kit of bank 128, program 0. What the bank lacks falls back
// to the slot's patch (the built-in name, then the default set).

// Names the bank at path for the slots without an entry (an empty path names none). Every
// loaded flag is cleared, and the default set is read to stand behind the presets the bank
// lacks. Returns 1 when the bank opened; otherwise no bank plays, the slots play their
// patches, and SoundFontProblem says why. A bank once opened stays open and is not read
// again when named again.
int NameSoundFont(const std::string& name);
// A patch set made of the one line "SoundFont=path" (a relative path is found from the
// working directory): counts as a patch set read when the bank opened, and returns 1 then.
int LoadSoundFontFile(const char* path);
// The named bank, or null; and the path of the bank last named, whether it opened or not
// (empty when none is named).
soundfont* NamedSoundFont();
const std::string& NamedSoundFontPath();
// Why the bank the last patch set named could not be opened; empty when it opened, or
// when that patch set named none.
const std::string& SoundFontProblem();
void ForgetSoundFontProblem();
// Whether the bytes at the start of a file are those of a SoundFont 2 bank.
bool LooksLikeSoundFont(const uint8_t* head, size_t size);
// The preset the last LoadInstruments took from the bank for a slot (0..127 programs,
// 128.. drum slots: "kit / instrument"); empty when the slot took a patch or nothing.
const std::string& PresetTakenFor(int slot);
// For the song loader: the bank's sound for a slot without an entry of its own, put into
// the slot's table entry, and the name of what it took. False when no bank is named, the
// slot has an entry, or the bank has nothing for it.
// A program's waves come without their samples; FillSoundFontWave reads a wave's samples
// when a note first plays it.
bool TakeSoundFontProgram(int program, std::string& taken);
bool TakeSoundFontDrum(int slot, std::string& taken);
// Reads the samples of one wave of a program whose entry TakeSoundFontProgram gave; true
// when the wave has its samples.
bool FillSoundFontWave(int program, int wave);
// Forgets which samples the banks have read (their waves stay with the engine).
void ForgetSoundFontSamples();

}  // namespace vornu
