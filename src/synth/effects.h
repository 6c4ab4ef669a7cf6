// The mixer's effect stages: the seven-tap smoothing filter, the three-stage echo reverb
// and the spatial delay lines. All state is static: it lives for the whole process, is
// kept from song to song and only moves on when the mixer runs a stage.
#pragma once
#include <cstdint>

#include "core/engine_parts.h"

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
// The effect stages of one engine, each as at program start when the engine is made.
struct effects_state {
    smoothing_filter filter_mono, filter_left, filter_right;
    reverb_unit reverb_mono, reverb_left, reverb_right;
    int delayL[SPATIAL_DELAY_ENTRIES] = {};
    int delayR[SPATIAL_DELAY_ENTRIES] = {};
    int16_t spatial_left_read = 1, spatial_left_write = 0;
    int16_t spatial_right_read = 1, spatial_right_write = 0;

    effects_state();
};

inline effects_state& cur_effects() { return *bound_parts.effects; }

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

}  // namespace vornu
