// The stop signal. SIGINT (and the Stop button, by a plain call) only sets stop_flag and
// wakes the event loop; every loop that can run long tests the flag after each toolkit poll
// and each block and returns at once. The recovery runs in one place, on the way back
// to the event loop. SIGTERM and SIGHUP stop the same way and also ask the loop to end
// the program once the recovery has closed the port and the raw file.
#pragma once
#include <atomic>

namespace vornu {

// Set from signal handlers and read everywhere: it must be a lock-free atomic.
extern std::atomic<int> stop_flag;
// Set by SIGTERM or SIGHUP: the event loop ends the program after the stop recovery.
extern std::atomic<int> end_flag;
static_assert(std::atomic<int>::is_always_lock_free);

// Installs the SIGINT handler (sets stop_flag, writes one byte to the wake-up pipe). When
// no pipe can be made the handler still sets the flag; the player then has no wake-up.
void InstallInterruptHandler();

// Installs the SIGTERM and SIGHUP handlers of the window program (stop and end_flag).
void InstallEndHandlers();

// Read end of the wake-up pipe, or -1 before InstallInterruptHandler or without a pipe.
int stop_wakeup_fd();

// Clears stop_flag and drains the wake-up pipe; called by the recovery. A stop that
// arrives meanwhile keeps its flag and its wake-up.
void ClearStop();

// Stops as SIGINT does, without a signal: sets stop_flag and wakes the event loop (the
// Stop button, the end of a song played with Play).
void RequestStop();

// Blocks SIGINT, SIGTERM and SIGHUP on the calling thread while it lives, so threads
// started meanwhile (the audio library's) inherit a mask that keeps the handlers on the
// player's own thread.
class SignalsBlocked {
public:
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    unsigned long saved_[16];   // the thread's former mask (a sigset_t)
};

// Test hook: makes the next InstallInterruptHandler behave as if pipe() failed.
void FailNextWakeupPipe();

}  // namespace vornu
