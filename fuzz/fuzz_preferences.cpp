// libFuzzer harness for the preferences reader: any bytes are parsed as vornu.preferences
// (from memory); afterwards every switch is 0 or 1 and the rate one of the six the player
// offers. Runs in an empty directory, so a patch set the bytes name is not found there.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/preferences.h"
#include "app/settings.h"
#include "instruments/instruments.h"

using namespace vornu;

namespace {

bool in_empty_directory() {
    char name[] = "/tmp/vornu-fuzz-prefs-XXXXXX";
    if (!mkdtemp(name) || chdir(name) != 0) std::abort();
    // The directory stays empty; it is removed at the end of the run.
    static std::string dir = name;
    std::atexit([] { rmdir(dir.c_str()); });
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = in_empty_directory();
    (void)ready;
    reset_settings();
    reset_instruments();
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
