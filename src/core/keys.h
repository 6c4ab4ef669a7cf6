// The piano's 88 keys as the keyboard display and the computer-keyboard synthesizer see
// them: which keys are black, and the colour of a key with no note on it.
#pragma once

namespace vornu {

// 'b' or 'w' for each of the 88 keys; key 0 is A0 (note 21).
extern const char black_white[89];

// A key's own colour with no note on it: 0 for a black key, white_key_bkg for a white one.
int KeyIdleColor(int key_index);

}  // namespace vornu
