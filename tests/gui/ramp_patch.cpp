// Writes the computer-keyboard test's patch: one wave of 32768 samples rising by one from 0,
// recorded at 11025 Hz at note 45, not looping. Played at note 45 at 44100 Hz, it advances
// half a sample a pass, so the sound rises slowly and never falls until the wave ends.
//   ramp_patch OUT.pat
#include <cstdio>

#include "support/pat_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ramp_patch OUT.pat\n");
        return 2;
    }
    vornu::test::pat_file pat;
    std::vector<int16_t> samples;
    for (int i = 0; i < 32768; i++) samples.push_back(static_cast<int16_t>(i));
    pat.waves.push_back(vornu::test::pat_wave::from_samples(samples));
    pat.waves.back().rate = 11025;
    pat.waves.back().root_frequency = vornu::test::note_frequency(45);
    return vornu::test::write_pat(argv[1], pat) ? 0 : 1;
}
