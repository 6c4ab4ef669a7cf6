// The time text of the window's time boxes ("mm: ss"), shared by the mixer (playing time)
// and the window (total time). A song position in steps becomes whole seconds
// 2 * floor(steps / sample_rate); the total time is then scaled by the tempo.
#pragma once
#include <cstddef>
#include <cstdio>

namespace vornu {

inline int PlayingSeconds(unsigned steps, int rate) {
    return rate > 0 ? 2 * static_cast<int>(steps / static_cast<unsigned>(rate)) : 0;
}

inline int TotalSeconds(unsigned steps, int rate, float tempo_scale) {
    return static_cast<int>(static_cast<float>(PlayingSeconds(steps, rate)) * tempo_scale);
}

// Minutes and seconds, each with a leading "0" below 10: "00: 00", "01: 05", "100: 00".
inline void FormatTimeText(char* out, std::size_t size, int seconds) {
    int m = seconds / 60, r = seconds % 60;
    if (m < 10 && r < 10)
        std::snprintf(out, size, "0%d: 0%d", m, r);
    else if (m < 10)
        std::snprintf(out, size, "0%d: %d", m, r);
    else if (r < 10)
        std::snprintf(out, size, "%d: 0%d", m, r);
    else
        std::snprintf(out, size, "%d: %d", m, r);
}

}  // namespace vornu
