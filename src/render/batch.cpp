// Batch rendering in worker processes; see batch.h.
#include "render/batch.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>

namespace vornu::render {
namespace {

constexpr const char* PROGRAM = "vornu-render";

volatile sig_atomic_t batch_stop_flag = 0;
extern "C" void stop_batch(int) { batch_stop_flag = 1; }

std::string base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct worker {
    size_t job;
    FILE* messages;   // the worker's standard output and error, passed on when it ends
    std::chrono::steady_clock::time_point started;
};

// Copies what a worker wrote to standard error and closes its file.
void pass_on(FILE* messages) {
    std::rewind(messages);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, messages)) > 0) std::fwrite(buf, 1, n, stderr);
    std::fclose(messages);
}

}  // namespace

std::vector<batch_job> PlanBatch(const std::vector<std::string>& songs, const std::string& dir, std::string& error) {
    std::vector<batch_job> jobs;
    std::map<std::string, std::string> taken;   // output -> song
    std::string prefix = dir.empty() ? std::string() : (dir.back() == '/' ? dir : dir + "/");
    for (const std::string& song : songs) {
        std::string name = base_name(song);
        size_t dot = name.rfind('.');
        std::string output = prefix + (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".wav";
        auto [it, fresh] = taken.emplace(output, song);
        if (!fresh) {
            error = song + " and " + it->second + " would both be written to " + output;
            return {};
        }
        jobs.push_back({song, output});
    }
    return jobs;
}

int RenderBatch(const std::vector<batch_job>& jobs, int workers, bool progress,
                const std::function<int(const batch_job&)>& render_one) {
    if (workers < 1) workers = 1;
    struct sigaction sa {}, old_int {}, old_term {}, old_hup {}, old_chld {};
    sa.sa_handler = stop_batch;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &old_int);
    sigaction(SIGTERM, &sa, &old_term);
    sigaction(SIGHUP, &sa, &old_hup);
    // A parent that ignores SIGCHLD (a shell script, a service manager) hands that on
    // through exec, and the kernel then reaps the workers itself: waitpid would find no
    // child to report. The batch waits for its own workers, so it takes the default.
    struct sigaction chld {};
    chld.sa_handler = SIG_DFL;
    sigemptyset(&chld.sa_mask);
    sigaction(SIGCHLD, &chld, &old_chld);

    std::map<pid_t, worker> running;
    std::vector<std::string> failed;
    size_t next = 0, finished = 0;
    bool stopped = false, lost = false;
    std::fflush(stdout);
    std::fflush(stderr);

    while (next < jobs.size() || !running.empty()) {
        if (batch_stop_flag && !stopped) {
            stopped = true;
            for (auto& [pid, w] : running) kill(pid, SIGTERM);
        }
        while (!stopped && next < jobs.size() && static_cast<int>(running.size()) < workers) {
            FILE* messages = std::tmpfile();
            pid_t pid = fork();
            if (pid == 0) {
                // The worker: the render's own signal handling, messages into its file.
                sigaction(SIGINT, &old_int, nullptr);
                sigaction(SIGTERM, &old_term, nullptr);
                sigaction(SIGHUP, &old_hup, nullptr);
                if (messages) {
                    dup2(fileno(messages), STDOUT_FILENO);
                    dup2(fileno(messages), STDERR_FILENO);
                }
                // Whatever happens, the worker ends here and never returns into this loop.
                int status = 1;
                try {
                    status = render_one(jobs[next]);
                } catch (...) {
                }
                std::fflush(stdout);
                std::fflush(stderr);
                _exit(status);
            }
            if (pid < 0) {
                if (messages) std::fclose(messages);
                std::perror(PROGRAM);
                failed.push_back(jobs[next].song);
                ++next;
                continue;
            }
            running[pid] = {next, messages, std::chrono::steady_clock::now()};
            ++next;
        }
        if (running.empty()) continue;

        int status = 0;
        pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0 && errno == EINTR) continue;   // a signal: look at the stop flag again
        if (pid < 0) {
            // The workers can no longer be waited for: what became of them is unknown.
            std::fprintf(stderr, "%s: cannot wait for the workers: %s\n", PROGRAM, std::strerror(errno));
            for (auto& [worker_pid, w] : running) {
                if (!stopped) failed.push_back(jobs[w.job].song);
                if (w.messages) pass_on(w.messages);
            }
            running.clear();
            lost = true;
            break;
        }
        auto it = running.find(pid);
        if (it == running.end()) continue;
        worker w = it->second;
        running.erase(it);
        ++finished;
        const batch_job& job = jobs[w.job];
        bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!ok && !stopped) {
            failed.push_back(job.song);
            if (WIFSIGNALED(status))
                std::fprintf(stderr, "%s: %s: the worker ended on signal %d\n", PROGRAM, job.song.c_str(),
                             WTERMSIG(status));
        }
        if (w.messages) pass_on(w.messages);
        if (progress && !stopped) {
            double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - w.started).count();
            if (ok)
                std::fprintf(stderr, "%s: [%zu/%zu] %s -> %s (%.1f s)\n", PROGRAM, finished, jobs.size(),
                             job.song.c_str(), job.output.c_str(), seconds);
            else
                std::fprintf(stderr, "%s: [%zu/%zu] %s FAILED\n", PROGRAM, finished, jobs.size(), job.song.c_str());
        }
    }

    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
    sigaction(SIGCHLD, &old_chld, nullptr);
    if (lost && !stopped)
        for (; next < jobs.size(); ++next) failed.push_back(jobs[next].song);   // never started
    if (stopped) {
        std::fprintf(stderr, "%s: interrupted; the songs not finished were not written\n", PROGRAM);
        return 130;
    }
    if (failed.empty()) return 0;
    std::string names;
    for (const std::string& f : failed) names += (names.empty() ? "" : ", ") + f;
    std::fprintf(stderr, "%s: %zu of %zu songs failed: %s\n", PROGRAM, failed.size(), jobs.size(), names.c_str());
    return 1;
}

}  // namespace vornu::render
