// Stop and end signals: flags and a self-pipe, never a jump out of a handler.
#include "core/stop.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace vornu {

std::atomic<int> stop_flag{0};
std::atomic<int> end_flag{0};

namespace {
int wake_pipe[2] = {-1, -1};
bool fail_next_pipe = false;

void wake_loop() {
    if (wake_pipe[1] >= 0) {
        char byte = 1;
        ssize_t r = write(wake_pipe[1], &byte, 1);   // a full pipe already wakes the loop
        (void)r;
    }
}

extern "C" void interrupt_handler(int) {
    const int saved_errno = errno;   // the interrupted code may be about to read errno
    stop_flag = 1;
    wake_loop();
    errno = saved_errno;
}

extern "C" void end_handler(int) {
    const int saved_errno = errno;
    end_flag = 1;
    stop_flag = 1;
    wake_loop();
    errno = saved_errno;
}

void install(int signal_number, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // Neither handler may interrupt the other half way.
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaddset(&sa.sa_mask, SIGHUP);
    sa.sa_flags = SA_RESTART;
    sigaction(signal_number, &sa, nullptr);
}

void stop_signals(sigset_t* set) {
    sigemptyset(set);
    sigaddset(set, SIGINT);
    sigaddset(set, SIGTERM);
    sigaddset(set, SIGHUP);
}
}  // namespace

void InstallInterruptHandler() {
    if (wake_pipe[0] < 0) {
        const bool made = !fail_next_pipe && pipe(wake_pipe) == 0;
        fail_next_pipe = false;
        if (made) {
            for (int fd : wake_pipe) {
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
                fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
        } else {
            wake_pipe[0] = wake_pipe[1] = -1;
        }
    }
    install(SIGINT, interrupt_handler);
}

void InstallEndHandlers() {
    install(SIGTERM, end_handler);
    install(SIGHUP, end_handler);
}

int stop_wakeup_fd() { return wake_pipe[0]; }

void ClearStop() {
    // Clear first, drain after: a stop that arrives in between sets the flag again, and
    // if its byte went with the drain, the wake-up is given back below.
    stop_flag = 0;
    if (wake_pipe[0] >= 0) {
        char buf[64];
        while (read(wake_pipe[0], buf, sizeof buf) > 0) {
        }
        if (stop_flag) wake_loop();
    }
}

void RequestStop() {
    // What the SIGINT handler does, as a plain call: the process sends itself no signal.
    stop_flag = 1;
    wake_loop();
}

SignalsBlocked::SignalsBlocked() {
    static_assert(sizeof(saved_) >= sizeof(sigset_t));
    sigset_t block;
    stop_signals(&block);
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &block, &old);
    std::memcpy(saved_, &old, sizeof old);
}

SignalsBlocked::~SignalsBlocked() {
    sigset_t old;
    std::memcpy(&old, saved_, sizeof old);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void FailNextWakeupPipe() { fail_next_pipe = true; }

}  // namespace vornu
