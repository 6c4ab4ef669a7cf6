// The mixer's effect stages: the seven-tap smoothing filter, the three-stage echo reverb
// and the spatial delay lines. All state is static: it lives for the whole process, is
// kept from song to song and only moves on when the mixer runs a stage.
#pragma once
#include <cstdint>

namespace vornu {

// One smoothing filter instance: a ring of the last 8 inputs.
struct smoothing_filter {
    float history[8];
    uint8_t read;    // one ahead of write, so history[read + 7] is the newest input
    uint8_t write;
};

// Lengths and gains of the three echo stages, in the order they are applied.
constexpr int REVERB_LENGTH_1 = 1081, REVERB_LENGTH_2 = 750, REVERB_LENGTH_3 = 529;
constexpr double REVERB_GAIN_1 = 0.75, REVERB_GAIN_2 = 0.72, REVERB_GAIN_3 = 0.691;

// One reverb: three feed-forward echo stages in series.
struct reverb_unit {
    float ring1[2 * REVERB_LENGTH_1];
    float ring2[2 * REVERB_LENGTH_2];
    float ring3[2 * REVERB_LENGTH_3];
    int16_t read[3];
    int16_t write[3];
};

constexpr int SPATIAL_DELAY_ENTRIES = 4410;

extern const float filter_coefficients[8];

// Mono, left and right filter instances.
extern smoothing_filter filter_mono, filter_left, filter_right;
// The reverb on the reverb bus's mono sum, and the two that serve the left and right
// sums of that bus in stereo.
extern reverb_unit reverb_mono, reverb_left, reverb_right;
// Spatial delay rings; spatialize_left_delay / spatialize_right_delay entries are in use.
extern int delayL[SPATIAL_DELAY_ENTRIES];
extern int delayR[SPATIAL_DELAY_ENTRIES];

int SmoothingFilter(smoothing_filter& f, int x);
int Reverb(reverb_unit& r, int x);
int SpatialDelayLeft(int left);
int SpatialDelayRight(int right);

// The same stages over n consecutive steps, in place: x[t] becomes what the one-step
// function returns for x[t] at step t, and the state moves on exactly as n calls move it.
void SmoothingFilterRun(smoothing_filter& f, int* x, long n);
void ReverbRun(reverb_unit& r, int* x, long n);
// Both spatial lines over n steps, in place; a null line is fed zeros and its output is
// dropped (the lines advance in mono too).
void SpatialDelayRun(int* left, int* right, long n);

// Clears the first 4410 entries of delayL and delayR (spatialize switched on).
void ClearSpatialDelayLines();

// Puts every effect state back to its program-start value (tests).
void reset_effects();

}  // namespace vornu
