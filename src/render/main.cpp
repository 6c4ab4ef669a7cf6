// vornu-render: renders a MIDI song to an audio file with the player's own engine: the
// same song reading, instrument loading and mixer, with the blocks the mixer would send
// to its port written to a file instead, as fast as the machine allows.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/preferences.h"
#include "core/hooks.h"
#include "core/settings.h"
#include "core/stop.h"
#include "core/time_text.h"
#include "instruments/instruments.h"
#include "instruments/soundfont.h"
#include "player/engine.h"
#include "player/player.h"
#include "render/batch.h"
#include "render/output.h"
#include "song/event_list.h"
#include "song/midifile.h"
#include "song/tables.h"
#include "synth/effects.h"
#include "synth/mixer.h"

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
    bool rate_given = false, transpose_given = false, tempo_given = false;
};

int fail(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, file.c_str(), reason.c_str());
    return EXIT_FAILED;
}

int usage_error(const std::string& message) {
    std::fprintf(stderr, "%s: %s\nUsage: %s [options] SONG.mid\nTry '%s --help' for more information.\n", PROGRAM,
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

// The reason the engine gave up, recorded by the fatal hook.
std::string fatal_reason;
void record_fatal(const char* title, const char* text, const char*) {
    if (fatal_reason.empty()) fatal_reason = std::string(title) + ": " + text;
}

// A first pass over the song with only the error hook installed, to learn what exactly is
// wrong with a broken file (the read proper reports only that it failed).
const std::string* check_bytes = nullptr;
size_t check_pos = 0;
std::string check_message;
int check_getc() {
    return check_pos < check_bytes->size() ? static_cast<unsigned char>((*check_bytes)[check_pos++]) : EOF;
}
void check_error(const char* message) { check_message = message ? message : "unreadable"; }

std::optional<std::string> midi_file_problem(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The player takes an empty file for a song without tracks; a file to render must at
    // least begin as a MIDI file does.
    if (bytes.compare(0, 4, "MThd") != 0) return std::string("not a MIDI file");
    mf_clear_hooks();
    check_bytes = &bytes;
    check_pos = 0;
    check_message.clear();
    cur_reader().Mf_getc = check_getc;
    cur_reader().Mf_error = check_error;
    int ok = midifile();
    mf_clear_hooks();
    check_bytes = nullptr;
    if (ok) return std::nullopt;
    return "not a valid MIDI file: " + (check_message.empty() ? std::string("unreadable") : check_message);
}

// Runs f with standard output sent to standard error (or nowhere): the patch reader's
// messages are warnings here, and standard output is kept for --info.
template <typename F>
void with_stdout_as_warnings(bool quiet, F f) {
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int target = quiet ? open("/dev/null", O_WRONLY | O_CLOEXEC) : dup(STDERR_FILENO);
    if (saved >= 0 && target >= 0) dup2(target, STDOUT_FILENO);
    struct restore {   // also when f throws
        int saved, target;
        ~restore() {
            std::fflush(stdout);
            if (saved >= 0) {
                dup2(saved, STDOUT_FILENO);
                close(saved);
            }
            if (target >= 0) close(target);
        }
    } restore_stdout{saved, target};
    f();
}

// Progress on standard error when it is a terminal.
struct progress_bar {
    bool shown = false;
    int last_percent = -1;
    unsigned total_steps = 1;
    void update() {
        if (!shown) return;
        double f = static_cast<double>(cur_mixer().cur_sample_index) / total_steps;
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

// SIGTERM and SIGHUP stop the render like SIGINT does, so the temporary file is removed.
extern "C" void stop_render(int) { stop_flag = 1; }

void install_stop_handlers() {
    InstallInterruptHandler();
    struct sigaction sa {};
    sa.sa_handler = stop_render;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}


std::string time_text(int seconds) {
    char text[32];
    FormatTimeText(text, sizeof text, seconds);
    return text;
}

void print_info(const std::string& song) {
    int notes = 0, drums = 0;
    std::map<int, int> programs, drum_notes;
    for (m_event* e = FirstMEvent(); e; e = e->next) {
        notes++;
        if (e->percussion) {
            drums++;
            drum_notes[e->note]++;
        } else {
            programs[e->program & 127]++;
        }
    }
    std::printf("song: %s\n", song.c_str());
    std::printf("tracks: %d\n", cur_song().cur_track);
    std::printf("notes: %d (%d melodic, %d percussion)\n", notes, notes - drums, drums);
    std::printf("total time: %s\n", time_text(TotalSeconds(cur_events().orig_max_sample_index, cur_settings().sample_rate, cur_settings().tempo)).c_str());
    if (soundfont* bank = NamedSoundFont())
        std::printf("soundfont: %s (%s)\n", bank->path().c_str(), bank->bank_name().c_str());
    if (!SoundFontProblem().empty()) std::printf("soundfont not read: %s\n", SoundFontProblem().c_str());
    // One line per program and per drum note: its number, its count, a program's name, and
    // last what it plays: the SoundFont preset, the patch file, or "-" when neither could
    // be read, so that the columns stay put whatever a path's length.
    auto taken = [](int slot) { return SlotSoundText(slot); };
    std::printf("programs:%s\n", programs.empty() ? " none" : "");
    for (auto [p, n] : programs)
        std::printf("  %3d %6d notes  %-24s %s\n", p, n, instrument_names[p], taken(p).c_str());
    std::printf("drum notes:%s\n", drum_notes.empty() ? " none" : "");
    for (auto [note, n] : drum_notes)
        std::printf("  %3d %6d notes  %s\n", note, n, taken(DRUM_NAME_BASE + DrumSlot(note)).c_str());
    std::printf("patches not loaded:%s\n", cur_bank().missing_patches.empty() ? " none" : "");
    for (const std::string& m : cur_bank().missing_patches) std::printf("  %s\n", m.c_str());
    if (cur_bank().notes_without_patch > 0) std::printf("notes without a patch: %d\n", cur_bank().notes_without_patch);
}

int count_notes() {
    int notes = 0;
    for (m_event* e = FirstMEvent(); e; e = e->next) notes++;
    return notes;
}

constexpr const char* PATCH_SET_HINT =
    "name a patch set with --ini FILE.ini or a SoundFont bank with --soundfont FILE.sf2, or with "
    "'ini_file: FILE.ini' in vornu.preferences";

int render_song(const options& o, std::string& song_label) {
    // A stop from now on only sets stop_flag: no output file exists yet, and the one made
    // below is removed on every way out but a finished render.
    install_stop_handlers();
    const std::string start_dir = current_directory();
    const std::string cfg_path = absolute(start_dir, o.cfg);
    const std::string ini_path = absolute(start_dir, o.ini);
    const std::string soundfont_path = absolute(start_dir, o.soundfont);
    const std::string play_dir = o.directory.empty() ? start_dir : absolute(start_dir, o.directory);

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
        FILE* f = std::fopen(cfg_path.c_str(), "r");
        if (!f) return fail(o.cfg, std::string("cannot open: ") + std::strerror(errno));
        config_section section;
        while (o.song.empty() && ReadConfigSection(f, section)) {
            if (section.kind != 'M' || section.song.empty()) continue;
            std::string found = find_song(section.song);
            if (found.empty()) continue;
            song = found;
            song_label = section.song;
        }
        std::fclose(f);
        if (song.empty()) return fail(o.cfg, "names no song that can be found");
    }

    FILE* song_file = OpenMidiFile(song.c_str());
    if (!song_file) return fail(song_label, std::strerror(errno));
    struct stat song_stat {};
    if (fstat(fileno(song_file), &song_stat) == 0 && S_ISDIR(song_stat.st_mode)) {
        std::fclose(song_file);
        return fail(song_label, "is a directory");
    }

    std::string output = o.output;
    if (output.empty()) {
        std::string name = name_of(song);
        size_t dot = name.rfind('.');
        output = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".wav";
    }
    const std::string output_path = absolute(start_dir, output);
    std::optional<output_format> format = FormatForPath(output_path);
    if (!o.info && !format) {
        std::fclose(song_file);
        return usage_error(output + ": unknown output format (use .wav, .flac, .ogg or .raw)");
    }
    for (const std::string& input : {song, cfg_path, ini_path, soundfont_path}) {
        if (!o.info && !input.empty() && same_file(input, output_path)) {
            std::fclose(song_file);
            return fail(output, "is an input file; it is not overwritten");
        }
    }

    if (chdir(play_dir.c_str()) != 0) {
        std::fclose(song_file);
        return fail(o.directory, std::strerror(errno));
    }

    // Settings: the preferences file of the play directory, then the options.
    ReadPreferencesFile("vornu.preferences");
    if (o.rate_given) cur_settings().sample_rate = o.rate;
    if (o.stereo) cur_settings().keyboard_stereo_flag = 1;
    if (o.filter) cur_settings().keyboard_filter_flag = 1;
    if (o.reverb) cur_settings().master_reverb_flag = 1;
    if (o.spatialize) {
        cur_settings().spatialize_flag = 1;
        ClearSpatialDelayLines();
    }
    if (o.humanize) cur_settings().humanize_flag = 1;
    if (o.no_drums) cur_settings().ch10_drums_flag = 0;
    cur_settings().max_polyphony = o.polyphony;
    // The render is the stream itself: muting it or mirroring it to the raw file has no
    // meaning here, and there is no port to wait for.
    cur_settings().keyboard_mute_flag = 0;
    cur_settings().keyboard_sync_flag = 0;
    cur_settings().output_raw_flag = 0;
    if (!o.ini.empty()) {
        FILE* f = std::fopen(ini_path.c_str(), "r");
        if (!f) {
            std::fclose(song_file);
            return fail(o.ini, std::string("cannot open: ") + std::strerror(errno));
        }
        std::fclose(f);
        LoadIniFile(ini_path.c_str());
    }
    // --soundfont: the patch set "SoundFont=FILE", after --ini so that its bank is the one
    // named when both name one.
    if (!o.soundfont.empty() && !LoadSoundFontFile(soundfont_path.c_str())) {
        std::fclose(song_file);
        const std::string& problem = SoundFontProblem();
        // The reader's reason starts with the path it was given.
        const std::string prefix = std::filesystem::path(soundfont_path).lexically_normal().string() + ": ";
        return fail(o.soundfont, problem.rfind(prefix, 0) == 0 ? problem.substr(prefix.size()) : problem);
    }
    // A bank named by a patch set (--ini or the preferences) that cannot be read.
    if (!SoundFontProblem().empty() && !o.quiet && !o.info)
        std::fprintf(stderr, "%s: warning: soundfont not read: %s\n", PROGRAM, SoundFontProblem().c_str());
    // Neither --ini nor the preferences named a patch set: the one installed for freepats.
    LoadDefaultPatchSetIfNone();

    if (auto problem = midi_file_problem(song)) {
        std::fclose(song_file);
        return fail(song_label, *problem);
    }

    const int channels = cur_settings().keyboard_stereo_flag ? 2 : 1;
    output_file out;
    if (!o.info) {
        std::string error;
        if (!out.create(output_path, *format, cur_settings().sample_rate, channels, error)) {
            std::fclose(song_file);
            return fail(output, error);
        }
    }

    // The song, loaded as the Load button does.
    hooks::fatal = record_fatal;
    song_load_options load;
    if (o.tempo_given) load.tempo = 1.0f / static_cast<float>(o.tempo);
    if (o.transpose_given) load.transpose = o.transpose;
    bool loaded = false;
    with_stdout_as_warnings(o.quiet, [&] {
        if (o.cfg.empty()) {
            loaded = LoadSongFromOpenFile(song_file, nullptr, 0, load) == 1;
            return;
        }
        // The configuration file as the player reads it, section by section; given a song
        // on the command line, only its track sections apply, to that song.
        song_config_options config;
        config.load = load;
        config.resolve = find_song;
        if (!o.song.empty()) {
            if (!LoadSongFromOpenFile(song_file, nullptr, 0, load)) return;
            config.skip_songs = true;
        } else {
            std::fclose(song_file);
        }
        FILE* f = std::fopen(cfg_path.c_str(), "r");
        if (!f) return;
        const song_config_result result = LoadSongConfig(f, config);
        std::fclose(f);
        loaded = !result.failed && (config.skip_songs || result.songs_loaded > 0);
    });
    const auto interrupted = [&out] {
        out.discard();
        std::fprintf(stderr, "%s: interrupted; nothing written\n", PROGRAM);
        return EXIT_INTERRUPTED;
    };
    if (stop_flag) return interrupted();   // stopped while the song and its patches loaded
    if (!loaded)
        return fail(song_label, fatal_reason.empty() ? std::string("cannot be read") : fatal_reason);
    // The player sends a channel to the reverb from its channel map; here --reverb sends
    // them all (the load above cleared the channel flags).
    if (o.reverb)
        for (int& flag : cur_settings().channel_reverb_flags) flag = 1;

    if (o.info) {
        print_info(song_label);
        return 0;
    }
    if (!FirstMEvent() && !o.quiet)
        std::fprintf(stderr, "%s: %s: warning: the song has no notes\n", PROGRAM, song_label.c_str());
    const int notes = count_notes();
    if (notes > 0 && cur_bank().notes_without_patch == notes) {
        out.discard();
        return fail(song_label, "no note can sound: none of its " + std::to_string(cur_bank().missing_patches.size()) +
                                    " patches could be read; " + PATCH_SET_HINT);
    }

    // Two samples per channel and step up to the last note's start, and two seconds of its
    // sound: room for about the whole song, reserved at once.
    out.expect((static_cast<long long>(cur_events().max_sample_index) * 2 + 2LL * cur_settings().sample_rate) * channels);

    progress_bar progress;
    progress.shown = !o.quiet && !o.in_batch && isatty(STDERR_FILENO);
    progress.total_steps = cur_events().max_sample_index > 0 ? cur_events().max_sample_index : 1;
    // The song through the mixer's pull call, a few blocks at a time, straight into the file.
    constexpr long CHUNK_FRAMES = 8 * MIXER_BLOCK_SAMPLES / 2;
    std::vector<int16_t> chunk(CHUNK_FRAMES * channels);
    MixerBegin();
    for (long got; (got = MixerRender(chunk.data(), CHUNK_FRAMES)) > 0;) {
        if (!out.write(chunk.data(), got * channels)) break;   // nothing more to gain from rendering
        progress.update();
        if (got < CHUNK_FRAMES) break;
    }
    progress.finish();

    std::string error;
    if (stop_flag && !out.failed()) return interrupted();
    if (!out.commit(error)) return fail(output, error);
    if (cur_bank().notes_without_patch > 0 && !o.quiet)
        std::fprintf(stderr, "%s: %s: %d of %d notes had no patch (%zu patches missing; --info lists them)\n",
                     PROGRAM, song_label.c_str(), cur_bank().notes_without_patch, notes, cur_bank().missing_patches.size());
    if (progress.shown) {
        double seconds = static_cast<double>(out.samples_written()) / channels / cur_settings().sample_rate;
        std::fprintf(stderr, "%s: wrote %s (%s, %d Hz %s)\n", PROGRAM, output.c_str(),
                     time_text(static_cast<int>(seconds)).c_str(), cur_settings().sample_rate, channels == 2 ? "stereo" : "mono");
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

// Several songs (or -j): each in a worker process, into the directory -o names.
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
    return RenderBatch(jobs, workers, progress, [&o](const batch_job& job) {
        options one = o;
        one.song = job.song;
        one.output = job.output;
        one.in_batch = true;
        return run(one);
    });
}

int start(int argc, char** argv) {
    options o;
    std::vector<std::string> songs;
    int workers = 1;
    CLI::App app{"Renders a MIDI song to an audio file with Vornu's wavetable synthesizer.", PROGRAM};
    app.set_version_flag("--version", "vornu-render 2.0");
    app.add_option("SONG", songs,
                   "the MIDI file to render (may be omitted with --cfg); with several, each is rendered to "
                   "its name with .wav in the directory -o names");
    app.add_option("-o,--output", o.output,
                   "output file; .wav, .flac, .ogg or .raw (headerless 16-bit, host order) "
                   "[default: SONG's name with .wav, in the current directory]");
    auto* rate = app.add_option("-r,--rate", o.rate, "sample rate in Hz [default: 44100]")
                     ->check(CLI::IsMember(std::vector<int>(std::begin(vornu::SAMPLE_RATES), std::end(vornu::SAMPLE_RATES))));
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
    auto* jobs = app.add_option("-j,--jobs", workers, "songs rendered at once, each in its own process [default: 1]")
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
        vornu::scoped_engine engine;
        return vornu::render::start(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", PROGRAM);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", PROGRAM, e.what());
    }
    return vornu::render::EXIT_FAILED;
}
