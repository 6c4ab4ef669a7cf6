// libFuzzer harness for the preferences reader: any bytes are parsed as vornu.preferences
// (from memory); afterwards every switch is 0 or 1 and the rate one of the six the player
// offers. A patch set the bytes name is read if it exists (only a regular file is).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/preferences.h"
#include "core/settings.h"
#include "instruments/instruments.h"

using namespace vornu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    reset_settings();
    FILE* f = size ? fmemopen(const_cast<uint8_t*>(data), size, "r") : std::fopen("/dev/null", "r");
    if (!f) return 0;
    ParsePreferences(f);
    std::fclose(f);

    const int switches[] = {keyboard_on_flag, master_reverb_flag, spatialize_flag, humanize_flag,
                            ch10_drums_flag, keyboard_sync_flag, keyboard_mute_flag, keyboard_stereo_flag,
                            keyboard_filter_flag, keyboard_trace_flag, filter_mid_flag, filter_cfg_flag,
                            filter_all_flag};
    for (int s : switches)
        if (s != 0 && s != 1) __builtin_trap();
    bool known_rate = false;
    for (int rate : {44100, 32000, 22050, 16000, 11025, 8000}) known_rate |= sample_rate == rate;
    if (!known_rate) __builtin_trap();
    return 0;
}
