// vornu::Engine (include/vornu/vornu.h): a thin layer over the engine's own modules. Each
// public method opens a scope first (`impl_->enter()`), and touches the engine's state only
// inside it.
#include "vornu/vornu.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>

#include "app/preferences.h"
#include "core/hooks.h"
#include "core/settings.h"
#include "core/stop.h"
#include "core/time_text.h"
#include "instruments/instruments.h"
#include "instruments/soundfont.h"
#include "player/player.h"
#include "player/transport.h"
#include "song/event_list.h"
#include "song/midifile.h"
#include "song/song_config.h"
#include "song/tables.h"
#include "synth/effects.h"
#include "synth/mixer.h"
#include "player/engine.h"

#ifndef VORNU_VERSION
#error "VORNU_VERSION must name the project's version"
#endif

namespace vornu {

static_assert(std::equal(std::begin(sample_rates), std::end(sample_rates), std::begin(SAMPLE_RATES),
                         std::end(SAMPLE_RATES)),
              "the public rates are the engine's");

namespace {

// ---------------------------------------------------------------------------------------
// A first pass over a song with only the error hook installed, to learn what exactly is
// wrong with a broken file (the load itself reports only that it failed).

// The pass runs on the caller's thread, within one call: its source is the thread's own.
// Plain pointers with the initial-exec model, as the engine's binding: a byte costs a load.
__thread const unsigned char* check_next __attribute__((tls_model("initial-exec"))) = nullptr;
__thread const unsigned char* check_end __attribute__((tls_model("initial-exec"))) = nullptr;
thread_local std::string check_message;
int check_getc() { return check_next < check_end ? *check_next++ : EOF; }
void check_error(const char* message) { check_message = message ? message : "unreadable"; }

// The whole file, read in one go; empty when it cannot be read.
std::string file_bytes(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char chunk[1 << 16];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    std::fclose(f);
    return bytes;
}

std::optional<std::string> midi_file_problem(const std::string& path) {
    const std::string bytes = file_bytes(path);
    // The player takes an empty file for a song without tracks; a song given by name must
    // at least begin as a MIDI file does.
    if (bytes.compare(0, 4, "MThd") != 0) return std::string("not a MIDI file");
    mf_clear_hooks();
    check_next = reinterpret_cast<const unsigned char*>(bytes.data());
    check_end = check_next + bytes.size();
    check_message.clear();
    cur_reader().Mf_getc = check_getc;
    cur_reader().Mf_error = check_error;
    const int ok = midifile();
    mf_clear_hooks();
    check_next = check_end = nullptr;
    if (ok) return std::nullopt;
    return "not a valid MIDI file: " + (check_message.empty() ? std::string("unreadable") : check_message);
}

// Opens a song for the load: the reason in error when it cannot be, or is a directory.
FILE* open_song(const std::string& path, std::string& error) {
    FILE* file = OpenMidiFile(path.c_str());
    if (!file) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(file);
        error = "is a directory";
        return nullptr;
    }
    return file;
}

// Which file, as it was: the same device, inode, size and modification time.
struct file_identity {
    bool known = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_sec = 0;
    long mtime_nsec = 0;
    bool operator==(const file_identity&) const = default;
};

file_identity identity_of(FILE* file) {
    struct stat st {};
    if (fstat(fileno(file), &st) != 0) return {};
    return {true, st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

struct file_closer {
    void operator()(FILE* f) const { std::fclose(f); }
};

Status failure(std::string message) { return Status{false, std::move(message)}; }

std::string cannot_open(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return std::string("cannot open: ") + std::strerror(errno);
    std::fclose(f);
    return {};
}

bool valid_load_options(const LoadOptions& o, std::string& error) {
    if (!(o.speed >= 0.25 && o.speed <= 4.0)) {
        error = "speed outside 0.25 to 4";
        return false;
    }
    if (o.transpose < -60 || o.transpose > 60) {
        error = "transpose outside -60 to 60";
        return false;
    }
    return true;
}

song_load_options load_options(const LoadOptions& o) {
    song_load_options load;
    // The tempo scales song times: the inverse of the speed.
    if (o.speed != 1.0) load.tempo = 1.0f / static_cast<float>(o.speed);
    load.transpose = o.transpose;
    return load;
}

// Runs f, turning what it throws into a failed status.
template <typename F>
Status guarded(F f) {
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return failure("out of memory");
    } catch (const std::exception& e) {
        return failure(e.what());
    } catch (...) {
        return failure("unexpected error");
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------

struct Engine::Impl {
    // Made by this constructor, not value-initialised: that would clear the whole engine
    // once more before its parts make themselves.
    Impl() {}
    // Held for the length of every public call. The engine's state is reached through it,
    // so that a call works on the state of the engine it was made on.
    // The engine's state; every public call binds it to the calling thread for its length.
    engine state;
    engine_binding enter() { return engine_binding(state); }

    Settings wanted;            // as set; written to the engine's settings at load and stream start
    bool song_loaded = false;   // a load succeeded and no load failed since
    bool stream_started = false;
    bool mixer_used = false;    // a stream has started on this engine
    file_identity checked_song; // the last song check_song found readable
    std::vector<std::string> messages;

    // The settings a load reads, then every other.
    void apply_song_settings() {
        vornu::cur_settings().sample_rate = wanted.sample_rate;
        cur_settings().ch10_drums_flag = wanted.channel10_drums ? 1 : 0;
        cur_settings().humanize_flag = wanted.humanize ? 1 : 0;
    }
    void apply_stream_settings() {
        cur_settings().keyboard_stereo_flag = wanted.stereo ? 1 : 0;
        cur_settings().keyboard_filter_flag = wanted.filter ? 1 : 0;
        cur_settings().master_reverb_flag = wanted.reverb ? 1 : 0;
        cur_settings().spatialize_flag = wanted.spatialize ? 1 : 0;
        cur_settings().max_polyphony = wanted.polyphony;
        for (int& flag : cur_settings().channel_reverb_flags) flag = wanted.reverb_every_channel ? 1 : 0;
        // The stream is the render itself: no block is dropped, and there is no port to wait
        // for or raw file to mirror it to.
        cur_settings().keyboard_mute_flag = 0;
        cur_settings().keyboard_sync_flag = 0;
        cur_settings().output_raw_flag = 0;
    }

    // The stream from the current position as from a fresh load: the notes as the loader
    // left them, the mixer's voices, previous values and effect stages at their start.
    void start_stream() {
        RestoreLoadedNotes();
        // The engine's first stream finds the mixer and the effects as made.
        if (mixer_used) {
            const unsigned at = cur_mixer().cur_sample_index;
            m_event* next = cur_mixer().cur_event_ptr;
            const int control = cur_mixer().cur_control_message_index;
            renew(state.mixer);
            renew(state.effects);
            cur_mixer().cur_sample_index = at;
            cur_mixer().cur_event_ptr = next;
            cur_mixer().cur_control_message_index = control;
        }
        apply_stream_settings();
        MixerBegin();
        stream_started = mixer_used = true;
    }

    // Runs f (a load) with the fatal hook's reason in the string it is given.
    template <typename F>
    Status load(F f) {
        return guarded([&] {
            std::string reason;
            fatal_reason = &reason;
            Status status = guarded([&] { return f(reason); });
            fatal_reason = nullptr;
            return status;
        });
    }

    // The engine's hooks for this object: the reason a load gave up, and the lines the
    // engine tells (patch-reader warnings), kept as messages instead of printed.
    std::string* fatal_reason = nullptr;
    static Impl& of_bound() { return *static_cast<Impl*>(cur_hooks().user); }
    static void record_fatal(const char* title, const char* text, const char*) {
        Impl& impl = of_bound();
        if (impl.fatal_reason && impl.fatal_reason->empty()) *impl.fatal_reason = std::string(title) + ": " + text;
    }
    static void keep_message(const char* line) { of_bound().messages.push_back(line); }

    // A load replaces the song under a stream under way: the mixer lets go of it first.
    void end_stream() {
        if (stream_started) MixerEnd();
        stream_started = false;
    }

    // The outcome of a song load: the stream starts afresh with the new song.
    Status song_load_outcome(bool ok, const std::string& reason) {
        song_loaded = ok;
        stream_started = false;
        return ok ? Status{} : failure(reason.empty() ? std::string("cannot be read") : reason);
    }
};

Engine::Engine() : impl_(std::make_unique<Impl>()) {
    const auto scope = impl_->enter();
    engine_hooks& hooks = impl_->state.hooks;
    hooks.user = impl_.get();
    hooks.fatal = Impl::record_fatal;
    hooks.message = Impl::keep_message;
}

Engine::~Engine() {
    const auto scope = impl_->enter();
}

Settings Engine::settings() const {
    const auto scope = impl_->enter();
    return impl_->wanted;
}

Status Engine::set_settings(const Settings& s) {
    const auto scope = impl_->enter();
    if (std::find(std::begin(sample_rates), std::end(sample_rates), s.sample_rate) == std::end(sample_rates))
        return failure("sample rate " + std::to_string(s.sample_rate) + " is not one of the engine's");
    if (s.polyphony < 1 || s.polyphony > 16) return failure("polyphony outside 1 to 16");
    impl_->wanted = s;
    return {};
}

Status Engine::read_preferences(const std::string& path) {
    const auto scope = impl_->enter();
    if (std::string error = cannot_open(path); !error.empty()) return failure(error);
    // The file is read over the settings as they are, and what it sets is taken back into
    // them; the engine's own values stay as the loaded song and the stream have them.
    int* const shared[] = {&vornu::cur_settings().sample_rate, &cur_settings().keyboard_stereo_flag, &cur_settings().keyboard_filter_flag, &cur_settings().master_reverb_flag,
                           &cur_settings().spatialize_flag,     &cur_settings().humanize_flag,        &cur_settings().ch10_drums_flag};
    int kept[std::size(shared)];
    for (size_t i = 0; i < std::size(shared); i++) kept[i] = *shared[i];
    Settings& s = impl_->wanted;
    const int values[] = {s.sample_rate, s.stereo, s.filter, s.reverb, s.spatialize, s.humanize, s.channel10_drums};
    for (size_t i = 0; i < std::size(shared); i++) *shared[i] = values[i];
    Status status = impl_->load([&](std::string&) {
        return ReadPreferencesFile(path.c_str()) == 1 ? Status{} : failure("cannot be read");
    });
    s.sample_rate = vornu::cur_settings().sample_rate;
    s.stereo = cur_settings().keyboard_stereo_flag != 0;
    s.filter = cur_settings().keyboard_filter_flag != 0;
    s.reverb = cur_settings().master_reverb_flag != 0;
    s.spatialize = cur_settings().spatialize_flag != 0;
    s.humanize = cur_settings().humanize_flag != 0;
    s.channel10_drums = cur_settings().ch10_drums_flag != 0;
    for (size_t i = 0; i < std::size(shared); i++) *shared[i] = kept[i];
    return status;
}

Status Engine::load_patch_set(const std::string& path) {
    const auto scope = impl_->enter();
    if (std::string error = cannot_open(path); !error.empty()) return failure(error);
    return impl_->load([&](std::string&) {
        LoadIniFile(path.c_str());
        return Status{};
    });
}

Status Engine::load_soundfont(const std::string& path) {
    const auto scope = impl_->enter();
    return impl_->load([&](std::string&) {
        if (LoadSoundFontFile(path.c_str())) return Status{};
        const std::string& problem = SoundFontProblem();
        // The reader's reason starts with the path it read, a relative one made absolute.
        std::error_code no_directory;
        const std::filesystem::path read = std::filesystem::absolute(path, no_directory);
        const std::string prefix = (no_directory ? std::filesystem::path(path) : read).lexically_normal().string() + ": ";
        return failure(problem.rfind(prefix, 0) == 0 ? problem.substr(prefix.size()) : problem);
    });
}

Status Engine::load_default_patch_set() {
    const auto scope = impl_->enter();
    const bool needed = !(cur_bank().patch_sets_read > 0 && NamedSoundFontPath().empty()) && !DefaultPatchSetRead();
    return impl_->load([&](std::string&) {
        const bool read = LoadDefaultPatchSetIfNone() == 1;
        return needed && !read ? failure("no default patch set is installed") : Status{};
    });
}

Status Engine::check_song(const std::string& path) {
    const auto scope = impl_->enter();
    return guarded([&] {
        std::string error;
        FILE* file = open_song(path, error);
        if (!file) return failure(error);
        const file_identity id = identity_of(file);
        std::fclose(file);
        if (auto problem = midi_file_problem(path)) return failure(*problem);
        impl_->checked_song = id;
        return Status{};
    });
}

Status Engine::load_song(const std::string& path, const LoadOptions& options) {
    const auto scope = impl_->enter();
    std::string error;
    if (!valid_load_options(options, error)) return failure(error);
    return impl_->load([&](std::string& reason) {
        FILE* file = open_song(path, error);
        if (!file) return failure(error);
        // A file check_song passed, unchanged since, is not read twice.
        const file_identity id = identity_of(file);
        if (!(id.known && id == impl_->checked_song)) {
            if (auto problem = midi_file_problem(path)) {
                std::fclose(file);
                return failure(*problem);
            }
        }
        impl_->end_stream();
        impl_->apply_song_settings();
        LoadDefaultPatchSetIfNone();
        const bool ok = LoadSongFromOpenFile(file, path.c_str(), 0, load_options(options)) == 1;
        return impl_->song_load_outcome(ok, reason);
    });
}

Status Engine::song_config_songs(const std::string& path, std::vector<std::string>& songs) {
    const auto scope = impl_->enter();
    songs.clear();
    return guarded([&] {
        FILE* f = std::fopen(path.c_str(), "r");
        if (!f) return failure(std::string("cannot open: ") + std::strerror(errno));
        config_section section;
        while (ReadConfigSection(f, section))
            if (section.kind == 'M' && !section.song.empty()) songs.push_back(section.song);
        std::fclose(f);
        return Status{};
    });
}

Status Engine::load_song_config(const std::string& path, const SongConfigOptions& options) {
    const auto scope = impl_->enter();
    std::string error;
    if (!valid_load_options(options.load, error)) return failure(error);
    std::unique_ptr<FILE, file_closer> file(std::fopen(path.c_str(), "r"));
    if (!file) return failure(std::string("cannot open: ") + std::strerror(errno));
    return impl_->load([&](std::string& reason) {
        song_config_options config;
        config.load = load_options(options.load);
        config.skip_songs = options.tracks_only;
        if (options.find_song) config.resolve = options.find_song;
        impl_->end_stream();
        impl_->apply_song_settings();
        LoadDefaultPatchSetIfNone();
        const song_config_result result = LoadSongConfig(file.get(), config);
        if (result.failed) return impl_->song_load_outcome(false, reason);
        if (options.tracks_only) {
            // The song loaded before, with its new programs.
            impl_->stream_started = false;
            return Status{};
        }
        if (result.songs_loaded == 0) {
            // The song loaded before stays, with the programs of any track section.
            impl_->stream_started = false;
            return failure("names no song that can be opened");
        }
        return impl_->song_load_outcome(true, reason);
    });
}

SongSummary Engine::summary() const {
    const auto scope = impl_->enter();
    SongSummary s;
    std::map<int, int> programs, drum_notes;
    for (m_event* e = FirstMEvent(); e; e = e->next) {
        s.notes++;
        if (e->percussion) {
            s.percussion_notes++;
            drum_notes[e->note]++;
        } else {
            programs[e->program & 127]++;
        }
    }
    if (impl_->song_loaded) {
        s.tracks = cur_song().cur_track;
        s.total_seconds = TotalSeconds(cur_events().orig_max_sample_index, vornu::cur_settings().sample_rate, cur_settings().tempo);
        s.last_note_frame = 2LL * cur_events().max_sample_index;
    }
    if (soundfont* bank = NamedSoundFont()) {
        s.soundfont_path = bank->path();
        s.soundfont_name = bank->bank_name();
    }
    s.soundfont_problem = SoundFontProblem();
    for (auto [program, notes] : programs)
        s.programs.push_back({program, notes, instrument_names[program], SlotSoundText(program)});
    for (auto [note, notes] : drum_notes)
        s.drum_notes.push_back({note, notes, SlotSoundText(DRUM_NAME_BASE + DrumSlot(note))});
    s.missing_patches = cur_bank().missing_patches;
    s.notes_without_patch = cur_bank().notes_without_patch;
    return s;
}

std::vector<std::string> Engine::take_messages() {
    const auto scope = impl_->enter();
    std::vector<std::string> taken;
    taken.swap(impl_->messages);
    return taken;
}

int Engine::channels() const {
    const auto scope = impl_->enter();
    return (impl_->stream_started ? cur_settings().keyboard_stereo_flag != 0 : impl_->wanted.stereo) ? 2 : 1;
}

int Engine::sample_rate() const {
    const auto scope = impl_->enter();
    return impl_->song_loaded ? vornu::cur_settings().sample_rate : impl_->wanted.sample_rate;
}

long Engine::render(int16_t* out, long frames) {
    const auto scope = impl_->enter();
    if (!out || frames <= 0 || !impl_->song_loaded) return 0;
    if (!impl_->stream_started) impl_->start_stream();
    return MixerRender(out, frames);
}

void Engine::rewind() {
    const auto scope = impl_->enter();
    RewindSong();
    impl_->stream_started = false;
}

long long Engine::seek(long long frame) {
    const auto scope = impl_->enter();
    impl_->stream_started = false;
    if (!impl_->song_loaded) return 0;
    // Steps of two frames (a frame inside a step goes on to the next); the last note's
    // start is as far as the position goes.
    const unsigned long long step = frame > 0 ? (static_cast<unsigned long long>(frame) + 1) / 2 : 0;
    const unsigned target = static_cast<unsigned>(std::min<unsigned long long>(step, cur_events().max_sample_index));
    RewindSong();
    return 2LL * MovePositionTo(target);
}

long long Engine::position() const {
    const auto scope = impl_->enter();
    return impl_->song_loaded ? 2LL * cur_mixer().cur_sample_index : 0;
}

std::string format_time(int seconds) {
    char text[32];
    FormatTimeText(text, sizeof text, seconds);
    return text;
}

void request_stop() noexcept { stop_flag = 1; }
bool stop_requested() noexcept { return stop_flag != 0; }
void clear_stop() noexcept { ClearStop(); }

const char* version() noexcept { return VORNU_VERSION; }

const char* program_name(int program) noexcept { return program >= 0 && program < 128 ? instrument_names[program] : ""; }

}  // namespace vornu
