// vornu::Engine, the engine's public interface, driven as a program that links libvornu
// drives it: settings and preferences, patch sets, songs and configuration files, the
// summary, the warnings kept instead of printed, errors as values, and the pull stream
// (frame counts, stereo, the end, rewind, seek, stop).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/midi_writer.h"
#include "support/pat_writer.h"
#include "vornu/vornu.h"

namespace vornu {
namespace {

using test::MidiFile;
using test::MidiTrack;

// At 120 beats a minute. Track 1: program 0 on channel 1, four quarter notes; track 2:
// drum note 36 on channel 10 twice, a half note apart; track 3 (channel 2): one note of
// program 19 at the ninth beat (4 seconds in), the song's last.
test::bytes song_bytes() {
    // At 480 ticks a quarter and 500000 microseconds a quarter, track 3's delta of 3840 ticks is 8
    // quarters of 0.5 s, so the song's last note starts 4 seconds in.
    MidiTrack t1, t2, t3;
    t1.tempo(0, 500000);
    // The notes are 60, 62, 64 and 66, each 480 ticks long and played back to back.
    for (int i = 0; i < 4; i++) t1.note_on(0, 0, 60 + 2 * i, 100).note_off(480, 0, 60 + 2 * i);
    // Channel index 9 is MIDI channel 10; the second hit starts 240 + 720 = 960 ticks after the
    // first, two quarters later.
    t2.note_on(0, 9, 36, 100).note_off(240, 9, 36).note_on(720, 9, 36, 100).note_off(240, 9, 36);
    t3.program(0, 1, 19).note_on(3840, 1, 67, 90).note_off(480, 1, 67);
    return MidiFile{480, {t1, t2, t3}}.build();
}

// A looping wave of a few cycles, so that a note sounds for as long as it lasts.
test::pat_file tone() {
    // 400 samples with a period of 100 make four full sine cycles at an amplitude of 8000.
    std::vector<int16_t> samples(400);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * static_cast<double>(i) / 100.0));
    test::pat_file pat;
    pat.waves.push_back(test::pat_wave::from_samples(samples));
    test::pat_wave& w = pat.waves.back();
    // Rooting the wave at note 60 means the first melodic note plays the wave at its own pitch.
    w.root_frequency = test::note_frequency(60);
    w.modes = 1 | 4;
    w.loop_start = 0;
    w.loop_end = 800;
    return pat;
}

void write_text(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Everything a long render gives, `frames` at a time.
std::vector<int16_t> render_all(Engine& engine, long frames) {
    // The chunk is sized for two channels, so the same buffer serves mono and stereo engines.
    std::vector<int16_t> all, chunk(static_cast<size_t>(frames) * 2);
    // render returns frames, and each frame holds channels() samples; the loop stops at the first
    // call that returns 0 or less, which is the end of the stream.
    for (long got; (got = engine.render(chunk.data(), frames)) > 0;)
        all.insert(all.end(), chunk.begin(), chunk.begin() + got * engine.channels());
    return all;
}

class EngineTest : public ::testing::Test {
protected:
    // The fixture's in_dir member already made dir the working directory before SetUp runs, so the
    // tests name these files by relative paths.
    void SetUp() override {
        ASSERT_TRUE(test::write_file(dir.file("song.mid"), song_bytes()));
        ASSERT_TRUE(test::write_pat(dir.file("tone.pat"), tone()));
        write_text(dir.file("set.ini"), "[Melodic]\n0=tone\n19=tone\n[Drum]\n36=tone\n");
    }
    // Stop requests are global, so a stop left set by one test would otherwise cut short the
    // renders of the next.
    void TearDown() override { clear_stop(); }
    // The song loaded with the test's patch set, from the test's directory.
    void load(Engine& engine, const Settings& settings = {}) {
        // Settings go in before the song because the sample rate applies only when a song is
        // loaded.
        ASSERT_TRUE(engine.set_settings(settings));
        ASSERT_TRUE(engine.load_patch_set("set.ini"));
        const Status loaded = engine.load_song("song.mid");
        ASSERT_TRUE(loaded) << loaded.message;
    }

    // The directory is declared before in_dir, so it exists when in_dir changes into it and is
    // removed only after in_dir has restored the old working directory.
    test::scoped_temp_dir dir;
    test::scoped_chdir in_dir{dir.path()};
};

TEST_F(EngineTest, AnyFrameCountsGiveTheSameSamples) {
    Engine engine;
    load(engine);
    // This reference render uses 8000 frames a call; each pass below must give the same samples
    // with a different frame count after a rewind.
    const std::vector<int16_t> whole = render_all(engine, 8000);
    // With a mono stream at 44100 Hz, the last note's start alone needs 4 × 44100 samples.
    ASSERT_GT(whole.size(), 4u * 44100);   // the last note starts 4 seconds in
    EXPECT_TRUE(std::any_of(whole.begin(), whole.end(), [](int16_t s) { return s != 0; }));
    for (long frames : {1L, 7L, 999L, 2000L, 65536L}) {
        engine.rewind();
        EXPECT_EQ(render_all(engine, frames), whole) << frames << " frames a call";
    }
}

TEST_F(EngineTest, TheEndGivesZeroUntilRewound) {
    Engine engine;
    load(engine);
    // In mono a sample is a frame, so whole blocks of 2000 frames make the total a multiple of
    // 2000.
    const long total = static_cast<long>(render_all(engine, 4096).size());
    int16_t buffer[64];
    EXPECT_EQ(engine.render(buffer, 64), 0);
    EXPECT_EQ(engine.render(buffer, 64), 0);
    // Once the end is reached, position() reads 0, yet render keeps returning 0 until the rewind.
    EXPECT_EQ(engine.position(), 0);
    EXPECT_EQ(total % 2000, 0) << "whole blocks";
    engine.rewind();
    EXPECT_EQ(engine.render(buffer, 64), 64);
}

TEST_F(EngineTest, ASecondEngineRepeatsTheFirstWithEffectsOn) {
    // The effect stages keep their state from song to song; a stream starts with them
    // silent.
    Settings s;
    s.reverb = s.reverb_every_channel = s.spatialize = s.filter = true;
    s.stereo = true;
    std::vector<int16_t> first;
    {
        Engine engine;
        load(engine, s);
        first = render_all(engine, 3000);
    }
    Engine again;
    load(again, s);
    // Rendering 777 frames a call in a fresh engine must match the first engine sample for sample,
    // which holds only if every stream starts with the effect stages silent.
    EXPECT_EQ(render_all(again, 777), first);
    s.reverb = s.reverb_every_channel = false;
    // The new settings take effect at the next stream start, which is why the rewind follows.
    ASSERT_TRUE(again.set_settings(s));
    again.rewind();
    EXPECT_NE(render_all(again, 3000), first) << "the reverb is heard";
}

TEST_F(EngineTest, StereoGivesTwoChannelsOfTheSameLength) {
    Engine mono;
    load(mono);
    const size_t mono_samples = render_all(mono, 4096).size();
    Settings s;
    s.stereo = true;
    Engine stereo;
    load(stereo, s);
    EXPECT_EQ(stereo.channels(), 2);
    const std::vector<int16_t> both = render_all(stereo, 4096);
    ASSERT_EQ(both.size(), 2 * mono_samples);
    // Channels 1 and 2 are panned apart: left and right differ.
    bool differ = false;
    // Samples alternate left and right, so each pair is one frame; a single differing pair is
    // enough.
    for (size_t i = 0; i + 1 < both.size(); i += 2) differ = differ || both[i] != both[i + 1];
    EXPECT_TRUE(differ);
}

TEST_F(EngineTest, SeekLandsOnANoteStartAndStartsAfresh) {
    Engine engine;
    load(engine);
    // The last note's start frame is the furthest point seek can land on.
    const long long last = engine.summary().last_note_frame;
    const size_t whole = render_all(engine, 4096).size();
    ASSERT_GT(last, 0);
    EXPECT_EQ(engine.seek(0), 0);
    // A seek far past the end lands on the last note's start rather than failing.
    EXPECT_EQ(engine.seek(1LL << 40), last) << "past the end: the last note";
    const long long second = engine.seek(1);
    EXPECT_GT(second, 0);
    EXPECT_LE(second, last);
    EXPECT_EQ(engine.position(), second);
    const std::vector<int16_t> tail = render_all(engine, 1000);
    EXPECT_LT(tail.size(), whole);
    // The samples skipped should match the frame seek returned, give or take one block of 2000.
    EXPECT_LE(std::llabs(static_cast<long long>(whole - tail.size()) - second), 2000) << "within a block";
    EXPECT_EQ(engine.seek(1), second);
    EXPECT_EQ(render_all(engine, 333), tail) << "the same start gives the same samples";
}

TEST_F(EngineTest, AStopEndsTheRenderAndTheStreamGoesOnAfterIt) {
    Engine engine;
    load(engine);
    const std::vector<int16_t> whole = render_all(engine, 4096);
    engine.rewind();
    // The buffer is sized to the whole song so that both partial renders fit, then it is cut to
    // what they wrote.
    std::vector<int16_t> parts(whole.size());
    long at = engine.render(parts.data(), 100);
    ASSERT_EQ(at, 100);
    request_stop();
    EXPECT_TRUE(stop_requested());
    // After the stop, render hands out only the rest of the block already made, so it returns
    // fewer than 2000 frames.
    const long rest_of_block = engine.render(parts.data() + at, 8000);
    EXPECT_LT(rest_of_block, 2000) << "no block is made after the stop";
    at += rest_of_block;
    parts.resize(static_cast<size_t>(at));
    clear_stop();
    EXPECT_FALSE(stop_requested());
    // Once the stop is cleared, the stream resumes where it stopped, so the pieces joined together
    // equal the uninterrupted render.
    const std::vector<int16_t> after = render_all(engine, 4096);
    parts.insert(parts.end(), after.begin(), after.end());
    EXPECT_EQ(parts, whole);
}

TEST_F(EngineTest, SettingsOutsideTheirRangesAreRefused) {
    Engine engine;
    Settings good;
    good.polyphony = 5;
    ASSERT_TRUE(engine.set_settings(good));
    struct bad_case {
        int rate, polyphony;
    };
    // 48000 and 0 Hz are refused, as are polyphony 0 and 17, while 5 was accepted above; each
    // refusal must carry a message and leave the stored settings as they were.
    for (bad_case c : {bad_case{48000, 8}, bad_case{0, 8}, bad_case{44100, 0}, bad_case{44100, 17}}) {
        Settings s;
        s.sample_rate = c.rate;
        s.polyphony = c.polyphony;
        const Status st = engine.set_settings(s);
        EXPECT_FALSE(st) << c.rate << " Hz, polyphony " << c.polyphony;
        EXPECT_FALSE(st.message.empty());
        EXPECT_EQ(engine.settings().polyphony, 5) << "nothing changed";
    }
}

TEST_F(EngineTest, SongSettingsWaitForTheNextLoadAndStreamSettingsForTheNextStart) {
    Engine engine;
    load(engine);
    const size_t at_44100 = render_all(engine, 4096).size();
    Settings s = engine.settings();
    s.sample_rate = 22050;
    s.stereo = true;
    // Settings are stored at once, but the sample rate waits for the next load_song and the
    // channel count for the next stream start.
    ASSERT_TRUE(engine.set_settings(s));
    EXPECT_EQ(engine.sample_rate(), 44100) << "the loaded song keeps its rate";
    EXPECT_EQ(engine.channels(), 1) << "the stream under way keeps its channels";
    engine.rewind();
    int16_t frame[2];
    ASSERT_EQ(engine.render(frame, 1), 1);
    EXPECT_EQ(engine.channels(), 2);
    ASSERT_TRUE(engine.load_song("song.mid"));
    EXPECT_EQ(engine.sample_rate(), 22050);
    // The stereo samples are halved to give frames; at half the rate the song should take about
    // half as many frames as the 44100 Hz render.
    const size_t at_22050 = render_all(engine, 4096).size() / 2;
    // The same seconds, give or take the last block at each rate.
    EXPECT_NEAR(static_cast<double>(at_22050), at_44100 / 2.0, 4000.0);
}

TEST_F(EngineTest, ErrorsAreValuesWithTheReason) {
    Engine engine;
    ASSERT_EQ(mkdir("folder.mid", 0755), 0);
    write_text("text.mid", "not the notes you are looking for");
    test::bytes cut = song_bytes();
    cut.resize(40);
    ASSERT_TRUE(test::write_file("cut.mid", cut));
    struct song_case {
        const char* file;
        const char* reason;   // the message starts with it
    };
    // rfind(reason, 0) == 0 tests that the message starts with the reason, and both check_song and
    // load_song must give the same reason for each bad file.
    for (song_case c : {song_case{"absent.mid", "No such file or directory"}, song_case{"folder.mid", "is a directory"},
                        song_case{"text.mid", "not a MIDI file"}, song_case{"cut.mid", "not a valid MIDI file: "}}) {
        for (const Status& st : {engine.check_song(c.file), engine.load_song(c.file)}) {
            EXPECT_FALSE(st) << c.file;
            EXPECT_EQ(st.message.rfind(c.reason, 0), 0u) << c.file << ": " << st.message;
        }
    }
    EXPECT_TRUE(engine.check_song("song.mid"));
    EXPECT_EQ(engine.load_patch_set("absent.ini").message, "cannot open: No such file or directory");
    EXPECT_EQ(engine.read_preferences("absent.preferences").message, "cannot open: No such file or directory");
    // The vector is filled beforehand to show that song_config_songs empties it even when the file
    // cannot be opened.
    std::vector<std::string> songs{"left over"};
    EXPECT_EQ(engine.song_config_songs("absent.cfg", songs).message, "cannot open: No such file or directory");
    EXPECT_TRUE(songs.empty());
    const Status bank = engine.load_soundfont("song.mid");
    EXPECT_FALSE(bank);
    EXPECT_EQ(bank.message.rfind("not a SoundFont 2 bank", 0), 0u) << "the reason, without the file's name: "
                                                                   << bank.message;
    // A speed of 5 and a transpose of 61 are both refused; the song itself is valid, since
    // check_song accepted it above.
    LoadOptions fast;
    fast.speed = 5;
    EXPECT_FALSE(engine.load_song("song.mid", fast));
    LoadOptions high;
    high.transpose = 61;
    EXPECT_FALSE(engine.load_song("song.mid", high));
}

TEST_F(EngineTest, ThePatchReadersWarningsAreKeptNotPrinted) {
    write_text("absent.ini", "[Melodic]\n0=absent\n19=tone\n[Drum]\n36=tone\n");
    Engine engine;
    ASSERT_TRUE(engine.load_patch_set("absent.ini"));
    // Standard output into a file of the test's own while the song loads.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    // While the song loads, file descriptor 1 points at the temporary file; the saved descriptor
    // restores it afterward.
    dup2(fileno(out), STDOUT_FILENO);
    const Status loaded = engine.load_song("song.mid");
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // Position 0 after the final flush means load_song wrote nothing to standard output.
    EXPECT_EQ(std::ftell(out), 0) << "nothing on standard output";
    std::fclose(out);
    ASSERT_TRUE(loaded) << loaded.message;
    const std::vector<std::string> messages = engine.take_messages();
    ASSERT_EQ(messages.size(), 1u);
    // The "./" comes from the built-in patch directory rule, as PatchPath does for "acpiano".
    EXPECT_EQ(messages[0], "ERROR OPENING FILE: ./absent.pat");
    EXPECT_TRUE(engine.take_messages().empty()) << "taken once";
    const SongSummary s = engine.summary();
    EXPECT_EQ(s.missing_patches, std::vector<std::string>{"./absent.pat"});
    // The four notes of program 0 have no patch, because "absent.pat" is missing, while program 19
    // and drum 36 use tone.pat.
    EXPECT_EQ(s.notes_without_patch, 4);
}

TEST_F(EngineTest, TheSummaryDescribesTheSongAndItsSounds) {
    Engine engine;
    EXPECT_EQ(engine.summary().notes, 0);
    LoadOptions slow;
    // Speed 0.5 doubles every time: the last note's start moves from 4 s to 8 s, that is 8 × 44100
    // frames.
    slow.speed = 0.5;
    ASSERT_TRUE(engine.load_patch_set("set.ini"));
    ASSERT_TRUE(engine.load_song("song.mid", slow));
    const SongSummary s = engine.summary();
    EXPECT_EQ(s.tracks, 3);
    // The total is 7 notes: the four of track 1, the two drum hits and the one of track 3;
    // programs are listed by program number, with 0 before 19.
    EXPECT_EQ(s.notes, 7);
    EXPECT_EQ(s.percussion_notes, 2);
    ASSERT_EQ(s.programs.size(), 2u);
    EXPECT_EQ(s.programs[0].program, 0);
    EXPECT_EQ(s.programs[0].notes, 4);
    EXPECT_EQ(s.programs[0].name, program_name(0));
    EXPECT_EQ(s.programs[0].sound, "./tone.pat");
    EXPECT_EQ(s.programs[1].program, 19);
    EXPECT_EQ(s.programs[1].notes, 1);
    ASSERT_EQ(s.drum_notes.size(), 1u);
    EXPECT_EQ(s.drum_notes[0].note, 36);
    EXPECT_EQ(s.drum_notes[0].notes, 2);
    EXPECT_EQ(s.drum_notes[0].sound, "./tone.pat");
    EXPECT_TRUE(s.missing_patches.empty());
    EXPECT_EQ(s.notes_without_patch, 0);
    EXPECT_TRUE(s.soundfont_path.empty());
    // The last note starts 4 seconds in, 8 at half speed.
    EXPECT_EQ(s.last_note_frame, 8 * 44100);
    EXPECT_EQ(s.total_seconds, 8);
    EXPECT_EQ(format_time(s.total_seconds), "00: 08");
}

TEST_F(EngineTest, PreferencesBecomeTheSettingsAndTheirPatchSetIsRead) {
    Engine engine;
    Settings s;
    s.polyphony = 3;
    ASSERT_TRUE(engine.set_settings(s));
    load(engine, s);
    // The file sets only stereo, sample_rate, ch10_drums and ini_file, so polyphony keeps the 3
    // set earlier.
    write_text("vornu.preferences", "stereo: 1\nsample_rate: 22050\nch10_drums: 0\nini_file: other.ini\n");
    write_text("other.ini", "[Melodic]\n0=absent\n");
    ASSERT_TRUE(engine.read_preferences("vornu.preferences"));
    const Settings read = engine.settings();
    EXPECT_TRUE(read.stereo);
    EXPECT_EQ(read.sample_rate, 22050);
    EXPECT_FALSE(read.channel10_drums);
    EXPECT_EQ(read.polyphony, 3) << "what the file does not set stays";
    EXPECT_EQ(engine.sample_rate(), 44100) << "the loaded song keeps its rate";
    ASSERT_TRUE(engine.load_song("song.mid"));
    EXPECT_EQ(engine.sample_rate(), 22050);
    const SongSummary after = engine.summary();
    // With ch10_drums off, channel 10 is played as a melodic program and no note counts as
    // percussion.
    EXPECT_EQ(after.percussion_notes, 0) << "channel 10 plays its program";
    // "./absent.pat" can only come from other.ini, which shows that the file named by ini_file was
    // read.
    EXPECT_NE(std::find(after.missing_patches.begin(), after.missing_patches.end(), "./absent.pat"),
              after.missing_patches.end())
        << "the file's patch set";
}

TEST_F(EngineTest, AConfigurationFileLoadsItsSongAndGivesTracksPrograms) {
    // The file names song.mid after "M" and assigns programs to three tracks after "T"; only 40
    // and 41 appear in the summary, and track 3's own program 19 is replaced by 41.
    write_text("song.cfg", "M\nsong.mid\nT\n3\n1  40\n2  -1\n3  41\n");
    Engine engine;
    std::vector<std::string> songs;
    ASSERT_TRUE(engine.song_config_songs("song.cfg", songs));
    EXPECT_EQ(songs, std::vector<std::string>{"song.mid"});
    ASSERT_TRUE(engine.load_patch_set("set.ini"));
    ASSERT_TRUE(engine.load_song_config("song.cfg"));
    std::vector<int> programs;
    for (const ProgramUse& p : engine.summary().programs) programs.push_back(p.program);
    EXPECT_EQ(programs, (std::vector<int>{40, 41}));

    // Track sections only, to the song loaded already.
    write_text("tracks.cfg", "T\n1\n1  7\n");
    ASSERT_TRUE(engine.load_song("song.mid"));
    SongConfigOptions tracks;
    tracks.tracks_only = true;
    // With tracks_only, only the "T" section applies to the song already loaded: track 1 takes 7
    // and track 3 keeps its 19.
    ASSERT_TRUE(engine.load_song_config("tracks.cfg", tracks));
    programs.clear();
    for (const ProgramUse& p : engine.summary().programs) programs.push_back(p.program);
    EXPECT_EQ(programs, (std::vector<int>{7, 19}));

    // A song the file names that is not there, found elsewhere by the caller.
    write_text("moved.cfg", "M\nelsewhere/song.mid\n");
    EXPECT_FALSE(engine.load_song_config("moved.cfg"));
    SongConfigOptions found;
    // find_song is asked for a path when the file's song is missing, and the song it returns is
    // loaded with all 7 notes.
    found.find_song = [&](const std::string&) { return dir.file("song.mid"); };
    EXPECT_TRUE(engine.load_song_config("moved.cfg", found));
    EXPECT_EQ(engine.summary().notes, 7);
}

}  // namespace
}  // namespace vornu
