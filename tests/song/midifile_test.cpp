// The Standard MIDI File reader on its own: hooks called, ticks kept, broken data refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "song/midifile.h"
#include "song/tables.h"
#include "support/midi_writer.h"

using namespace vornu;
using namespace vornu::test;

namespace {

// The byte buffer that source_getc serves from; run points it at the data for each read, and it
// must be set before the reader pulls a byte, since source_getc dereferences it unchecked.
const bytes* source = nullptr;
size_t source_pos = 0;
// Counts how many times source_getc returned EOF, so the broken-file cases can check that the
// reader stops asking for bytes once the data has run out.
size_t bytes_pulled_after_end = 0;
std::vector<std::string> log_lines;
std::vector<std::string> errors;

// Hands out the bytes of source in order and advances source_pos; past the end it returns EOF and
// counts the pull instead of advancing.
int source_getc() {
    if (source_pos < source->size()) return (*source)[source_pos++];
    bytes_pulled_after_end++;
    return EOF;
}

// Formats the reader's absolute tick and last delta as "@time/delta"; for example, an event 5
// ticks after one at tick 10 logs "@15/5", so every expected line checks both counters at once.
std::string at() { return "@" + std::to_string(cur_reader().Mf_currtime) + "/" + std::to_string(cur_reader().Mf_currdelta); }
// Every event hook logs through this, which appends the tick suffix; the header hook writes
// directly, because no track tick applies there yet.
void add(const std::string& s) { log_lines.push_back(s + " " + at()); }
// Turns n bytes into upper-case two-digit hex; the cast to unsigned char keeps a byte such as 0xF7
// printing as "F7" instead of a sign-extended value, and the four-byte buffer holds two digits and
// the terminator.
std::string hex(int n, const char* p) {
    std::string s;
    for (int i = 0; i < n; i++) {
        char b[4];
        snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(p[i]));
        s += b;
    }
    return s;
}

// Runs the reader over `data` with every hook logging; returns midifile()'s result.
int run(const bytes& data, bool nomerge = false) {
    // All hooks are cleared and every global that the hooks and source_getc touch is reset, so
    // nothing from an earlier read leaks into this one's log, errors or byte counts.
    mf_clear_hooks();
    source = &data;
    source_pos = 0;
    bytes_pulled_after_end = 0;
    log_lines.clear();
    errors.clear();
    // The largest tick is accumulated across reads, so it is zeroed here for the tests that check
    // it.
    cur_song().max_accum_delta_time = 0;
    cur_reader().Mf_getc = source_getc;
    cur_reader().Mf_nomerge = nomerge;
    // Each Mf_error message is collected, so a test can compare against a one-element list and
    // prove that a fault is reported exactly once.
    cur_reader().Mf_error = [](const char* m) { errors.emplace_back(m); };
    cur_reader().Mf_header = [](int f, int n, int d) { log_lines.push_back("header " + std::to_string(f) + " " + std::to_string(n) + " " + std::to_string(d)); };
    cur_reader().Mf_trackstart = [] { add("trackstart"); };
    cur_reader().Mf_trackend = [] { add("trackend"); };
    cur_reader().Mf_noteon = [](int c, int n, int v) { add("on " + std::to_string(c) + " " + std::to_string(n) + " " + std::to_string(v)); };
    cur_reader().Mf_noteoff = [](int c, int n, int v) { add("off " + std::to_string(c) + " " + std::to_string(n) + " " + std::to_string(v)); };
    cur_reader().Mf_pressure = [](int c, int n, int v) { add("pressure " + std::to_string(c) + " " + std::to_string(n) + " " + std::to_string(v)); };
    cur_reader().Mf_parameter = [](int c, int n, int v) { add("ctl " + std::to_string(c) + " " + std::to_string(n) + " " + std::to_string(v)); };
    cur_reader().Mf_pitchbend = [](int c, int l, int h) { add("bend " + std::to_string(c) + " " + std::to_string(l) + " " + std::to_string(h)); };
    cur_reader().Mf_program = [](int c, int p) { add("program " + std::to_string(c) + " " + std::to_string(p)); };
    cur_reader().Mf_chanpressure = [](int c, int p) { add("chanpressure " + std::to_string(c) + " " + std::to_string(p)); };
    cur_reader().Mf_sysex = [](int n, const char* p) { add("sysex " + hex(n, p)); };
    cur_reader().Mf_arbitrary = [](int n, const char* p) { add("arbitrary " + hex(n, p)); };
    cur_reader().Mf_metamisc = [](int t, int n, const char* p) { add("meta " + std::to_string(t) + " " + hex(n, p)); };
    cur_reader().Mf_seqspecific = [](int n, const char* p) { add("seqspecific " + hex(n, p)); };
    cur_reader().Mf_seqnum = [](int n) { add("seqnum " + std::to_string(n)); };
    // The text is built from pointer and length, so it does not rely on the reader terminating the
    // buffer.
    cur_reader().Mf_text = [](int t, int n, const char* p) { add("text " + std::to_string(t) + " " + std::string(p, n)); };
    cur_reader().Mf_eot = [] { add("eot"); };
    // The four numbers are joined without separators, so a time signature of 4, 2, 24, 8 logs as
    // "42248"; the same holds for smpte below.
    cur_reader().Mf_timesig = [](int a, int b, int c, int d) { add("timesig " + std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d)); };
    cur_reader().Mf_smpte = [](int a, int b, int c, int d, int e) { add("smpte " + std::to_string(a) + std::to_string(b) + std::to_string(c) + std::to_string(d) + std::to_string(e)); };
    cur_reader().Mf_tempo = [](long t) { add("tempo " + std::to_string(t)); };
    cur_reader().Mf_keysig = [](int s, int m) { add("keysig " + std::to_string(s) + " " + std::to_string(m)); };
    // midifile returns 1 when the whole file was read, and 0 after an error or a stop.
    const int ok = midifile();
    // The hooks are cleared again so that later tests which install their own hooks start without
    // these logging lambdas.
    mf_clear_hooks();
    return ok;
}

// Builds a format-0, one-track file around hand-written event bytes, which the broken-file cases
// use to place exact faulty bytes inside a valid header and chunk.
bytes one_track(const bytes& events, int division = 96) { return header(0, 1, division) + chunk("MTrk", events); }

using lines = std::vector<std::string>;

}  // namespace

TEST(MidiReader, EveryKindOfEventWithTicksAndDeltas) {
    MidiTrack t;
    // The deltas 0, 10, 5, 0, 1, 1, 1, 2 and finally 3 add up to tick 23, which the log's
    // "@time/delta" suffixes trace step by step.
    t.note_on(0, 0, 60, 100).note_off(10, 0, 60, 64).poly_pressure(5, 1, 61, 7).controller(0, 2, 7, 99)
        .program(1, 3, 42).channel_pressure(1, 4, 9).pitch_bend(1, 5, 0, 64).tempo(2, 400000)
        .text(0, "Hi", 3).meta(0, 0x00, std::string("\x01\x02", 2)).meta(0, 0x58, std::string("\x04\x02\x18\x08", 4))
        .meta(0, 0x59, std::string("\xFE\x01", 2)).meta(0, 0x54, std::string("\x01\x02\x03\x04\x05", 5))
        .meta(0, 0x7F, "ab").meta(0, 0x21, std::string(1, '\0')).meta(3, 0x51, "ab");  // short tempo: misc
    // The trailing 0 selects format 0, which the header line reports as "header 0 1 96".
    ASSERT_EQ(run(MidiFile{96, {t}, 0}.build()), 1);
    EXPECT_TRUE(errors.empty());
    // Meta 0x00 with bytes 01 02 becomes seqnum 258 (0x0102), key byte FE becomes -2 sharps, 0x7F
    // goes to the sequencer-specific hook, and both 0x21 and a two-byte 0x51 go to the misc hook.
    EXPECT_EQ(log_lines, (lines{
        "header 0 1 96", "trackstart @0/0", "on 0 60 100 @0/0", "off 0 60 64 @10/10", "pressure 1 61 7 @15/5",
        "ctl 2 7 99 @15/0", "program 3 42 @16/1", "chanpressure 4 9 @17/1", "bend 5 0 64 @18/1",
        "tempo 400000 @20/2", "text 3 Hi @20/0", "seqnum 258 @20/0", "timesig 42248 @20/0", "keysig -2 1 @20/0",
        "smpte 12345 @20/0", "seqspecific 6162 @20/0", "meta 33 00 @20/0", "meta 81 6162 @23/3", "eot @23/0",
        "trackend @23/0"}));
    // The track's largest tick, 23, is the sum of all its deltas, including the final meta event's
    // 3.
    EXPECT_EQ(cur_song().max_accum_delta_time, 23);
}

TEST(MidiReader, RunningStatusGivesTheSameEventsAsFullStatus) {
    auto make = [](bool running) {
        MidiTrack t;
        t.running_status = running;
        // The velocity-0 note-ons still reach the note-on hook as "on ... 0", not as note-offs.
        t.note_on(0, 0, 60, 100).note_on(0, 0, 64, 100).note_on(4, 0, 60, 0).note_on(0, 0, 64, 0)
            .controller(0, 1, 10, 20).controller(0, 1, 7, 90).pitch_bend(1, 1, 5, 6).pitch_bend(1, 1, 7, 8)
            .program(0, 2, 1).program(0, 2, 2);
        return MidiFile{96, {t}}.build();
    };
    const bytes full = make(false), running = make(true);
    // Running-status output must be shorter, otherwise both files would be identical and the
    // comparison would prove nothing.
    ASSERT_LT(running.size(), full.size());
    ASSERT_EQ(run(full), 1);
    const lines expected = log_lines;
    ASSERT_EQ(run(running), 1);
    EXPECT_EQ(log_lines, expected);
    EXPECT_TRUE(errors.empty());
}

TEST(MidiReader, RunningStatusSurvivesMetaAndSysexAndIsPerTrack) {
    // A data byte after a meta or exclusive event continues the last channel status.
    const bytes track1 = {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x00, 0x00, 62, 100,
                          0x00, 0xF0, 0x01, 0xF7, 0x00, 64, 0};
    ASSERT_EQ(run(header(1, 1, 96) + chunk("MTrk", track1)), 1);
    // The indices skip the header and trackstart lines, and then the empty text event and the
    // sysex event that sit between the notes.
    EXPECT_EQ(log_lines[2], "on 0 60 100 @0/0");
    EXPECT_EQ(log_lines[4], "on 0 62 100 @0/0");
    EXPECT_EQ(log_lines[6], "on 0 64 0 @0/0");
    // A second track cannot continue the first one's status.
    const bytes track2 = {0x00, 62, 100};
    // The same first track, followed by a track whose first event is a bare data byte, fails with
    // exactly one error.
    EXPECT_EQ(run(header(1, 2, 96) + chunk("MTrk", track1) + chunk("MTrk", track2)), 0);
    EXPECT_EQ(errors, (lines{"unexpected running status"}));
}

TEST(MidiReader, ExclusiveMessagesAndContinuationPackets) {
    // Each case builds one track; only the exclusive-message lines are compared, so the other
    // events added by the build do not matter.
    struct Case {
        const char* name;
        MidiTrack track;
        bool nomerge;
        lines expected;  // the sysex/arbitrary lines only
    };
    // Merged packets are reported once, at the last packet's tick (1+2+3 = 6), with delta 3; with
    // nomerge each packet arrives at its own tick; an F7 packet with no open message goes to the
    // arbitrary hook; an empty F0 packet still opens a message.
    std::vector<Case> cases = {
        {"whole", MidiTrack().sysex(0, {0x41, 0x10, 0xF7}), false, {"sysex F04110F7 @0/0"}},
        {"merged packets", MidiTrack().sysex(1, {0x41}).sysex_continue(2, {0x10}).sysex_continue(3, {0x20, 0xF7}), false,
         {"sysex F0411020F7 @6/3"}},
        {"packets as they come", MidiTrack().sysex(1, {0x41}).sysex_continue(2, {0x10, 0xF7}), true,
         {"sysex F041 @1/1", "sysex 10F7 @3/2"}},
        {"escape outside a message", MidiTrack().sysex_continue(0, {0xF8, 0xFA}), false, {"arbitrary F8FA @0/0"}},
        {"empty first packet", MidiTrack().sysex(0, {}).sysex_continue(0, {0x7E, 0xF7}), false, {"sysex F07EF7 @0/0"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(MidiFile{96, {c.track}}.build(), c.nomerge), 1);
        lines got;
        for (auto& l : log_lines)
            if (l.rfind("sysex", 0) == 0 || l.rfind("arbitrary", 0) == 0) got.push_back(l);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(MidiReader, EmptySourceIsASongWithoutTracks) {
    // No bytes at all count as success, with no hook called, not even the header hook.
    EXPECT_EQ(run({}), 1);
    EXPECT_TRUE(log_lines.empty());
    EXPECT_TRUE(errors.empty());
}

TEST(MidiReader, UnknownChunksAndHeaderExtraBytesAreSkipped) {
    // Header payload: format 1, one track, division 96, and two extra bytes that must be skipped
    // before the next chunk.
    const bytes header_payload = {0, 1, 0, 1, 0, 96, 0xAA, 0xBB};
    const bytes data = chunk("MThd", header_payload) + chunk("XFIH", {1, 2, 3}) +
                       chunk("MTrk", MidiTrack().note_on(7, 0, 60, 1).data() + bytes{0, 0xFF, 0x2F, 0});
    // The unknown XFIH chunk is passed over silently, with no error and no hook call.
    ASSERT_EQ(run(data), 1);
    EXPECT_EQ(log_lines, (lines{"header 1 1 96", "trackstart @0/0", "on 0 60 1 @7/7", "eot @7/0", "trackend @7/0"}));
}

TEST(MidiReader, TrackWithoutEndOfTrackEndsWithItsChunkAndBytesAfterItAreSkipped) {
    MidiTrack a;
    a.end_of_track = false;
    a.note_on(3, 0, 60, 1);
    // Garbage after the end-of-track event inside the chunk is not read as events.
    const bytes b = {0x00, 0xFF, 0x2F, 0x00, 0x00, 0xF3, 0xF3};
    // The second track's garbage after its end-of-track includes F3, a status that is otherwise
    // refused, so success shows those bytes are never parsed.
    ASSERT_EQ(run(MidiFile{96, {a, MidiTrack().raw(b)}}.build()), 1);
    // The first track ends at its chunk boundary with no eot line, keeping its last delta (@3/3);
    // the second track starts again at tick 0.
    EXPECT_EQ(log_lines, (lines{"header 1 2 96", "trackstart @0/0", "on 0 60 1 @3/3", "trackend @3/3",
                                "trackstart @0/0", "eot @0/0", "trackend @0/0"}));
}

TEST(MidiReader, LargestTickCoversEveryTrackAndEveryDelta) {
    MidiTrack a, b;
    a.note_on(100, 0, 60, 1);
    b.note_on(30, 0, 60, 1).meta(200, 0x7F, "x");  // the meta event's delta counts too
    // Track b reaches 30 + 200 = 230 and track a reaches 100; the result is the maximum over
    // tracks, not their sum.
    ASSERT_EQ(run(MidiFile{96, {a, b}}.build()), 1);
    EXPECT_EQ(cur_song().max_accum_delta_time, 230);
}

// Each broken file: the reader calls Mf_error once, returns 0 and does not keep asking
// for bytes at the end of the data.
TEST(MidiReader, BrokenFilesAreReportedOnceAndNothingAfterTheErrorIsRead) {
    const bytes note = {0x00, 0x90, 60, 100};
    struct Case {
        const char* name;
        bytes data;
        const char* error;
    };
    // FF FF FF 7F is the largest four-byte length, 268435455; eight such deltas reach 2147483640,
    // just under 2^31, and the ninth pushes past it. 81 80 80 80 needs a fifth byte because each
    // of the first four has its continuation bit set.
    const std::vector<Case> cases = {
        {"not a MIDI file", bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "missing MThd chunk"},
        {"three bytes", bytes{'M', 'T', 'h'}, "missing MThd chunk"},
        {"short header chunk", chunk("MThd", {0, 0, 0, 1}), "header chunk shorter than 6 bytes"},
        {"header cut", bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0}, "premature end of file"},
        {"header length past the end", chunk("MThd", {0, 0, 0, 1, 0, 96}, 0x7FFFFFFF), "premature end of file in header"},
        {"no track chunk", header(0, 1, 96), "missing MTrk chunk"},
        {"fewer tracks than the header says", header(1, 2, 96) + chunk("MTrk", note), "missing MTrk chunk"},
        {"unknown chunk past the end", header(0, 1, 96) + chunk("JUNK", {1}, 1000), "premature end of file in chunk"},
        {"track length past the end", header(0, 1, 96) + chunk("MTrk", note, 0xFFFFFFFF), "premature end of file in track"},
        {"track chunk cut inside an event", one_track({0x00, 0x90, 60}), "event runs past the end of its track chunk"},
        {"running status first", one_track({0x00, 60, 100}), "unexpected running status"},
        {"five-byte delta", one_track(note + bytes{0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 0}), "variable-length quantity longer than 4 bytes"},
        {"five-byte meta length", one_track(note + bytes{0x00, 0xFF, 0x01, 0x81, 0x80, 0x80, 0x80, 0x00}), "variable-length quantity longer than 4 bytes"},
        {"meta length 2^28", one_track(note + bytes{0x00, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}), "event runs past the end of its track chunk"},
        {"sysex length past the track", one_track(note + bytes{0x00, 0xF0, 0x05, 0x41}), "event runs past the end of its track chunk"},
        {"sysex cut by a channel message", one_track(note + bytes{0x00, 0xF0, 0x01, 0x41} + note), "broken exclusive message: continuation packet expected"},
        {"sysex cut by a new sysex", one_track(note + bytes{0x00, 0xF0, 0x01, 0x41, 0x00, 0xF0, 0x01, 0xF7}), "broken exclusive message: continuation packet expected"},
        {"sysex cut by end of track", one_track(note + bytes{0x00, 0xF0, 0x01, 0x41, 0x00, 0xFF, 0x2F, 0x00}), "broken exclusive message: continuation packet expected"},
        {"sysex open at the chunk's end", one_track(note + bytes{0x00, 0xF0, 0x01, 0x41}), "exclusive message not finished at the end of the track"},
        {"system common status", one_track(note + bytes{0x00, 0xF2, 0x00, 0x00} + note), "unexpected status byte"},
        {"real-time status", one_track(note + bytes{0x00, 0xF8} + note), "unexpected status byte"},
        {"ticks past 2^31", one_track(note + bytes{0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 0,
                                                   0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 0,
                                                   0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 0,
                                                   0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 0,
                                                   0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 0}),
         "track longer than 2^31 ticks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.data), 0);
        EXPECT_EQ(errors, lines{c.error});
        // One EOF is allowed because that is how the end is seen; more would mean the reader kept
        // pulling after it already knew the data was over.
        EXPECT_LE(bytes_pulled_after_end, 1u);
    }
}

TEST(MidiReader, NoEventAfterTheErrorReachesAHook) {
    // note, bad status, note: only the first note is seen.
    const bytes data = one_track({0x00, 0x90, 60, 100, 0x00, 0xF4, 0x00, 0x90, 62, 100});
    // F4 is a system common status, so reading stops there and the second note never reaches its
    // hook.
    EXPECT_EQ(run(data), 0);
    EXPECT_EQ(log_lines, (lines{"header 0 1 96", "trackstart @0/0", "on 0 60 100 @0/0"}));
}

TEST(MidiReader, AHookCanStopTheRead) {
    MidiTrack t;
    t.note_on(0, 0, 60, 1).note_on(0, 0, 61, 1).note_on(0, 0, 62, 1);
    const bytes data = MidiFile{96, {t}}.build();
    // Hooks are installed by hand instead of through run, so only getc, error and note-on are set
    // for this read.
    source = &data;
    source_pos = 0;
    mf_clear_hooks();
    // Captureless lambdas reach these counters through static storage; they are reset on each run.
    static int seen;
    seen = 0;
    static bool error_called;
    error_called = false;
    cur_reader().Mf_getc = source_getc;
    cur_reader().Mf_error = [](const char*) { error_called = true; };
    cur_reader().Mf_noteon = [](int, int, int) {
        // Stopping on the second note makes midifile return 0 without calling Mf_error, and the
        // third note is never delivered.
        if (++seen == 2) mf_stop_read();
    };
    EXPECT_EQ(midifile(), 0);
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(error_called);
    mf_clear_hooks();
}
