#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/settings.h"
#include "port/audio.h"
#include "support/pat_writer.h"
#include "synth/audio_out.h"
#include "synth/mixer.h"
#include "synth/song_fixture.h"
#include "support/fresh_engine.h"

using namespace vornu;
using vornu::test::scoped_temp_dir;

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Restarts SDL's audio with the given driver, so that each test chooses its own; the
// player's ports are this layer's from then on.
void use_audio_driver(const char* driver) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", driver, 1);
    InstallAudioPort();
}

}  // namespace

TEST(AudioPorts, FailedOpenWarnsAndLeavesNoPort) {
    use_audio_driver("no-such-driver");
    testing::internal::CaptureStdout();
    EXPECT_EQ(InitAudio(), 0);
    EXPECT_EQ(InitQWERTYAudio(), nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "warning: could not open 1st audio output port\n"
              "warning: could not open 1st audio output port\n");
    EXPECT_EQ(cur_output().audio_port, nullptr);
    // Calls on the missing port do nothing.
    int16_t block[4] = {1, 2, 3, 4};
    ALwritesamps(cur_output().audio_port, block, 4);
    EXPECT_EQ(ALgetfilled(cur_output().audio_port), 0);
    CloseAudio();
    CloseAudio();
    CloseQWERTYAudio();
    EXPECT_EQ(config, nullptr);
}

TEST(AudioPorts, ReopeningAndClosingTwice) {
    use_audio_driver("dummy");
    test::renew(cur_settings());
    cur_settings().keyboard_stereo_flag = 0;
    ASSERT_EQ(InitAudio(), 1);
    EXPECT_EQ(ALgetchannels(cur_output().audio_port), 1);
    cur_settings().keyboard_stereo_flag = 1;
    ASSERT_EQ(InitAudio(), 1);   // the earlier port is closed first
    EXPECT_EQ(ALgetchannels(cur_output().audio_port), 2);
    CloseAudio();
    EXPECT_EQ(cur_output().audio_port, nullptr);
    CloseAudio();   // closes nothing the second time
    // The dummy driver has a single output device, so the keyboard's port opens now.
    ASSERT_NE(InitQWERTYAudio(), nullptr);
    ASSERT_NE(InitQWERTYAudio(), nullptr);
    CloseQWERTYAudio();
    EXPECT_EQ(cur_output().qwerty_audio_port, nullptr);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Under SDL's disk driver the device receives exactly the stream written to the raw file,
// and the queue never holds more than its 100000 samples although the song is longer.
TEST(AudioPorts, DiskDriverReceivesTheRawFileStream) {
    scoped_temp_dir dir;
    const std::string disk = dir.file("device.raw"), raw = dir.file("vornu_out.raw");
    use_audio_driver("disk");
    setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);

    std::vector<int16_t> wave;
    for (int i = 0; i < 70000; i++) wave.push_back(static_cast<int16_t>(1000 + (i * 37) % 20000));
    vornu::test::fixture_song song({{0, wave}});
    cur_output().raw_output_path = raw.c_str();
    cur_settings().output_raw_flag = 1;
    cur_mixer().mixer_port_flag = 1;
    cur_settings().sample_rate = 44100;
    static long most_queued;
    most_queued = 0;
    cur_mixer().mixer_block_sink = [](const int16_t*, long) {
        long q = ALgetfilled(cur_output().audio_port);
        if (q > most_queued) most_queued = q;
    };
    PlayMEvents(1);   // ends with the five-second wait, which lets the device play it all
    cur_output().raw_output_path = RAW_OUTPUT_PATH;
    EXPECT_EQ(cur_output().audio_port, nullptr);
    EXPECT_EQ(cur_output().fp_out_raw, nullptr);
    EXPECT_LE(most_queued, AUDIO_QUEUE_SAMPLES);
    EXPECT_GT(most_queued, AUDIO_QUEUE_SAMPLES - 2 * MIXER_BLOCK_SAMPLES);   // the writes did wait

    std::string raw_bytes = read_all(raw), device_bytes = read_all(disk);
    ASSERT_EQ(raw_bytes.size(), 70 * MIXER_BLOCK_SAMPLES * sizeof(int16_t));   // whole blocks only
    // The device plays silence before the first and after the last block.
    size_t first = device_bytes.find_first_not_of('\0');
    ASSERT_NE(first, std::string::npos);
    first &= ~size_t{1};
    ASSERT_GE(device_bytes.size(), first + raw_bytes.size());
    EXPECT_TRUE(device_bytes.compare(first, raw_bytes.size(), raw_bytes) == 0);
    size_t last = device_bytes.find_last_not_of('\0');
    EXPECT_LT(last, first + raw_bytes.size());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Sync: before lighting a key the mixer waits until the port holds at most 1000 samples,
// so the key lights when its note is heard.
TEST(AudioPorts, SyncLightsKeysWhenTheQueueHasDrained) {
    use_audio_driver("dummy");
    std::vector<int16_t> wave(70000, 500);
    vornu::test::fixture_song song({{0, wave}, {60000, std::vector<int16_t>(10, 500)}});
    cur_mixer().mixer_port_flag = 1;
    cur_settings().sample_rate = 44100;
    cur_settings().keyboard_on_flag = 1;
    cur_settings().keyboard_sync_flag = 1;
    static std::vector<long> queued_at_light;
    queued_at_light.clear();
    cur_hooks().set_key_color = [](int, int color) {
        if (color == cur_settings().channel_colors[0]) queued_at_light.push_back(ALgetfilled(cur_output().audio_port));
    };
    cur_settings().channel_colors[0] = 5;
    PlayMEvents(1);
    ASSERT_EQ(queued_at_light.size(), 2u);
    EXPECT_LE(queued_at_light[1], 1000);   // 120000 samples were written before this note
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}
