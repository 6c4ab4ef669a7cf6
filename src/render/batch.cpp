// Batch rendering on worker threads; see batch.h.
#include "render/batch.h"

#include <signal.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "vornu/vornu.h"

namespace vornu::render {
namespace {

constexpr const char* PROGRAM = "vornu-render";

// Only sets the engine's stop request; workers check it before taking each job and again after
// each render.
extern "C" void stop_batch(int) { vornu::request_stop(); }

// For example, "songs/a.mid" gives "a.mid". A path ending in '/' gives an empty name.
std::string base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies what a job wrote to standard error and closes its file.
void pass_on(FILE* messages) {
    // The job's writes left the position at the end, so the file is read back from its start. The
    // caller holds the lock, so one job's messages come out together.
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
        // For example, "x/song.mid" with dir "out" gives "out/song.wav". ".hidden", whose only dot
        // is at 0, gives ".hidden.wav".
        std::string output = prefix + (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".wav";
        // Collisions are found by comparing output strings, so "a/t.mid" and "b/t.MID" both map to
        // "t.wav" and are refused.
        auto [it, fresh] = taken.emplace(output, song);
        if (!fresh) {
            error = song + " and " + it->second + " would both be written to " + output;
            // An empty songs list also returns empty, but leaves error untouched.
            return {};
        }
        jobs.push_back({song, output});
    }
    return jobs;
}

int RenderBatch(const std::vector<batch_job>& jobs, int workers, bool progress,
                const std::function<int(const batch_job&, std::FILE* report)>& render_one) {
    if (workers < 1) workers = 1;
    // Clamps workers to 1..jobs.size(). With no jobs it becomes 0, so no thread is spawned and the
    // caller's work() returns at once.
    if (static_cast<size_t>(workers) > jobs.size()) workers = static_cast<int>(jobs.size());
    // A stop reaches every engine at once: each render returns what it has, and its song
    // leaves no file.
    struct sigaction sa {}, old_int {}, old_term {}, old_hup {};
    sa.sa_handler = stop_batch;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &old_int);
    sigaction(SIGTERM, &sa, &old_term);
    sigaction(SIGHUP, &sa, &old_hup);
    // Flushed before any job writes, so earlier output comes first.
    std::fflush(stdout);
    std::fflush(stderr);

    std::mutex lock;   // over everything below, and standard error
    size_t next = 0, finished = 0;
    std::vector<std::string> failed;
    auto work = [&] {
        for (;;) {
            size_t job;
            {
                std::lock_guard<std::mutex> hold(lock);
                // Checked under the lock, so no song starts after a stop.
                if (next >= jobs.size() || vornu::stop_requested()) return;
                job = next++;
            }
            const auto started = std::chrono::steady_clock::now();
            // If no temporary file can be made, the job writes straight to standard error, outside
            // the lock.
            std::FILE* messages = std::tmpfile();
            // Stays 1 when render_one throws, so an exception counts as a failure.
            int status = 1;
            try {
                status = render_one(jobs[job], messages ? messages : stderr);
            } catch (...) {
            }
            std::lock_guard<std::mutex> hold(lock);
            ++finished;
            const bool stopped = vornu::stop_requested();
            // Songs cut short by a stop are not listed; the interrupted message below covers them.
            if (status != 0 && !stopped) failed.push_back(jobs[job].song);
            if (messages) pass_on(messages);
            if (progress && !stopped) {
                const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                if (status == 0)
                    std::fprintf(stderr, "%s: [%zu/%zu] %s -> %s (%.1f s)\n", PROGRAM, finished, jobs.size(),
                                 jobs[job].song.c_str(), jobs[job].output.c_str(), seconds);
                else
                    std::fprintf(stderr, "%s: [%zu/%zu] %s FAILED\n", PROGRAM, finished, jobs.size(),
                                 jobs[job].song.c_str());
            }
        }
    };
    std::vector<std::thread> threads;
    // The calling thread is the last worker, so only workers - 1 threads are spawned.
    for (int i = 1; i < workers; ++i) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();

    // Restored only after every worker has joined, so a stop during any render still reaches the
    // engines.
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
    if (vornu::stop_requested()) {
        std::fprintf(stderr, "%s: interrupted; the songs not finished were not written\n", PROGRAM);
        return 130;
    }
    if (failed.empty()) return 0;
    std::string names;
    // For example, failures "a.mid" and "b.mid" give "a.mid, b.mid".
    for (const std::string& f : failed) names += (names.empty() ? "" : ", ") + f;
    std::fprintf(stderr, "%s: %zu of %zu songs failed: %s\n", PROGRAM, failed.size(), jobs.size(), names.c_str());
    return 1;
}

}  // namespace vornu::render
