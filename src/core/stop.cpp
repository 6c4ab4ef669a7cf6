// SIGINT handling: a flag and a self-pipe, never a jump out of the handler.
#include "core/stop.h"

#include <fcntl.h>
#include <unistd.h>

namespace vornu {

volatile std::sig_atomic_t stop_flag = 0;

namespace {
int wake_pipe[2] = {-1, -1};

extern "C" void interrupt_handler(int) {
    stop_flag = 1;
    if (wake_pipe[1] >= 0) {
        char byte = 1;
        ssize_t r = write(wake_pipe[1], &byte, 1);  // a full pipe already wakes the loop
        (void)r;
    }
}
}  // namespace

void InstallInterruptHandler() {
    if (wake_pipe[0] < 0 && pipe(wake_pipe) == 0) {
        for (int fd : wake_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    struct sigaction sa {};
    sa.sa_handler = interrupt_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
}

int stop_wakeup_fd() { return wake_pipe[0]; }

void ClearStop() {
    if (wake_pipe[0] >= 0) {
        char buf[64];
        while (read(wake_pipe[0], buf, sizeof buf) > 0) {
        }
    }
    stop_flag = 0;
}

void RequestStop() {
    // Without an installed handler SIGINT would end the process; the flag is what counts.
    struct sigaction current {};
    sigaction(SIGINT, nullptr, &current);
    if (current.sa_handler == interrupt_handler)
        raise(SIGINT);
    else
        stop_flag = 1;
}

}  // namespace vornu
