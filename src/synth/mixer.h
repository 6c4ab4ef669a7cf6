// The playback mixer: voice slots, rendering steps, staging into 2000-sample blocks.
#pragma once
#include <cstdint>

namespace vornu {

struct m_event;

extern unsigned cur_sample_index;          // the step being rendered
extern m_event* cur_event_ptr;             // the next note to start, null after the last
extern int cur_control_message_index;      // the next pitch-wheel message
extern m_event* events_array[32];
extern float velocity_array[32];
extern int num_events_in_array;
extern float channel_pitch_ratio[16];
extern const int program_filter_flags[128];

// Plays the loaded song from the current position. mode 0 (Play button): at the end the
// position is rewound and the stop signal raised; mode 1 (play list): the controls are
// restored and it returns. A stop (stop_flag) makes it return at once in both modes.
void PlayMEvents(int mode);

// Empties voice slots from max_polyphony upward, keeping the count of sounding voices and
// the slot cursor consistent (the polyphony counter calls this).
void SetMaxPolyphony(int polyphony);

// Key display helpers shared with the window.
extern const char black_white[89];
int IdleKeyColor(int key_index);

}  // namespace vornu
