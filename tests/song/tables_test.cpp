// Reading a song into the per-track tables: records made by each event kind, the
// information lines, the map buttons, the read's bracketing, failures and limits.
#include <unistd.h>

#include <cstdlib>

#include "song/midifile.h"
#include "song_fixture.h"

using namespace vornu;
using namespace vornu::test;

namespace {

// Fields left at -1 are not checked. The loop below compares note, velocity, program, pan, bend
// and tempo only where the expected value is 0 or more.
struct expected_record {
    int type, channel, time, delta;
    int note = -1, velocity = -1, program = -1, pan = -1, bend = -1, tempo = -1;
};

}  // namespace

class Tables : public SongTest {};

// Times accumulate the deltas: 0, 10, 15, then 16 after the pan's delta of 1, 18 after the
// program's, and 21 for the tempo. Poly pressure, channel pressure, sysex, meta 0x7F and text make
// no record, which leaves 14.
TEST_F(Tables, EachEventKindMakesItsRecord) {
    MidiTrack t;
    t.note_on(0, 1, 60, 100)
        .note_on(10, 1, 60, 0)              // velocity 0: a note-off
        .note_off(5, 2, 61, 40)
        .controller(0, 3, 7, 99)            // volume: stored, ignored later
        .controller(0, 3, 64, 127)          // sustain: the same
        .controller(1, 4, 10, 33)           // pan
        .controller(0, 4, 121, 0)           // reset controllers
        .controller(0, 5, 123, 0)
        .controller(0, 5, 127, 0)           // 123..127 all end the notes
        .controller(0, 5, 122, 0)           // local control: other
        .program(2, 6, 19)
        .pitch_bend(0, 7, 0, 64)            // centre
        .pitch_bend(0, 7, 127, 127)
        .tempo(3, 600000)
        .poly_pressure(0, 8, 60, 1).channel_pressure(0, 8, 1).sysex(0, {0x7E, 0xF7}).meta(0, 0x7F, "x")
        .text(0, "no record");
    ASSERT_EQ(read(MidiFile{96, {t}}.build()), 1);
    // Bend joins the two data bytes as low7 + high7 * 128. So (0, 64) gives 8192 and (127, 127)
    // gives 127 + 16256 = 16383.
    const std::vector<expected_record> want = {
        {EV_NOTE_ON, 1, 0, 0, 60, 100},
        {EV_NOTE_OFF, 1, 10, 10, 60, 0},
        {EV_NOTE_OFF, 2, 15, 5, 61, 40},
        {EV_OTHER_CONTROLLER, 3, 15, 0},
        {EV_OTHER_CONTROLLER, 3, 15, 0},
        {EV_PAN, 4, 16, 1, -1, -1, -1, 33},
        {EV_RESET_CONTROLLERS, 4, 16, 0},
        {EV_ALL_NOTES_OFF, 5, 16, 0},
        {EV_ALL_NOTES_OFF, 5, 16, 0},
        {EV_OTHER_CONTROLLER, 5, 16, 0},
        {EV_PROGRAM, 6, 18, 2, -1, -1, 19},
        {EV_PITCH_BEND, 7, 18, 0, -1, -1, -1, -1, 8192},
        {EV_PITCH_BEND, 7, 18, 0, -1, -1, -1, -1, 16383},
        {EV_TEMPO, 0, 21, 3, -1, -1, -1, -1, -1, 600000},
    };
    ASSERT_EQ(cur_song().num_midi_events[0], static_cast<int>(want.size()));
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        const midi_event& e = cur_song().midi_events[0][i];
        const expected_record& w = want[i];
        EXPECT_EQ(e.type, w.type);
        // A tempo record's channel is not compared; the expected 0 there is only filler.
        if (w.type != EV_TEMPO) { EXPECT_EQ(e.channel, w.channel); }
        EXPECT_EQ(e.time, w.time);
        EXPECT_EQ(e.delta, w.delta);
        if (w.note >= 0) { EXPECT_EQ(e.note, w.note); }
        if (w.velocity >= 0) { EXPECT_EQ(e.velocity, w.velocity); }
        if (w.program >= 0) { EXPECT_EQ(e.program, w.program); }
        if (w.pan >= 0) { EXPECT_EQ(e.pan, w.pan); }
        if (w.bend >= 0) { EXPECT_EQ(e.bend, w.bend); }
        if (w.tempo >= 0) { EXPECT_EQ(e.tempo_us, w.tempo); }
    }
    EXPECT_EQ(cur_song().num_tracks, 1);
    EXPECT_EQ(cur_song().division, 96);
    // cur_track counts the tracks that were read; it is 1 here after the single track.
    EXPECT_EQ(cur_song().cur_track, 1);
}

// Only note-on messages show a map button, even with velocity 0. Track a gives channel 2 (the
// note-off, program and controller show nothing), and track b gives 9 twice.
TEST_F(Tables, EveryNoteOnShowsItsChannelsMapButtonWhateverItsVelocity) {
    MidiTrack a, b;
    a.note_on(0, 2, 60, 0).note_off(0, 3, 60).program(0, 4, 1).controller(0, 5, 10, 1);
    b.note_on(0, 9, 36, 100).note_on(1, 9, 36, 0);
    ASSERT_EQ(read(MidiFile{96, {a, b}}.build()), 1);
    EXPECT_EQ(ui_record::map_buttons, (std::vector<int>{2, 9, 9}));
}

// Each line is "@C<colour> <track>____<text>", with the track counted from 1. The colour
// alternates 3, 6, 3, ... across tracks, and the text stops at a NUL byte. Text types 3, 2, 1 and
// 15 each give a line, even when empty, while meta 0x7F gives none.
TEST_F(Tables, InformationLinesAlternateColoursAcrossSongs) {
    MidiTrack t1, t2;
    t1.text(0, "Title", 3).text(0, "by me", 2);
    t2.text(0, std::string("cut\0hidden", 10), 1).meta(0, 0x7F, "not text").text(0, "", 15);
    ASSERT_EQ(read(MidiFile{96, {t1, t2}}.build()), 1);
    EXPECT_EQ(ui_record::info_lines,
              (std::vector<std::string>{"@C3 1____Title", "@C6 1____by me", "@C3 2____cut", "@C6 2____"}));
    // The next song goes on where this one stopped, after clearing the list.
    MidiTrack t3;
    t3.text(0, "next");
    // Only the recorder is emptied here; the clear_info_lines hook merely counts. Lines recorded
    // from here on accumulate across the next two reads.
    ui_record::info_lines.clear();
    ASSERT_EQ(read(MidiFile{96, {t3}}.build()), 1);
    EXPECT_EQ(ui_record::info_lines, (std::vector<std::string>{"@C3 1____next"}));
    MidiTrack t4;
    t4.text(0, "a").text(0, "b");
    ASSERT_EQ(read(MidiFile{96, {t4}}.build()), 1);
    // The colour runs on across songs: the first song ended on 6, so "next" takes 3, then "a"
    // takes 6 and "b" takes 3.
    EXPECT_EQ(ui_record::info_lines, (std::vector<std::string>{"@C3 1____next", "@C6 1____a", "@C3 1____b"}));
    // One clear per read: three reads, three clears.
    EXPECT_EQ(ui_record::clears, 3);
}

// The second read has one track and division 48. Track 1's table from the first read must be freed
// (null, count 0), not kept.
TEST_F(Tables, EveryReadIsBracketedAndReplacesThePreviousSong) {
    MidiTrack a, b;
    for (int i = 0; i < 5; i++) a.note_on(1, 0, 60, 1);
    b.note_on(0, 0, 60, 1);
    ASSERT_EQ(read(MidiFile{96, {a, b}}.build()), 1);
    EXPECT_EQ(cur_song().num_midi_events[0], 5);
    ASSERT_EQ(read(MidiFile{48, {b}}.build()), 1);
    EXPECT_EQ(cur_song().num_midi_events[0], 1);
    EXPECT_EQ(cur_song().num_midi_events[1], 0);
    EXPECT_EQ(cur_song().midi_events[1], nullptr);
    EXPECT_EQ(cur_song().division, 48);
    // A broken file is bracketed the same way.
    ASSERT_EQ(read(header(0, 1, 96)), 0);
    EXPECT_EQ(ui_record::freezes, 3);
    EXPECT_EQ(ui_record::unfreezes, 3);
}

TEST_F(Tables, EmptyFileIsASongWithNothingAndKeepsTheOldHeaderValues) {
    MidiTrack t;
    t.note_on(0, 0, 60, 100).note_off(96, 0, 60);
    ASSERT_EQ(read(MidiFile{96, {t, t}}.build()), 1);
    ASSERT_NE(FirstMEvent(), nullptr);
    // An empty vector with size 0 gives a song with nothing in it, and the fatal hook is not
    // called. num_tracks and division stay at the previous song's 2 and 96, while cur_track goes
    // back to 0.
    ASSERT_EQ(read({}), 1);
    EXPECT_TRUE(ui_record::fatals.empty());
    EXPECT_EQ(cur_song().cur_track, 0);
    EXPECT_EQ(cur_song().num_tracks, 2);
    EXPECT_EQ(cur_song().division, 96);
    // The list head still exists; the list just holds no events.
    ASSERT_NE(cur_events().m_event_list_head, nullptr);
    EXPECT_EQ(FirstMEvent(), nullptr);
    EXPECT_EQ(cur_events().orig_max_sample_index, 0u);
    for (int i = 0; i < MAX_TRACKS; i++) EXPECT_EQ(cur_song().midi_events[i], nullptr);
}

TEST_F(Tables, ABrokenFileShowsTheReadErrorAndLeavesNoList) {
    MidiTrack t;
    // The raw bytes come before the end-of-track event that build() appends. The test expects them
    // to make the reader fail after two good events.
    t.note_on(0, 0, 60, 100).note_off(96, 0, 60).raw({0x00, 0xF1, 0x00});
    ASSERT_EQ(read(MidiFile{96, {t}}.build()), 0);
    EXPECT_EQ(ui_record::fatals, std::vector<std::string>{read_error});
    EXPECT_EQ(FirstMEvent(), nullptr);
}

// A broken file returns its failure with the reader's reason and leaves no song: what
// was read up to the fault (records, information lines) is gone, and the previous song
// too. The fatal hook is told once, with the read error's lines, and returns.
TEST_F(Tables, BrokenFilesSayWhyAndLeaveNoSong) {
    MidiTrack named;
    named.text(0, "Title").note_on(0, 0, 60, 100).note_off(96, 0, 60);
    const bytes whole = MidiFile{96, {named}}.build();
    const std::string text = "This is not a song.\n";
    MidiTrack zero_division;
    zero_division.note_on(0, 0, 60, 100).note_off(96, 0, 60);
    // Each case pairs broken bytes with the exact reason string the reader must write. The header
    // case keeps 10 of the 14 bytes of the MThd chunk. The track case drops the last 5 bytes,
    // which covers the whole 4-byte end-of-track event and one more.
    struct Case {
        const char* name;
        bytes data;
        const char* reason;
    } cases[] = {
        {"text file", bytes(text.begin(), text.end()), "missing MThd chunk"},
        {"cut in the header", bytes(whole.begin(), whole.begin() + 10), "premature end of file"},
        {"cut in a track", bytes(whole.begin(), whole.end() - 5), "premature end of file in track"},
        {"division 0", MidiFile{0, {zero_division}}.build(), "time division 0 in the header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good song is read before each case, so the test can see the failed read throw it away.
        ASSERT_EQ(read(whole), 1);
        ASSERT_NE(FirstMEvent(), nullptr);
        ui_record::fatals.clear();
        ui_record::info_lines.clear();
        // Snapshot of the clear count taken before the failing read, so only the clears this read
        // makes are counted.
        const int clears = ui_record::clears;
        // Starts with text in it, so the test proves the reader overwrites the reason rather than
        // leaving it.
        std::string reason = "left over";
        EXPECT_EQ(mfReadMidiMemory(c.data.data(), c.data.size(), &reason), 0);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(ui_record::fatals, std::vector<std::string>{read_error});
        EXPECT_EQ(FirstMEvent(), nullptr);
        EXPECT_EQ(cur_song().cur_track, 0);
        for (int i = 0; i < MAX_TRACKS; i++) EXPECT_EQ(cur_song().midi_events[i], nullptr) << i;
        EXPECT_EQ(cur_song().max_accum_delta_time, 0);
        // Cleared when the read starts and again when it fails (a cut track may have
        // given its title already).
        EXPECT_EQ(ui_record::clears, clears + 2);
    }
    // A file with no bytes at all is a song with nothing in it, not a failure.
    std::string reason;
    // A null pointer with size 0 also counts as an empty song. It returns 1 and leaves the reason
    // empty.
    EXPECT_EQ(mfReadMidiMemory(nullptr, 0, &reason), 1);
    EXPECT_EQ(reason, "");
}

// A division of 0 fails the read with the usual fatal lines and stores no record in track 0.
TEST_F(Tables, DivisionZeroIsRefusedBeforeAnyTimeIsComputed) {
    MidiTrack t;
    t.note_on(0, 0, 60, 100).note_off(96, 0, 60);
    ASSERT_EQ(read(MidiFile{0, {t}}.build()), 0);
    EXPECT_EQ(ui_record::fatals, std::vector<std::string>{read_error});
    EXPECT_EQ(FirstMEvent(), nullptr);
    EXPECT_EQ(cur_song().num_midi_events[0], 0);
    // Converting 96 ticks with division 0 returns 0.0f rather than dividing by zero.
    EXPECT_EQ(mf_ticks2sec(96, 0, 500000), 0.0f);
}

// Tracks past the 64th are read and checked but not stored; their text lines still
// carry their own track numbers, and cur_track counts every track read.
TEST_F(Tables, TracksPastTheSixtyFourthAreReadButNotStored) {
    std::vector<MidiTrack> tracks(70);
    // Track i holds one note on channel i % 16 with note 40 + i, so the note number tells which
    // track an event came from.
    for (int i = 0; i < 70; i++) tracks[i].note_on(0, i % 16, 40 + i, 100).note_off(96, i % 16, 40 + i);
    tracks[69].text(0, "last");
    ASSERT_EQ(read(MidiFile{96, tracks}.build()), 1);
    EXPECT_EQ(cur_song().cur_track, 70);
    EXPECT_EQ(cur_song().num_tracks, 70);
    for (int i = 0; i < MAX_TRACKS; i++) EXPECT_EQ(cur_song().num_midi_events[i], 2) << i;
    // The text sits on track index 69, which is shown as track 70.
    EXPECT_EQ(ui_record::info_lines, std::vector<std::string>{"@C3 70____last"});
    int listed = 0;
    for (const m_event& e : notes()) {
        EXPECT_LT(e.track, MAX_TRACKS);
        EXPECT_EQ(e.note, 40 + e.track);
        listed++;
    }
    // Each of the 64 stored tracks lists its note once. None of tracks 64 to 69 appear.
    EXPECT_EQ(listed, 64);
    // A broken 70th track still fails the read.
    tracks[69].raw({0x00, 0xF2});
    EXPECT_EQ(read(MidiFile{96, tracks}.build()), 0);
}

TEST_F(Tables, AThousandTracks) {
    std::vector<MidiTrack> tracks(1000);
    // Track i starts its note at tick i and ends it 10 ticks later. The latest end is 999 + 10 =
    // 1009.
    for (int i = 0; i < 1000; i++) tracks[i].note_on(static_cast<uint32_t>(i), 0, i % 100, 100).note_off(10, 0, i % 100);
    ASSERT_EQ(read(MidiFile{96, tracks}.build()), 1);
    EXPECT_EQ(cur_song().cur_track, 1000);
    EXPECT_EQ(notes().size(), 64u);
    EXPECT_EQ(cur_song().max_accum_delta_time, 1009);
}

TEST_F(Tables, TablesGrowRecordByRecordAndRefuseBadTracks) {
    // Track numbers outside 0..MAX_TRACKS-1 give null.
    EXPECT_EQ(AllocateMidiEvents(-1), nullptr);
    EXPECT_EQ(AllocateMidiEvents(MAX_TRACKS), nullptr);
    // Each call adds one record to track 5 and returns the table's current start, which may differ
    // between calls. The new record's type is 0, and times written earlier must survive every
    // growth.
    for (int i = 1; i <= 1000; i++) {
        midi_event* table = AllocateMidiEvents(5);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(cur_song().num_midi_events[5], i);
        EXPECT_EQ(table[i - 1].type, 0);
        table[i - 1].time = i;
    }
    for (int i = 0; i < 1000; i++) ASSERT_EQ(cur_song().midi_events[5][i].time, i + 1);
}

TEST_F(Tables, ReadFromAFileAndClosedByTheRead) {
    // mkstemp replaces the XXXXXX in place and creates the file. The descriptor is closed so
    // write_file can reopen the path by name.
    char path[] = "/tmp/vornu_song_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    MidiTrack t;
    t.note_on(0, 0, 60, 100).note_off(480, 0, 60);
    ASSERT_TRUE(write_file(path, MidiFile{480, {t}}.build()));
    FILE* f = OpenMidiFile(path);
    ASSERT_NE(f, nullptr);
    // The test does not close f after this call.
    EXPECT_EQ(ReadMidiFile(f), 1);
    ASSERT_EQ(notes().size(), 1u);
    // A 480-tick note at division 480 is one quarter note long. The test expects exactly 11025 +
    // 2756 as its duration.
    EXPECT_EQ(notes()[0].duration, 11025u + 2756u);
    // No file: nothing is read and the song stays.
    EXPECT_EQ(ReadMidiFile(nullptr), 0);
    EXPECT_EQ(notes().size(), 1u);
    unlink(path);
    // Once the file is unlinked, opening the path gives null; a null path does too.
    EXPECT_EQ(OpenMidiFile(path), nullptr);
    EXPECT_EQ(OpenMidiFile(nullptr), nullptr);
}
