// Smoothing filter, reverb and spatial delay. Each stage takes and returns one 32-bit
// value per sounding step; the arithmetic (single-precision filter taps, double-precision
// echo gains, truncation toward zero) is part of the sound and must not be reordered.
#include "synth/effects.h"

#include <cstring>

#include "core/settings.h"

namespace vornu {

const float filter_coefficients[8] = {0.0f, -0.0227f, 0.0f, 0.274f, 0.4974f, 0.274f, 0.0f, -0.0227f};

smoothing_filter filter_mono, filter_left, filter_right;
reverb_unit reverb_mono, reverb_left, reverb_right;
int delayL[SPATIAL_DELAY_ENTRIES];
int delayR[SPATIAL_DELAY_ENTRIES];

namespace {

int16_t spatial_left_read = 1, spatial_left_write = 0;
int16_t spatial_right_read = 1, spatial_right_write = 0;

void init_filter(smoothing_filter& f) {
    std::memset(f.history, 0, sizeof f.history);
    f.read = 1;
    f.write = 0;
}

void init_reverb(reverb_unit& r) {
    std::memset(&r, 0, sizeof r);
    for (int i = 0; i < 3; i++) {
        r.read[i] = 1;
        r.write[i] = 0;
    }
}

struct effects_start_state {
    effects_start_state() { reset_effects(); }
} effects_start_state_instance;

// One echo stage: y = x + g * (the stage's input L - 1 steps ago).
inline int echo_stage(float* ring, int length, double gain, int16_t& read, int16_t& write, int x) {
    ring[write] = static_cast<float>(x);
    int y = static_cast<int>(static_cast<double>(ring[read]) * gain + static_cast<double>(x));
    if (++read >= length) read = 0;
    if (++write >= length) write = 0;
    return y;
}

// A line's length in use, kept inside the ring whatever the setting holds.
inline int line_length(int n) {
    if (n < 1) return 1;
    if (n > SPATIAL_DELAY_ENTRIES) return SPATIAL_DELAY_ENTRIES;
    return n;
}

inline int delay_line(int* line, int n, int16_t& read, int16_t& write, int x) {
    // Both indices stay below the ring size: they start at 1 and 0 and wrap at n.
    n = line_length(n);
    line[write] = x;
    int y = line[read];
    // (i + 1) mod n, dividing only when the index wraps.
    int next_read = read + 1, next_write = write + 1;
    read = static_cast<int16_t>(next_read >= n ? next_read % n : next_read);
    write = static_cast<int16_t>(next_write >= n ? next_write % n : next_write);
    return y;
}

}  // namespace

int SmoothingFilter(smoothing_filter& f, int x) {
    const float* c = filter_coefficients;
    float* h = f.history;
    const unsigned r = f.read;
    h[f.write & 7] = static_cast<float>(x);
    // The sum in tap order. Taps 0, 2 and 6 are zero: their products are +-0 and adding
    // them leaves every partial sum as it is, so they are left out.
    float acc = h[(r + 1) & 7] * c[1];
    acc = acc + h[(r + 3) & 7] * c[3];
    acc = acc + h[(r + 4) & 7] * c[4];
    acc = acc + h[(r + 5) & 7] * c[5];
    acc = acc + c[7] * h[(r + 7) & 7];
    f.read = static_cast<uint8_t>((f.read + 1) & 7);
    f.write = static_cast<uint8_t>((f.write + 1) & 7);
    return static_cast<int>(acc);
}

int Reverb(reverb_unit& r, int x) {
    x = echo_stage(r.ring1, REVERB_LENGTH_1, REVERB_GAIN_1, r.read[0], r.write[0], x);
    x = echo_stage(r.ring2, REVERB_LENGTH_2, REVERB_GAIN_2, r.read[1], r.write[1], x);
    x = echo_stage(r.ring3, REVERB_LENGTH_3, REVERB_GAIN_3, r.read[2], r.write[2], x);
    return x;
}

int SpatialDelayLeft(int left) {
    return delay_line(delayL, spatialize_left_delay, spatial_left_read, spatial_left_write, left);
}

int SpatialDelayRight(int right) {
    return delay_line(delayR, spatialize_right_delay, spatial_right_read, spatial_right_write, right);
}

void ClearSpatialDelayLines() {
    std::memset(delayL, 0, sizeof(int) * SPATIAL_DELAY_ENTRIES);
    std::memset(delayR, 0, sizeof(int) * SPATIAL_DELAY_ENTRIES);
}

void reset_effects() {
    init_filter(filter_mono);
    init_filter(filter_left);
    init_filter(filter_right);
    init_reverb(reverb_mono);
    init_reverb(reverb_left);
    init_reverb(reverb_right);
    ClearSpatialDelayLines();
    spatial_left_read = spatial_right_read = 1;
    spatial_left_write = spatial_right_write = 0;
}

}  // namespace vornu
