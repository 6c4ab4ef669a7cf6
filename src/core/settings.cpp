// The per-channel reset every song load performs.
#include "core/settings.h"

namespace vornu {

void ResetChannelsForSongLoad() {
    for (int i = 0; i < 16; i++) {
        // Percussion, pan-lock and reverb flags are all cleared, so a flag set during the previous
        // song does not carry over.
        cur_settings().percussion_flags[i] = 0;
        cur_settings().channel_transpose[i] = 0.0f;
        // Pan alternates by channel: index 0 (MIDI channel 1) gets 0.3, index 1 gets 0.7, index 2
        // gets 0.3 again, and so on through index 15.
        cur_settings().channel_pan[i] = (i % 2 == 0) ? 0.3f : 0.7f;
        cur_settings().channel_play_flags[i] = 1;
        cur_settings().keyboard_play_flags[i] = 1;
        cur_settings().channel_finetune[i] = 0.0f;
        cur_settings().lock_pan_flags[i] = 0;
        cur_settings().channel_reverb_flags[i] = 0;
    }
}

}  // namespace vornu
