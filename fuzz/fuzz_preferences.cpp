// libFuzzer harness for the preferences reader: any bytes are parsed as vornu.preferences
// (from memory); afterwards every switch is 0 or 1 and the rate one of the six the player
// offers. A patch set the bytes name is read if it exists (only a regular file is).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "app/preferences.h"
#include "core/settings.h"
#include "instruments/instruments.h"
#include "player/engine.h"

using namespace vornu;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    scoped_engine fresh;
    FILE* f = size ? fmemopen(const_cast<uint8_t*>(data), size, "r") : std::fopen("/dev/null", "r");
    if (!f) return 0;
    ParsePreferences(f);
    std::fclose(f);

    const int switches[] = {cur_settings().keyboard_on_flag, cur_settings().master_reverb_flag, cur_settings().spatialize_flag, cur_settings().humanize_flag,
                            cur_settings().ch10_drums_flag, cur_settings().keyboard_sync_flag, cur_settings().keyboard_mute_flag, cur_settings().keyboard_stereo_flag,
                            cur_settings().keyboard_filter_flag, cur_settings().keyboard_trace_flag, cur_settings().filter_mid_flag, cur_settings().filter_cfg_flag,
                            cur_settings().filter_all_flag};
    for (int s : switches)
        if (s != 0 && s != 1) __builtin_trap();
    bool known_rate = false;
    for (int rate : {44100, 32000, 22050, 16000, 11025, 8000}) known_rate |= cur_settings().sample_rate == rate;
    if (!known_rate) __builtin_trap();
    return 0;
}
