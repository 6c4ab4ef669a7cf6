// Smoothing filter, reverb and spatial delay. Each stage takes and returns one 32-bit
// value per sounding step; the arithmetic (single-precision filter taps, double-precision
// echo gains, truncation toward zero) is part of the sound and must not be reordered.
#include "synth/effects.h"

#include <algorithm>
#include <cstring>

#include "core/settings.h"

namespace vornu {

const float filter_coefficients[8] = {0.0f, -0.0227f, 0.0f, 0.274f, 0.4974f, 0.274f, 0.0f, -0.0227f};

namespace {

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

// Both indices moved on by k steps that end at most at the line's end, where they wrap.
inline void advance_indices(int& r, int& w, long k, int length) {
    r += static_cast<int>(k);
    w += static_cast<int>(k);
    if (r >= length) r = 0;
    if (w >= length) w = 0;
}

// An echo stage over n steps, in place. Between two wraps of its indices a stage whose
// read index is ahead of its write index reads only inputs from before those steps (the
// value at read + i is overwritten only at a later step), so the echoes are formed first
// and the inputs stored after; otherwise it goes step by step.
void echo_run(float* ring, int length, double gain, int16_t& read_index, int16_t& write_index, int* x, long n) {
    int r = read_index, w = write_index;
    long t = 0;
    while (t < n) {
        if (r >= length || w >= length || r < 0 || w < 0) {
            // Not a state the stage reaches by itself: one step at a time as echo_stage.
            int16_t rr = static_cast<int16_t>(r), ww = static_cast<int16_t>(w);
            x[t] = echo_stage(ring, length, gain, rr, ww, x[t]);
            r = rr;
            w = ww;
            t++;
            continue;
        }
        const long k = std::min<long>(n - t, std::min(length - r, length - w));
        int* xs = x + t;
        if (r > w) {
            const float* in = ring + r;
            float* store = ring + w;
            float saved[REVERB_LENGTH_1];
            for (long i = 0; i < k; i++) saved[i] = static_cast<float>(xs[i]);
            for (long i = 0; i < k; i++)
                xs[i] = static_cast<int>(static_cast<double>(in[i]) * gain + static_cast<double>(xs[i]));
            std::memcpy(store, saved, sizeof(float) * static_cast<size_t>(k));
        } else {
            for (long i = 0; i < k; i++) {
                ring[w + i] = static_cast<float>(xs[i]);
                xs[i] = static_cast<int>(static_cast<double>(ring[r + i]) * gain + static_cast<double>(xs[i]));
            }
        }
        t += k;
        advance_indices(r, w, k, length);
    }
    read_index = static_cast<int16_t>(r);
    write_index = static_cast<int16_t>(w);
}

// A delay line over n steps, in place (x null: zeros in, nothing out). Between two wraps
// of its indices a line whose read index is ahead of its write index reads only entries
// stored before those steps, so it reads them all and then stores; otherwise, and while
// an index stands beyond a line that was shortened, step by step as delay_line.
void delay_run(int* line, int length_setting, int16_t& read_index, int16_t& write_index, int* x, long n) {
    const int length = line_length(length_setting);
    int r = read_index, w = write_index;
    long t = 0;
    while (t < n) {
        if (r >= length || w >= length || r < 0 || w < 0) {
            int16_t rr = static_cast<int16_t>(r), ww = static_cast<int16_t>(w);
            const int y = delay_line(line, length_setting, rr, ww, x ? x[t] : 0);
            if (x) x[t] = y;
            r = rr;
            w = ww;
            t++;
            continue;
        }
        const long k = std::min<long>(n - t, std::min(length - r, length - w));
        if (!x) {
            if (r > w) {
                std::memset(line + w, 0, sizeof(int) * static_cast<size_t>(k));
            } else {
                for (long i = 0; i < k; i++) line[w + i] = 0;
            }
        } else if (r > w) {
            int saved[SPATIAL_DELAY_ENTRIES];
            int* xs = x + t;
            std::memcpy(saved, xs, sizeof(int) * static_cast<size_t>(k));
            std::memcpy(xs, line + r, sizeof(int) * static_cast<size_t>(k));
            std::memcpy(line + w, saved, sizeof(int) * static_cast<size_t>(k));
        } else {
            int* xs = x + t;
            for (long i = 0; i < k; i++) {
                line[w + i] = xs[i];
                xs[i] = line[r + i];
            }
        }
        t += k;
        advance_indices(r, w, k, length);
    }
    read_index = static_cast<int16_t>(r);
    write_index = static_cast<int16_t>(w);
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

void SmoothingFilterRun(smoothing_filter& f, int* x, long n) {
    if (n <= 0) return;
    if (f.read != ((f.write + 1) & 7) || f.write > 7) {
        for (long t = 0; t < n; t++) x[t] = SmoothingFilter(f, x[t]);
        return;
    }
    // With read one ahead of write, tap k of a step reads the input of 7 - k steps
    // before: the last seven inputs, then this run's, in one line.
    constexpr long CHUNK = 1024;
    float line[7 + CHUNK];
    const float* c = filter_coefficients;
    for (int j = 0; j < 7; j++) line[j] = f.history[(f.write + 1 + j) & 7];
    float eighth = 0.0f;   // the input of step n - 8, left in the entry no tap reads
    for (long first = 0; first < n; first += CHUNK) {
        const long k = std::min(CHUNK, n - first);
        int* xs = x + first;
        for (long t = 0; t < k; t++) line[7 + t] = static_cast<float>(xs[t]);
        if (n - 8 >= first && n - 8 < first + k) eighth = line[7 + (n - 8 - first)];
        for (long t = 0; t < k; t++) {
            float acc = line[t + 1] * c[1];
            acc = acc + line[t + 3] * c[3];
            acc = acc + line[t + 4] * c[4];
            acc = acc + line[t + 5] * c[5];
            acc = acc + c[7] * line[t + 7];
            xs[t] = static_cast<int>(acc);
        }
        std::memmove(line, line + k, sizeof(float) * 7);
    }
    // The ring as n steps leave it: the newest input at write + n - 1, the six before it
    // behind; the eighth entry, read by no tap, keeps whatever the steps would leave.
    const unsigned w = (f.write + static_cast<unsigned>(n)) & 7;
    for (int j = 0; j < 7; j++) f.history[(w + 1 + j) & 7] = line[j];
    if (n >= 8) f.history[w & 7] = eighth;
    f.write = static_cast<uint8_t>(w);
    f.read = static_cast<uint8_t>((w + 1) & 7);
}

void ReverbRun(reverb_unit& r, int* x, long n) {
    echo_run(r.ring1, REVERB_LENGTH_1, REVERB_GAIN_1, r.read[0], r.write[0], x, n);
    echo_run(r.ring2, REVERB_LENGTH_2, REVERB_GAIN_2, r.read[1], r.write[1], x, n);
    echo_run(r.ring3, REVERB_LENGTH_3, REVERB_GAIN_3, r.read[2], r.write[2], x, n);
}

void SpatialDelayRun(int* left, int* right, long n) {
    delay_run(cur_effects().delayL, cur_settings().spatialize_left_delay, cur_effects().spatial_left_read, cur_effects().spatial_left_write, left, n);
    delay_run(cur_effects().delayR, cur_settings().spatialize_right_delay, cur_effects().spatial_right_read, cur_effects().spatial_right_write, right, n);
}

int SpatialDelayLeft(int left) {
    return delay_line(cur_effects().delayL, cur_settings().spatialize_left_delay, cur_effects().spatial_left_read, cur_effects().spatial_left_write, left);
}

int SpatialDelayRight(int right) {
    return delay_line(cur_effects().delayR, cur_settings().spatialize_right_delay, cur_effects().spatial_right_read, cur_effects().spatial_right_write, right);
}

void ClearSpatialDelayLines() {
    std::memset(cur_effects().delayL, 0, sizeof(int) * SPATIAL_DELAY_ENTRIES);
    std::memset(cur_effects().delayR, 0, sizeof(int) * SPATIAL_DELAY_ENTRIES);
}

effects_state::effects_state() {
    init_filter(filter_mono);
    init_filter(filter_left);
    init_filter(filter_right);
    init_reverb(reverb_mono);
    init_reverb(reverb_left);
    init_reverb(reverb_right);
}

}  // namespace vornu
