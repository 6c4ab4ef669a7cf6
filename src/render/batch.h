// Batch rendering: many songs, each rendered by its own engine on one of a few worker
// threads; every output is the same as that of a single render of the song.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vornu::render {

struct batch_job {
    std::string song;     // as given on the command line
    std::string output;   // the file the worker writes
};

// The output of each song in a batch: DIR/NAME.wav, NAME being the song's file name less
// its extension. dir may be empty (the current directory). Two songs that would write
// the same file are reported in error and the result is empty.
std::vector<batch_job> PlanBatch(const std::vector<std::string>& songs, const std::string& dir, std::string& error);

// Runs render_one(job, report) on one of `workers` threads for every job, and waits for
// them all. render_one writes its messages to report, a file of the job's own, which is
// passed on to standard error whole when the job ends; when progress is set, one line per
// finished song follows. Returns 0 when every song rendered, 1 when some failed (all
// named on the last line), 130 when interrupted (SIGINT, SIGTERM or SIGHUP: the songs
// under way stop and leave no output, and no other starts).
int RenderBatch(const std::vector<batch_job>& jobs, int workers, bool progress,
                const std::function<int(const batch_job&, std::FILE* report)>& render_one);

}  // namespace vornu::render
