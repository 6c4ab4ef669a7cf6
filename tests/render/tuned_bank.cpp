// Writes the sound test's own SoundFont bank: programs 0, 24, 40, 56 and 73, each a sine
// that sounds A4 (440 Hz) at key 69 by another road through the format's tuning, so that a
// rendered A4 off 440 Hz is the player's fault and not the bank's. The sines are three
// seconds long and do not loop.
//   program 0:  two zones split at key 69; the upper one a 440 Hz sine rooted at 69
//   program 24: an A#4 sine recorded at 22050 Hz, rooted at 70: one semitone down
//   program 40: a sine 37 cents above 440 Hz, its sample's pitch correction -37 cents
//   program 56: a G4 sine with its root key overridden to 69, coarse tune +1 in the
//               instrument and +1 in the preset
//   program 73: a sine 30 cents below C5 rooted at 72 over every key, fine tune +10 in
//               the instrument and +20 in the preset's global zone
//   tuned_bank OUT.sf2
#include <cmath>
#include <cstdio>

#include "support/sf2_writer.h"

using namespace vornu::test;

namespace {

sf2_sample sine(const char* name, double frequency, uint32_t rate, uint8_t pitch) {
    return sf2_sample::sine(name, frequency, 3 * rate, rate, pitch);
}

double a4_times(double cents) { return 440.0 * std::pow(2.0, cents / 1200.0); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tuned_bank OUT.sf2\n");
        return 2;
    }
    sf2_file f;
    f.bank_name = "Tuned test bank";
    f.samples = {sine("A3", 220.0, 44100, 57),          sine("A4", 440.0, 44100, 69),
                 sine("A#4", a4_times(100), 22050, 70), sine("A4+37", a4_times(37), 32000, 69),
                 sine("G4", a4_times(-200), 44100, 67), sine("C5-30", a4_times(300 - 30), 48000, 72)};
    f.samples[3].correction = -37;
    f.instruments = {
        {"Split", {sf2_zone{{key_range(0, 68)}, 0}, sf2_zone{{key_range(69, 127)}, 1}}},
        {"Down a semitone", {sf2_zone{{}, 2}}},
        {"Corrected", {sf2_zone{{}, 3}}},
        {"Overridden", {sf2_zone{{gen(SF2_ROOT_KEY, 69), gen(SF2_COARSE_TUNE, 1)}, 4}}},
        {"Fine", {sf2_zone{{gen(SF2_FINE_TUNE, 10)}, 5}}},
    };
    f.presets = {
        {"Split", 0, 0, {sf2_zone{{}, 0}}},
        {"Down a semitone", 24, 0, {sf2_zone{{}, 1}}},
        {"Corrected", 40, 0, {sf2_zone{{}, 2}}},
        {"Overridden", 56, 0, {sf2_zone{{gen(SF2_COARSE_TUNE, 1)}, 3}}},
        {"Fine", 73, 0, {sf2_zone{{gen(SF2_FINE_TUNE, 20)}, -1}, sf2_zone{{}, 4}}},
    };
    return write_sf2(argv[1], f) ? 0 : 1;
}
