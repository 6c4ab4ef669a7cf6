// The piano's keys: the black and white pattern and the colour of an idle key.
#include "core/keys.h"

#include "core/settings.h"

namespace vornu {

// Key 0 is A0 (note 21); the pattern of black keys repeats every octave.
const char black_white[89] =
    "wbw"
    "wbwbwwbwbwbw" "wbwbwwbwbwbw" "wbwbwwbwbwbw" "wbwbwwbwbwbw"
    "wbwbwwbwbwbw" "wbwbwwbwbwbw" "wbwbwwbwbwbw"
    "w";

int KeyIdleColor(int key_index) {
    return key_index >= 0 && key_index < 88 && black_white[key_index] == 'b' ? 0 : cur_settings().white_key_bkg;
}

}  // namespace vornu
