// The stop and end signals: flags set from the handlers, errno kept, the wake-up pipe
// (and the player without one), and the signal mask
// that threads started by the audio library inherit.
#include <gtest/gtest.h>

#include <poll.h>
#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "core/stop.h"

namespace vornu {
namespace {

bool wakeup_pending() {
    if (stop_wakeup_fd() < 0) return false;
    pollfd p{stop_wakeup_fd(), POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

// One test: the pipe is made once per process, so the run without it comes first.
TEST(StopSignals, FlagsPipeAndMask) {
    // pipe() fails: the handler still sets the flag, the player has no wake-up.
    FailNextWakeupPipe();
    InstallInterruptHandler();
    InstallEndHandlers();
    EXPECT_EQ(stop_wakeup_fd(), -1);
    errno = EDOM;
    raise(SIGINT);
    EXPECT_EQ(errno, EDOM);   // the handler gives errno back
    EXPECT_EQ(stop_flag, 1);
    ClearStop();
    EXPECT_EQ(stop_flag, 0);

    // With the pipe: every signal sets its flags and wakes the loop.
    InstallInterruptHandler();
    ASSERT_GE(stop_wakeup_fd(), 0);
    struct signal_case {
        int signal;
        int ends;
    };
    for (const signal_case c : {signal_case{SIGINT, 0}, {SIGTERM, 1}, {SIGHUP, 1}}) {
        SCOPED_TRACE(c.signal);
        end_flag = 0;
        errno = ERANGE;
        raise(c.signal);
        EXPECT_EQ(errno, ERANGE);
        EXPECT_EQ(stop_flag, 1);
        EXPECT_EQ(end_flag, c.ends);
        EXPECT_TRUE(wakeup_pending());
        ClearStop();
        EXPECT_EQ(stop_flag, 0);
        EXPECT_FALSE(wakeup_pending());
    }
    end_flag = 0;

    // Threads started while the signals are blocked (the audio library's) never run the
    // handlers; the caller's own mask comes back afterwards.
    sigset_t in_thread;
    {
        SignalsBlocked blocked;
        std::thread t([&] { pthread_sigmask(SIG_BLOCK, nullptr, &in_thread); });
        t.join();
    }
    for (int s : {SIGINT, SIGTERM, SIGHUP}) EXPECT_EQ(sigismember(&in_thread, s), 1) << s;
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) EXPECT_EQ(sigismember(&now, s), 0) << s;
}

// A stop asked for by the player itself is a call: the flag and the wake-up, and no signal
// sent to the process (with SIGINT blocked, none waits).
TEST(StopSignals, RequestStopSendsNoSignal) {
    InstallInterruptHandler();
    ASSERT_GE(stop_wakeup_fd(), 0);
    ClearStop();
    {
        SignalsBlocked blocked;
        RequestStop();
        EXPECT_EQ(stop_flag, 1);
        EXPECT_TRUE(wakeup_pending());
        sigset_t pending;
        sigpending(&pending);
        EXPECT_EQ(sigismember(&pending, SIGINT), 0);
    }
    ClearStop();
    EXPECT_EQ(stop_flag, 0);
    EXPECT_FALSE(wakeup_pending());
}

}  // namespace
}  // namespace vornu
