// The stop signal. SIGINT (the Stop button raises it too) only sets stop_flag and wakes
// the event loop; every loop that can run long tests the flag after each toolkit poll
// and each block and returns at once. The recovery runs in one place, on the way back
// to the event loop.
#pragma once
#include <csignal>

namespace vornu {

extern volatile std::sig_atomic_t stop_flag;

// Installs the SIGINT handler (sets stop_flag, writes one byte to the wake-up pipe).
void InstallInterruptHandler();

// Read end of the wake-up pipe, or -1 before InstallInterruptHandler.
int stop_wakeup_fd();

// Drains the wake-up pipe and clears stop_flag; called by the recovery.
void ClearStop();

// Raises SIGINT on the own process (the Stop button, the end of a song played with Play).
void RequestStop();

}  // namespace vornu
