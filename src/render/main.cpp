// vornu-render: renders a MIDI song to an audio file with the player's own engine: the
// same song reading, instrument loading and mixer, with the blocks the mixer would send
// to its port written to a file instead, as fast as the machine allows.
#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "render/batch.h"
#include "render/output.h"
#include "vornu/vornu.h"

namespace vornu::render {
namespace {

constexpr const char* PROGRAM = "vornu-render";
constexpr int EXIT_FAILED = 1, EXIT_USAGE = 2, EXIT_INTERRUPTED = 130;

struct options {
    std::string song, output, ini, soundfont, cfg, directory;
    int rate = 44100, polyphony = 8, transpose = 0;
    double tempo = 1.0;
    bool stereo = false, filter = false, reverb = false, spatialize = false, humanize = false, no_drums = false;
    bool quiet = false, info = false;
    bool in_batch = false;   // one song of a batch: the batch reports progress
    std::string start_dir;   // the working directory the command line's paths are relative to
    bool rate_given = false, transpose_given = false, tempo_given = false;
};

// Where this thread's messages go: standard error, or the file of its song in a batch.
thread_local std::FILE* report = nullptr;
std::FILE* messages_out() { return report ? report : stderr; }

int fail(const std::string& file, const std::string& reason) {
    std::fprintf(messages_out(), "%s: %s: %s\n", PROGRAM, file.c_str(), reason.c_str());
    return EXIT_FAILED;
}

int usage_error(const std::string& message) {
    std::fprintf(messages_out(), "%s: %s\nUsage: %s [options] SONG.mid\nTry '%s --help' for more information.\n", PROGRAM,
                 message.c_str(), PROGRAM, PROGRAM);
    return EXIT_USAGE;
}

std::string current_directory() {
    std::vector<char> buf(4096);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return ".";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

std::string absolute(const std::string& base, const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    return base + "/" + path;
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Progress on standard error when it is a terminal.
struct progress_bar {
    bool shown = false;
    int last_percent = -1;
    long long total_frames = 2;
    void update(long long position) {
        if (!shown) return;
        double f = static_cast<double>(position) / static_cast<double>(total_frames);
        int percent = static_cast<int>(std::fmin(f, 1.0) * 100.0);
        if (percent == last_percent) return;
        last_percent = percent;
        int filled = percent * 40 / 100;
        std::fprintf(stderr, "\r%s: [%.*s%.*s] %3d%%", PROGRAM, filled, "########################################",
                     40 - filled, "........................................", percent);
        std::fflush(stderr);
    }
    void finish() {
        if (shown && last_percent >= 0) std::fprintf(stderr, "\r\033[K");
    }
};

// SIGINT, SIGTERM and SIGHUP stop the render, so that the temporary file is removed: the
// engine's render returns what it has, and the stop is seen afterwards.
extern "C" void stop_render(int) { vornu::request_stop(); }

void install_stop_handlers() {
    struct sigaction sa {};
    sa.sa_handler = stop_render;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // SIGINT as the player has it: calls it interrupts go on, and none of the three
    // interrupts its handler.
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaddset(&sa.sa_mask, SIGHUP);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
}

void print_info(const std::string& song, const vornu::SongSummary& s) {
    std::printf("song: %s\n", song.c_str());
    std::printf("tracks: %d\n", s.tracks);
    std::printf("notes: %d (%d melodic, %d percussion)\n", s.notes, s.notes - s.percussion_notes,
                s.percussion_notes);
    std::printf("total time: %s\n", vornu::format_time(s.total_seconds).c_str());
    if (!s.soundfont_path.empty())
        std::printf("soundfont: %s (%s)\n", s.soundfont_path.c_str(), s.soundfont_name.c_str());
    if (!s.soundfont_problem.empty()) std::printf("soundfont not read: %s\n", s.soundfont_problem.c_str());
    // One line per program and per drum note: its number, its count, a program's name, and
    // last what it plays: the SoundFont preset, the patch file, or "-" when neither could
    // be read, so that the columns stay put whatever a path's length.
    std::printf("programs:%s\n", s.programs.empty() ? " none" : "");
    for (const vornu::ProgramUse& p : s.programs)
        std::printf("  %3d %6d notes  %-24s %s\n", p.program, p.notes, p.name.c_str(), p.sound.c_str());
    std::printf("drum notes:%s\n", s.drum_notes.empty() ? " none" : "");
    for (const vornu::DrumNoteUse& d : s.drum_notes)
        std::printf("  %3d %6d notes  %s\n", d.note, d.notes, d.sound.c_str());
    std::printf("patches not loaded:%s\n", s.missing_patches.empty() ? " none" : "");
    for (const std::string& m : s.missing_patches) std::printf("  %s\n", m.c_str());
    if (s.notes_without_patch > 0) std::printf("notes without a patch: %d\n", s.notes_without_patch);
}

constexpr const char* PATCH_SET_HINT =
    "name a patch set with --ini FILE.ini or a SoundFont bank with --soundfont FILE.sf2, or with "
    "'ini_file: FILE.ini' in vornu.preferences";

// Whether the song can be opened as a file, checked before anything else is: the reason
// when it cannot, or is a directory.
std::optional<std::string> cannot_open_song(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::string(std::strerror(errno));
    struct stat st {};
    const bool directory = fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode);
    std::fclose(file);
    if (directory) return std::string("is a directory");
    return std::nullopt;
}

int render_song(const options& o, std::string& song_label) {
    // A stop from now on only sets the engine's stop request: no output file exists yet,
    // and the one made below is removed on every way out but a finished render.
    install_stop_handlers();
    const std::string start_dir = o.start_dir.empty() ? current_directory() : o.start_dir;
    const std::string cfg_path = absolute(start_dir, o.cfg);
    const std::string ini_path = absolute(start_dir, o.ini);
    const std::string soundfont_path = absolute(start_dir, o.soundfont);
    const std::string play_dir = o.directory.empty() ? start_dir : absolute(start_dir, o.directory);
    vornu::Engine engine;

    // The song: from the command line, or the last song of the configuration file that
    // exists (its path as the player would open it in the play directory, else beside the
    // configuration file).
    auto find_song = [&](const std::string& word) -> std::string {
        for (const std::string& base : {play_dir, directory_of(cfg_path), start_dir}) {
            std::string candidate = absolute(base, word);
            if (is_regular_file(candidate)) return candidate;
        }
        return {};
    };
    std::string song = o.song.empty() ? std::string() : absolute(start_dir, o.song);
    song_label = o.song;
    if (!o.cfg.empty()) {
        std::vector<std::string> named;
        if (vornu::Status listed = engine.song_config_songs(cfg_path, named); !listed)
            return fail(o.cfg, listed.message);
        for (const std::string& word : named) {
            if (!o.song.empty()) break;
            std::string found = find_song(word);
            if (found.empty()) continue;
            song = found;
            song_label = word;
        }
        if (song.empty()) return fail(o.cfg, "names no song that can be found");
    }
    if (auto problem = cannot_open_song(song)) return fail(song_label, *problem);

    std::string output = o.output;
    if (output.empty()) {
        std::string name = name_of(song);
        size_t dot = name.rfind('.');
        output = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".wav";
    }
    const std::string output_path = absolute(start_dir, output);
    std::optional<output_format> format = FormatForPath(output_path);
    if (!o.info && !format)
        return usage_error(output + ": unknown output format (use .wav, .flac, .ogg or .raw)");
    for (const std::string& input : {song, cfg_path, ini_path, soundfont_path}) {
        if (!o.info && !input.empty() && same_file(input, output_path))
            return fail(output, "is an input file; it is not overwritten");
    }

    if (chdir(play_dir.c_str()) != 0) return fail(o.directory, std::strerror(errno));

    // Settings: the preferences file of the play directory (when there is one), then the
    // options.
    engine.read_preferences("vornu.preferences");
    vornu::Settings settings = engine.settings();
    if (o.rate_given) settings.sample_rate = o.rate;
    if (o.stereo) settings.stereo = true;
    if (o.filter) settings.filter = true;
    // The player sends a channel to the reverb from its channel map; here --reverb sends
    // them all.
    if (o.reverb) settings.reverb = settings.reverb_every_channel = true;
    if (o.spatialize) settings.spatialize = true;
    if (o.humanize) settings.humanize = true;
    if (o.no_drums) settings.channel10_drums = false;
    settings.polyphony = o.polyphony;
    if (vornu::Status set = engine.set_settings(settings); !set) return usage_error(set.message);
    if (!o.ini.empty()) {
        if (vornu::Status read = engine.load_patch_set(ini_path); !read) return fail(o.ini, read.message);
    }
    // --soundfont: the patch set "SoundFont=FILE", after --ini so that its bank is the one
    // named when both name one.
    if (!o.soundfont.empty()) {
        if (vornu::Status read = engine.load_soundfont(soundfont_path); !read) return fail(o.soundfont, read.message);
    }
    // A bank named by a patch set (--ini or the preferences) that cannot be read.
    const std::string bank_problem = engine.summary().soundfont_problem;
    if (!bank_problem.empty() && !o.quiet && !o.info)
        std::fprintf(messages_out(), "%s: warning: soundfont not read: %s\n", PROGRAM, bank_problem.c_str());
    // Neither --ini nor the preferences named a patch set: the one installed for freepats.
    engine.load_default_patch_set();

    if (vornu::Status checked = engine.check_song(song); !checked) return fail(song_label, checked.message);

    const int rate = settings.sample_rate;
    const int channels = settings.stereo ? 2 : 1;
    output_file out;
    if (!o.info) {
        std::string error;
        if (!out.create(output_path, *format, rate, channels, error)) return fail(output, error);
    }

    // The song, loaded as the Load button does.
    vornu::LoadOptions load;
    if (o.tempo_given) load.speed = o.tempo;
    if (o.transpose_given) load.transpose = o.transpose;
    vornu::Status loaded;
    if (o.cfg.empty()) {
        loaded = engine.load_song(song, load);
    } else {
        // The configuration file as the player reads it, section by section; given a song
        // on the command line, only its track sections apply, to that song.
        vornu::SongConfigOptions config;
        config.load = load;
        config.find_song = find_song;
        if (!o.song.empty()) {
            loaded = engine.load_song(song, load);
            config.tracks_only = true;
        }
        if (loaded) loaded = engine.load_song_config(cfg_path, config);
    }
    // The patch reader's messages are warnings here; standard output is kept for --info.
    for (const std::string& line : engine.take_messages())
        if (!o.quiet) std::fprintf(messages_out(), "%s\n", line.c_str());
    const auto interrupted = [&out] {
        out.discard();
        std::fprintf(messages_out(), "%s: interrupted; nothing written\n", PROGRAM);
        return EXIT_INTERRUPTED;
    };
    if (vornu::stop_requested()) return interrupted();   // stopped while the song and its patches loaded
    if (!loaded) return fail(song_label, loaded.message);

    const vornu::SongSummary summary = engine.summary();
    if (o.info) {
        print_info(song_label, summary);
        return 0;
    }
    if (summary.notes == 0 && !o.quiet)
        std::fprintf(messages_out(), "%s: %s: warning: the song has no notes\n", PROGRAM, song_label.c_str());
    if (summary.notes > 0 && summary.notes_without_patch == summary.notes) {
        out.discard();
        return fail(song_label, "no note can sound: none of its " + std::to_string(summary.missing_patches.size()) +
                                    " patches could be read; " + PATCH_SET_HINT);
    }

    // Up to the last note's start, and two seconds of its sound: room for about the whole
    // song, reserved at once.
    out.expect((summary.last_note_frame + 2LL * rate) * channels);

    progress_bar progress;
    progress.shown = !o.quiet && !o.in_batch && isatty(STDERR_FILENO);
    // The song moves in steps of two frames; a song whose notes all start at once has one.
    progress.total_frames = std::max<long long>(summary.last_note_frame, 2);
    // The song through the engine's pull call, eight of its 2000-sample blocks (in mono) at
    // a time, straight into the file.
    constexpr long CHUNK_FRAMES = 8000;
    std::vector<int16_t> chunk(CHUNK_FRAMES * channels);
    for (long got; (got = engine.render(chunk.data(), CHUNK_FRAMES)) > 0;) {
        if (!out.write(chunk.data(), got * channels)) break;   // nothing more to gain from rendering
        progress.update(engine.position());
        if (got < CHUNK_FRAMES) break;
    }
    progress.finish();

    std::string error;
    if (vornu::stop_requested() && !out.failed()) return interrupted();
    if (!out.commit(error)) return fail(output, error);
    if (summary.notes_without_patch > 0 && !o.quiet)
        std::fprintf(messages_out(), "%s: %s: %d of %d notes had no patch (%zu patches missing; --info lists them)\n",
                     PROGRAM, song_label.c_str(), summary.notes_without_patch, summary.notes,
                     summary.missing_patches.size());
    if (progress.shown) {
        double seconds = static_cast<double>(out.samples_written()) / channels / rate;
        std::fprintf(messages_out(), "%s: wrote %s (%s, %d Hz %s)\n", PROGRAM, output.c_str(),
                     vornu::format_time(static_cast<int>(seconds)).c_str(), rate,
                     channels == 2 ? "stereo" : "mono");
    }
    return 0;
}

// One song: what goes wrong beyond the checks above (memory that runs out, above all)
// ends here, after the output's temporary file was removed on the way.
int run(const options& o) {
    std::string label = o.song.empty() ? o.cfg : o.song;
    try {
        return render_song(o, label);
    } catch (const std::bad_alloc&) {
        return fail(label, "out of memory");
    } catch (const std::exception& e) {
        return fail(label, e.what());
    } catch (...) {
        return fail(label, "unexpected error");
    }
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the directory path and the parents it lacks, as mkdir -p does (mode 0777 less the
// umask); true when it is a directory afterwards, else false with the reason.
bool make_directories(const std::string& path, std::string& error) {
    for (size_t end = path.find_first_not_of('/'); end != std::string::npos;) {
        end = path.find('/', end);
        const std::string part = path.substr(0, end);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            error = "cannot create " + part + ": " + std::strerror(errno);
            return false;
        }
        if (end != std::string::npos) end = path.find_first_not_of('/', end);
    }
    if (!is_directory(path)) {
        error = "not a directory";
        return false;
    }
    return true;
}

// Several songs (or -j): each on its own engine, -j at once, into the directory -o names.
int run_batch(const options& o, const std::vector<std::string>& songs, int workers) {
    if (o.info) return usage_error("--info takes one song");
    if (songs.empty()) return usage_error("-j renders the SONGs named on the command line");
    if (!o.output.empty() && o.output.back() != '/' && !is_directory(o.output))
        return usage_error("with several songs, -o names a directory (write it with a final /)");
    // A name with a final / is the directory to write into: made when missing, with its parents.
    std::string error;
    if (!o.output.empty() && !make_directories(o.output, error)) return fail(o.output, error);
    std::vector<batch_job> jobs = PlanBatch(songs, o.output, error);
    if (jobs.empty()) return usage_error(error);
    bool progress = !o.quiet && isatty(STDERR_FILENO);
    return RenderBatch(jobs, workers, progress, [&o](const batch_job& job, std::FILE* messages) {
        options one = o;
        one.song = job.song;
        one.output = job.output;
        one.in_batch = true;
        report = messages;
        const int status = run(one);
        report = nullptr;
        return status;
    });
}

int start(int argc, char** argv) {
    options o;
    std::vector<std::string> songs;
    int workers = 1;
    CLI::App app{"Renders a MIDI song to an audio file with Vornu's wavetable synthesizer.", PROGRAM};
    app.set_version_flag("--version", std::string("vornu-render ") + vornu::version());
    app.add_option("SONG", songs,
                   "the MIDI file to render (may be omitted with --cfg); with several, each is rendered to "
                   "its name with .wav in the directory -o names");
    app.add_option("-o,--output", o.output,
                   "output file; .wav, .flac, .ogg or .raw (headerless 16-bit, host order) "
                   "[default: SONG's name with .wav, in the current directory]");
    auto* rate = app.add_option("-r,--rate", o.rate, "sample rate in Hz [default: 44100]")
                     ->check(CLI::IsMember(std::vector<int>(std::begin(vornu::sample_rates), std::end(vornu::sample_rates))));
    app.add_flag("-s,--stereo", o.stereo, "two channels instead of one");
    app.add_flag("--filter", o.filter, "smoothing filter on the filtered programs");
    app.add_flag("--reverb", o.reverb, "reverb, with every channel sent to it (and so past the filter)");
    app.add_flag("--spatialize", o.spatialize, "spatial delay between left and right");
    app.add_flag("--humanize", o.humanize, "random delays on note starts");
    app.add_flag("--no-drums", o.no_drums, "channel 10 plays its programs instead of drums");
    app.add_option("-p,--polyphony", o.polyphony, "voices sounding at once [default: 8]")->check(CLI::Range(1, 16));
    auto* tempo = app.add_option("--tempo", o.tempo, "speed, as the tempo slider: 0.25 to 4 [default: 1]")
                      ->check(CLI::Range(0.25, 4.0));
    auto* transpose =
        app.add_option("--transpose", o.transpose, "semitones, -60 to 60 [default: 0]")->check(CLI::Range(-60, 60));
    app.add_option("--ini", o.ini, "patch-set file mapping programs and drums to patches");
    app.add_option("--soundfont", o.soundfont,
                   "SoundFont 2 bank (.sf2) for every program and drum note that --ini does not name");
    app.add_option("--cfg", o.cfg, "song configuration file: its song and its track programs");
    app.add_option("-C,--directory", o.directory,
                   "directory in which patch names and vornu.preferences are looked up [default: .]");
    app.add_flag("-q,--quiet", o.quiet, "no warnings, no progress");
    auto* jobs = app.add_option("-j,--jobs", workers, "songs rendered at once, each on its own thread [default: 1]")
                     ->check(CLI::Range(1, 64));
    app.add_flag("--info", o.info, "read and prepare the song, print a summary, render nothing");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::Success& e) {
        return app.exit(e);   // --version
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what());
    }
    if (songs.empty() && o.cfg.empty()) return usage_error("a SONG or --cfg FILE is needed");
    // A render changes to the play directory; every path of the command line is taken from
    // here, also by the songs of a batch that start after another changed directory.
    o.start_dir = current_directory();
    o.rate_given = rate->count() > 0;
    o.tempo_given = tempo->count() > 0;
    o.transpose_given = transpose->count() > 0;
    // Several songs, -j, or one song into a directory (a name with a final /, or one that
    // is a directory): each song to its own name in that directory.
    const bool into_directory =
        songs.size() == 1 && !o.info && !o.output.empty() && (o.output.back() == '/' || is_directory(o.output));
    if (songs.size() > 1 || jobs->count() > 0 || into_directory) return run_batch(o, songs, workers);
    if (!songs.empty()) o.song = songs[0];
    return run(o);
}

}  // namespace
}  // namespace vornu::render

int main(int argc, char** argv) {
    using vornu::render::PROGRAM;
    // A song's render catches its own failures; these are the command line's and the batch's.
    try {
        return vornu::render::start(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", PROGRAM);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
    }
    return vornu::render::EXIT_FAILED;
}
