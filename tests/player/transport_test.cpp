// The stream of a playing song to the outputs: when the next block may go without a port
// (the clock) and with one (the room in its queue), and where the music heard stands
// while the port holds samples.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/settings.h"
#include "player/player.h"
#include "player/transport.h"
#include "support/midi_writer.h"
#include "support/pat_writer.h"
#include "synth/audio_out.h"
#include "synth/mixer.h"

namespace vornu {
namespace {

using test::MidiFile;
using test::MidiTrack;

constexpr int RATE = 8000;   // a block of 2000 samples is a quarter second in mono

// A port of the test's own whose queue holds what the test says.
struct fake_port_state {
    long filled = 0;
    int channels = 1;
    long written = 0;
};
fake_port_state fake;

AudioPort* open_fake() { return reinterpret_cast<AudioPort*>(&fake); }
void close_fake(AudioPort*) {}
long fake_filled(AudioPort*) { return fake.filled; }
void write_fake(AudioPort*, const int16_t*, long count) { fake.written += count; }
int fake_channels(AudioPort*) { return fake.channels; }

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = {};
        cur_settings().sample_rate = RATE;
        cur_mixer().mixer_port_flag = 0;
        // Ten seconds of quarter notes at 120 bpm.
        MidiTrack t;
        t.tempo(0, 500000);
        for (int i = 0; i < 20; i++) t.note_on(0, 0, 60, 100).note_off(480, 0, 60);
        ASSERT_TRUE(test::write_file(dir.file("song.mid"), MidiFile{480, {t}}.build()));
        ASSERT_EQ(LoadSongFromPath(dir.file("song.mid").c_str()), 1);
    }
    void TearDown() override {
        CloseSongStream();
        cur_output().port = no_ports;
    }
    static void use_fake_port(int channels) {
        fake.channels = channels;
        cur_output().port = {open_fake, close_fake, fake_filled, write_fake, fake_channels};
        ASSERT_EQ(InitAudio(), 1);
    }

    test::scoped_temp_dir dir;
};

// Without a port the first block goes at once and the next when the clock has played the
// one before; with pacing off or muted every block goes at once.
TEST_F(TransportTest, WithoutAPortBlocksLeaveAsTheClockPlaysThem) {
    const struct {
        const char* name;
        int stereo, pace, mute;
        double block_seconds;   // the wait after one block, at most
    } cases[] = {
        {"paced mono", 0, 1, 0, 2000.0 / RATE},
        {"paced stereo", 1, 1, 0, 1000.0 / RATE},
        {"flat out", 0, 0, 0, 0.0},
        {"muted", 0, 1, 1, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cur_settings().keyboard_stereo_flag = c.stereo;
        cur_settings().keyboard_mute_flag = c.mute;
        cur_mixer().mixer_pace_flag = c.pace;
        RewindSong();
        song_stream stream;
        OpenSongStream(stream);
        EXPECT_EQ(SongStreamWait(stream), 0.0);
        const bool sent = SendSongBlock(stream);
        if (!c.mute) {
            EXPECT_TRUE(sent);
        }
        const double wait = SongStreamWait(stream);
        if (c.block_seconds > 0.0) {
            // Rendering the block took some of its time already.
            EXPECT_LE(wait, c.block_seconds);
            EXPECT_GT(wait, c.block_seconds / 2);
        } else {
            EXPECT_EQ(wait, 0.0);
        }
        CloseSongStream();
    }
}

// A stream that fell more than half a second behind the clock starts it again: the block
// after the late one waits its whole time instead of going at once to catch up.
TEST_F(TransportTest, AStreamFarBehindItsClockStartsItAgain) {
    song_stream stream;
    OpenSongStream(stream);
    ASSERT_EQ(SongStreamWait(stream), 0.0);
    ASSERT_TRUE(SendSongBlock(stream));
    std::this_thread::sleep_for(std::chrono::milliseconds(900));   // due after 0.25 s
    EXPECT_EQ(SongStreamWait(stream), 0.0);
    ASSERT_TRUE(SendSongBlock(stream));
    EXPECT_GT(SongStreamWait(stream), 0.125);
}

// With a port a block goes once the port's queue has room for it; otherwise the wait is
// the time the port takes to play the excess.
TEST_F(TransportTest, WithAPortABlockWaitsForRoomInItsQueue) {
    const struct {
        long filled;
        int channels;
        double wait;
    } cases[] = {
        {0, 1, 0.0},
        {AUDIO_PORT_QUEUE_SAMPLES - MIXER_BLOCK_SAMPLES, 1, 0.0},          // room for exactly one block
        {AUDIO_PORT_QUEUE_SAMPLES - MIXER_BLOCK_SAMPLES + 800, 1, 0.1},    // 800 samples too many
        {AUDIO_PORT_QUEUE_SAMPLES - MIXER_BLOCK_SAMPLES + 1600, 2, 0.1},   // 800 frames too many
        {AUDIO_PORT_QUEUE_SAMPLES, 1, 0.25},
    };
    song_stream stream;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.filled) + " samples, " + std::to_string(c.channels) + " channels");
        cur_settings().keyboard_stereo_flag = c.channels == 2;
        use_fake_port(c.channels);
        fake.filled = c.filled;
        EXPECT_NEAR(SongStreamWait(stream), c.wait, 1e-9);
    }
    // A block sent goes to the port whole.
    fake.filled = 0;
    OpenSongStream(stream);
    ASSERT_TRUE(SongPortOpen());
    ASSERT_TRUE(SendSongBlock(stream));
    EXPECT_EQ(fake.written, MIXER_BLOCK_SAMPLES);
}

// The music heard is behind the position by what the port still holds: two samples per
// step and channel; never before the start.
TEST_F(TransportTest, TheHeardPositionIsBehindByWhatThePortHolds) {
    const struct {
        unsigned position;
        long filled;
        int channels;
        unsigned heard;
    } cases[] = {
        {10000, 0, 1, 10000},
        {10000, 4000, 1, 8000},
        {10000, 4000, 2, 9000},
        {10000, 20000, 1, 0},
        {10000, 40000, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " less " + std::to_string(c.filled) + " samples in " +
                     std::to_string(c.channels));
        use_fake_port(c.channels);
        fake.filled = c.filled;
        cur_mixer().cur_sample_index = c.position;
        EXPECT_EQ(HeardPosition(), c.heard);
    }
}

}  // namespace
}  // namespace vornu
