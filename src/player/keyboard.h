// The computer-keyboard mode run from a caller's event loop: the keys come from the
// caller's key queue, and each run of the mode renders what the port (or, without one,
// the clock) has room for and says when the next run is due.
#pragma once
#include <chrono>
#include <cstdint>

namespace vornu {

constexpr int KEYBOARD_KEYS = 24;      // letter and digit keys, by position
constexpr int KEYBOARD_SECTIONS = 4;   // the letter rows' four ranges of the piano

// Where a run without a port stands against the clock: the samples made since origin.
struct keyboard_pace {
    std::chrono::steady_clock::time_point origin;
    long long samples = 0;
};

// The device code of key position n (0..KEYBOARD_KEYS-1): the key the caller queues.
uint16_t KeyboardKeyDevice(int n);

// Starts the mode with the caller's key queue: pending gives the device of the next
// queued event without taking it (0 for none) and never waits, take takes it (1 press,
// 0 release in *value). Opens the port and prepares the instrument; a run without a port
// is paced by the clock from now.
void BeginKeyboardMode(long (*pending)(), long (*take)(short* value));

// One run: the queued keys and the passes of the sounding notes while the port has room
// (without a port, while the clock allows), for at most a few milliseconds. Returns the
// seconds after which the next run is due (0: at once).
double RunKeyboardMode();

// Ends the mode: its port closes and qwerty_play_flag is cleared.
void EndKeyboardMode();

// The mode's port closed and qwerty_play_flag cleared, whether or not the mode runs (the
// program is ending).
void CloseKeyboardModeOutput();

}  // namespace vornu
