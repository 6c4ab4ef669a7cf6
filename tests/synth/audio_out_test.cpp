// The engine's side of the audio ports (with no port layer installed, as in vornu-render)
// and the raw output file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "support/pat_writer.h"
#include "synth/audio_out.h"

using namespace vornu;
using vornu::test::scoped_temp_dir;

namespace {

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// Without a port layer no port opens: each open says so as a failed device would, the
// player goes on without one, and the calls on the missing port do nothing.
TEST(AudioOut, WithoutAPortLayerNoPortOpens) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(InitAudio(), 0);
    EXPECT_EQ(InitQWERTYAudio(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "warning: could not open 1st audio output port\n"
              "warning: could not open 1st audio output port\n");
    EXPECT_EQ(cur_output().audio_port, nullptr);
    EXPECT_EQ(cur_output().qwerty_audio_port, nullptr);
    int16_t block[4] = {1, 2, 3, 4};
    ALwritesamps(cur_output().audio_port, block, 4);
    EXPECT_EQ(ALgetfilled(cur_output().audio_port), 0);
    EXPECT_EQ(ALgetchannels(cur_output().audio_port), 0);
    CloseAudio();
    CloseQWERTYAudio();
}

// The engine hands the installed layer each call with the port it opened, closes the port
// it replaces, and never passes the layer a write of nothing.
TEST(AudioOut, CallsReachTheInstalledLayer) {
    static std::string log;
    static AudioPort* const fake = reinterpret_cast<AudioPort*>(&log);
    log.clear();
    cur_output().port.open_audio_port = [] { log += "open "; return fake; };
    cur_output().port.close_audio_port = [](AudioPort* p) { log += p == fake ? "close " : "close-none "; };
    cur_output().port.audio_port_filled = [](AudioPort*) { return 123L; };
    cur_output().port.write_audio_port = [](AudioPort*, const int16_t*, long n) { log += "write" + std::to_string(n) + " "; };
    cur_output().port.audio_port_channels = [](AudioPort*) { return 2; };

    EXPECT_EQ(InitAudio(), 1);
    EXPECT_EQ(cur_output().audio_port, fake);
    EXPECT_EQ(InitAudio(), 1);   // the open port is closed first
    int16_t block[2] = {5, 6};
    ALwritesamps(cur_output().audio_port, block, 2);
    ALwritesamps(cur_output().audio_port, block, 0);
    EXPECT_EQ(ALgetfilled(cur_output().audio_port), 123);
    EXPECT_EQ(ALgetchannels(cur_output().audio_port), 2);
    CloseAudio();
    EXPECT_EQ(cur_output().audio_port, nullptr);
    CloseAudio();
    EXPECT_EQ(log, "open close open write2 close close-none ");

    cur_output().port.open_audio_port = [] { return static_cast<AudioPort*>(nullptr); };
    cur_output().port.close_audio_port = [](AudioPort*) {};
    cur_output().port.audio_port_filled = [](AudioPort*) { return 0L; };
    cur_output().port.write_audio_port = [](AudioPort*, const int16_t*, long) {};
    cur_output().port.audio_port_channels = [](AudioPort*) { return 0; };
}

// The raw file's name is fixed in a shared directory: a link planted there must never be
// followed, and only a regular file of ours is truncated.
TEST(RawOutputFile, OpensOnlyOurOwnRegularFile) {
    scoped_temp_dir dir;
    const std::string raw = dir.file("vornu_out.raw"), victim = dir.file("victim");
    cur_output().raw_output_path = raw.c_str();
    struct raw_case {
        const char* name;
        void (*plant)(const std::string& raw, const std::string& victim);
        bool opens;
    };
    const raw_case cases[] = {
        {"no file yet", [](const std::string&, const std::string&) {}, true},
        {"an earlier output", [](const std::string& r, const std::string&) { write_text(r, "old song"); }, true},
        {"symbolic link", [](const std::string& r, const std::string& v) { ASSERT_EQ(symlink(v.c_str(), r.c_str()), 0); },
         false},
        {"dangling symbolic link",
         [](const std::string& r, const std::string& v) { ASSERT_EQ(symlink((v + "-new").c_str(), r.c_str()), 0); },
         false},
        {"hard link", [](const std::string& r, const std::string& v) { ASSERT_EQ(link(v.c_str(), r.c_str()), 0); }, false},
        {"fifo", [](const std::string& r, const std::string&) { ASSERT_EQ(mkfifo(r.c_str(), 0600), 0); }, false},
    };
    for (const raw_case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(raw.c_str());
        unlink((victim + "-new").c_str());
        write_text(victim, "precious");
        c.plant(raw, victim);
        FILE* f = OpenRawOutputFile();
        EXPECT_EQ(f != nullptr, c.opens);
        if (f) {
            std::fputs("new", f);
            std::fclose(f);
            EXPECT_EQ(read_all(raw), "new");   // truncated, not appended
        }
        EXPECT_EQ(read_all(victim), "precious");
        struct stat st;
        EXPECT_NE(lstat((victim + "-new").c_str(), &st), 0) << "created through a dangling link";
    }
    cur_output().raw_output_path = RAW_OUTPUT_PATH;
}

