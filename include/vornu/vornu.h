// Vornu's engine for other programs: the song reader, the instrument loader and the
// wavetable mixer that the player and vornu-render play with, behind one class.
//
//   vornu::Engine engine;
//   engine.load_patch_set("freepats.ini");          // or load_soundfont, or nothing: the
//   vornu::Status s = engine.load_song("song.mid"); // installed default set is used
//   int16_t buffer[2048];
//   while (long frames = engine.render(buffer, 1024)) write(buffer, frames * engine.channels());
//
// Errors are values: a call that can fail returns a Status and never throws; the engine
// prints nothing (what the patch reader has to say is kept for take_messages()).
//
// Threads: one engine is used by one thread at a time (calls on the same engine from two
// threads need the caller's own lock); different engines may load and render on
// different threads at once. request_stop() may be called from any thread or a signal
// handler.
//
// Determinism: the same song, patches and settings give the same samples, bit for bit,
// on every run, whatever the frame counts asked of render(); rewind() brings
// the stream back to its start so that it repeats byte for byte. Humanize's delays come
// from each engine's own generator, which draws what an unseeded random() draws, so they
// too repeat from one fresh engine to the next. One exception: a MIDI file that sets no
// tempo plays at the tempo the song loaded before it on the same engine last set (120
// beats a minute for the first).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined(__GNUC__)
#define VORNU_API __attribute__((visibility("default")))
#else
#define VORNU_API
#endif

namespace vornu {

// The outcome of a call that can fail. message says why for people to read; it does not
// repeat the file name the caller passed ("cannot open: No such file or directory").
struct Status {
    bool ok = true;
    std::string message;
    explicit operator bool() const { return ok; }
};

// The output rates the engine renders at.
inline constexpr int sample_rates[6] = {44100, 32000, 22050, 16000, 11025, 8000};

struct Settings {
    int sample_rate = 44100;            // one of sample_rates
    bool stereo = false;                // two channels, interleaved left then right
    bool filter = false;                // smoothing filter on the programs that take it
    bool reverb = false;                // the reverb stage on; it hears the channels sent to it
    bool reverb_every_channel = false;  // every channel sent to the reverb (else none)
    bool spatialize = false;            // a short delay between left and right
    bool humanize = false;              // small random delays on note starts
    bool channel10_drums = true;        // channel 10 plays drums, not its programs
    int polyphony = 8;                  // voices sounding at once, 1..16
};

struct LoadOptions {
    double speed = 1.0;   // 0.25..4, as the player's tempo slider: 2 plays in half the time
    int transpose = 0;    // semitones, -60..60
};

struct SongConfigOptions {
    LoadOptions load;
    // Only the track sections apply, to the song loaded already; song sections are skipped.
    bool tracks_only = false;
    // Turns the path a song section names into the file to open; empty: not found. Unset:
    // the path is opened as it is written.
    std::function<std::string(const std::string&)> find_song;
};

// One program the loaded song plays.
struct ProgramUse {
    int program = 0;     // 0..127
    int notes = 0;
    std::string name;    // its General MIDI name
    std::string sound;   // what it plays: a patch file, `soundfont preset "NAME"`, or "-"
};

// One drum note the loaded song plays.
struct DrumNoteUse {
    int note = 0;
    int notes = 0;
    std::string sound;   // as ProgramUse::sound
};

// The loaded song and the sounds it took (all empty or zero before a song is loaded).
struct SongSummary {
    int tracks = 0;
    int notes = 0;               // every note of the song
    int percussion_notes = 0;    // of those, the drum notes
    int total_seconds = 0;       // up to the last note's start, at the speed it was loaded with
    long long last_note_frame = 0;   // the stream frame at which the last note starts
    std::string soundfont_path;      // the SoundFont bank that was read, if any
    std::string soundfont_name;      // the name the bank gives itself
    std::string soundfont_problem;   // why a bank that was named could not be read
    std::vector<ProgramUse> programs;      // in program order
    std::vector<DrumNoteUse> drum_notes;   // in note order
    std::vector<std::string> missing_patches;   // patch files that could not be read
    int notes_without_patch = 0;                // notes left silent for want of them
};

class VORNU_API Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- Settings ---------------------------------------------------------------------
    // The settings as last set or read. The sample rate, channel 10 drums and humanize
    // shape a song as it is loaded: they take effect at the next load. The others take
    // effect when the stream starts: the first render() after a load, rewind() or seek().
    Settings settings() const;
    // Not ok (and nothing changed) for a rate outside sample_rates or a polyphony outside
    // 1..16.
    Status set_settings(const Settings& settings);
    // Reads a vornu.preferences file: its sample rate, stereo, filter, reverb, spatialize,
    // humanize and channel 10 drums become the settings, and the patch set or SoundFont
    // bank it names is loaded. Not ok when the file cannot be opened.
    Status read_preferences(const std::string& path);

    // --- Patches ----------------------------------------------------------------------
    // Relative patch names in a patch set are found from the working directory at the
    // time of this call. Not ok when the file cannot be opened.
    Status load_patch_set(const std::string& path);
    // A SoundFont 2 bank for every program and drum note that no patch set names. Not ok,
    // with the reason, when it cannot be read.
    Status load_soundfont(const std::string& path);
    // The patch set installed for the system's freepats, read when no patch set has been
    // loaded (or one names a bank, which it then stands behind). load_song does this
    // itself. Not ok when it is needed and cannot be found.
    Status load_default_patch_set();

    // --- Songs ------------------------------------------------------------------------
    // Whether path holds a song load_song can read, without loading it: the reason when
    // it cannot be opened, is a directory, or is not a (valid) MIDI file.
    Status check_song(const std::string& path);
    // Replaces the loaded song with the one in path and loads its instruments; the stream
    // stands at its start. Not ok, with the reason: as check_song (the song loaded before
    // stays), or when the read fails half way (no song is loaded then).
    Status load_song(const std::string& path, const LoadOptions& options = {});
    // The song paths the song sections of a configuration file name, in file order.
    Status song_config_songs(const std::string& path, std::vector<std::string>& songs);
    // Reads a song configuration file and acts on each section in turn: a song section
    // loads its song, a track section gives the loaded song's tracks their programs. Not
    // ok when the file cannot be opened, a song it names is broken, or (without
    // tracks_only) no song it names could be opened.
    Status load_song_config(const std::string& path, const SongConfigOptions& options = {});
    SongSummary summary() const;
    // What the engine reported since the last call (a patch it could not open or read,
    // one line each), and forgets it. Each engine keeps its own; nothing is printed.
    std::vector<std::string> take_messages();

    // --- The stream -------------------------------------------------------------------
    // The channels (1 or 2) and rate of the samples render() writes.
    int channels() const;
    int sample_rate() const;
    // Writes up to `frames` frames of the loaded song from the current position into out
    // (channels() samples a frame) and returns how many it wrote. Fewer only at the end of
    // the song (then 0 until the next rewind(), seek() or load), or while a stop is
    // requested (the stream goes on after clear_stop()). The samples are the same for any
    // sequence of frame counts.
    long render(int16_t* out, long frames);
    // Back to the start of the song; the stream starts afresh (no note sounding, effects
    // silent) and repeats the samples it gave from the start.
    void rewind();
    // Moves to the first note that starts at or after `frame` (to the last note when none
    // does), as the player's position buttons do; the stream starts afresh there. Returns
    // the frame where the song now stands (0 without a song).
    long long seek(long long frame);
    // The frame the mixer has reached in the song (it may run up to a block ahead of the
    // samples render() has given); 0 at the start and again after the end.
    long long position() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A number of seconds as the player shows times: "mm: ss".
VORNU_API std::string format_time(int seconds);

// Asks every engine of the process to stop the render at hand: render() returns what it
// has. Safe to call from a signal handler. The request stands until clear_stop().
VORNU_API void request_stop() noexcept;
VORNU_API bool stop_requested() noexcept;
VORNU_API void clear_stop() noexcept;

// The engine's version, "MAJOR.MINOR".
VORNU_API const char* version() noexcept;

// The General MIDI name of a program (0..127), as the engine's tables spell it; empty for
// a number outside that range.
VORNU_API const char* program_name(int program) noexcept;

}  // namespace vornu
