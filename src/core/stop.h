// The stop and end signals. SIGINT only sets stop_flag and wakes the window's event loop;
// SIGTERM and SIGHUP also set end_flag. The loop acts on them outside every callback
// (stops the song, ends the program); vornu-render ends its render. Work that can run
// long tests stop_flag and returns at once: the mixer after each block, the computer
// keyboard's loop, a port's wait for room.
#pragma once
#include <atomic>

namespace vornu {

// Set from signal handlers and read everywhere: it must be a lock-free atomic.
extern std::atomic<int> stop_flag;
// Set by SIGTERM or SIGHUP: the event loop ends the program, closing the ports and the
// raw file.
extern std::atomic<int> end_flag;
static_assert(std::atomic<int>::is_always_lock_free);

// Installs the SIGINT handler (sets stop_flag, writes one byte to the wake-up pipe). When
// no pipe can be made the handler still sets the flag; the player then has no wake-up.
void InstallInterruptHandler();

// Installs the SIGTERM and SIGHUP handlers of the window program (stop and end_flag).
void InstallEndHandlers();

// Read end of the wake-up pipe, or -1 before InstallInterruptHandler or without a pipe.
int stop_wakeup_fd();

// Clears stop_flag and drains the wake-up pipe; called by the event loop once it has
// acted on the stop. A stop that arrives meanwhile keeps its flag and its wake-up.
void ClearStop();

// Stops as SIGINT does, without a signal: sets stop_flag and wakes the event loop (the
// end of a song played whole with PlayMEvents(0)).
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
