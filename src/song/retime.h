// Moving a loaded song's timing to another output rate.
#pragma once

namespace vornu {

// Rescales every step count of the playback list (starts, durations, the pitch-wheel
// positions and orig_max_sample_index) from old_rate to new_rate, so that the song keeps
// its speed in seconds: step × new_rate ÷ old_rate, cut toward zero. Each value lands
// within one step of what a fresh load at new_rate gives. The caller runs the instrument
// loader afterwards for the scaled starts and pitch steps.
void RetimeMEventList(int old_rate, int new_rate);

// A step count from old_rate to new_rate, the same rule (saturating at the unsigned range).
unsigned RetimeSteps(unsigned steps, int old_rate, int new_rate);

}  // namespace vornu
