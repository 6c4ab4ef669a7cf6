// Batch rendering: many songs, each rendered by its own worker process. The engine keeps
// its song, tables and voices in global state, so one process renders one song; every
// output is the same as that of a single render of the song.
#pragma once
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

// Runs render_one(job) in a worker process for every job, at most workers at once, and
// waits for them all. Each worker's messages are passed on whole when it ends, after a
// line naming its song when it failed; when progress is set, one line per finished song.
// Returns 0 when every song rendered, 1 when some failed (all named on the last line),
// 130 when interrupted (running workers are stopped and leave no output).
int RenderBatch(const std::vector<batch_job>& jobs, int workers, bool progress,
                const std::function<int(const batch_job&)>& render_one);

}  // namespace vornu::render
