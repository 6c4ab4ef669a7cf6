// Building the playback event list: note timing in steps, tempo changes, the working
// record, all-notes-off, the control messages, insertion order and hostile timings.
#include <climits>
#include <cstdlib>
#include <random>

#include "song/event_walk.h"
#include "song_fixture.h"
#include "support/fresh_engine.h"

using namespace vornu;
using namespace vornu::test;

namespace {

struct note_times {
    int note;
    unsigned start, duration;
};

std::vector<note_times> times_of(const std::vector<m_event>& list) {
    std::vector<note_times> out;
    for (const m_event& e : list) out.push_back({e.note, e.start, e.duration});
    return out;
}

bool operator==(const note_times& a, const note_times& b) {
    return a.note == b.note && a.start == b.start && a.duration == b.duration;
}

std::ostream& operator<<(std::ostream& o, const note_times& n) {
    return o << "{note " << n.note << " start " << n.start << " duration " << n.duration << "}";
}

// Steps of a span and its listed duration (a quarter longer), at 44100 Hz.
constexpr unsigned steps(double seconds) { return static_cast<unsigned>(seconds * 44100 / 2); }
constexpr unsigned listed(unsigned span) { return span + span / 4; }

}  // namespace

class EventList : public SongTest {};

TEST_F(EventList, NoteTimingAndTempoCases) {
    struct Case {
        const char* name;
        std::vector<MidiTrack> tracks;
        std::vector<note_times> expected;
    };
    const std::vector<Case> cases = {
        {"half a second at 480 ticks per quarter",
         {MidiTrack().note_on(0, 0, 60, 100).note_off(480, 0, 60)},
         {{60, 0, 11025 + 2756}}},
        {"same-tick on and off",
         {MidiTrack().note_on(0, 0, 60, 100).note_off(0, 0, 60).note_on(480, 0, 61, 1).note_on(0, 0, 61, 0)},
         {}},
        {"a tempo event first at its tick times the span that ends there",
         {MidiTrack().note_on(0, 0, 60, 100).tempo(480, 250000).note_off(0, 0, 60)},
         {{60, 0, listed(steps(0.25))}}},
        {"a tempo event first at its tick in a later track",
         {MidiTrack().note_on(0, 0, 60, 100).note_off(960, 0, 60), MidiTrack().tempo(480, 250000)},
         {{60, 0, listed(steps(0.5))}}},
        {"a tempo event met after another event at its tick times only what follows",
         {MidiTrack().note_on(0, 0, 60, 100).note_off(480, 0, 60).note_on(0, 0, 62, 1).note_off(480, 0, 62),
          MidiTrack().tempo(480, 250000)},
         {{60, 0, listed(steps(0.5))}, {62, steps(0.5), listed(steps(0.25))}}},
        {"at one tick the lower track's events come first",
         {MidiTrack().note_off(480, 0, 60), MidiTrack().note_on(0, 0, 60, 100).note_on(480, 0, 60, 100).note_off(480, 0, 60)},
         {{60, 0, listed(steps(0.5))}, {60, steps(0.5), listed(steps(0.5))}}},
        {"a second note-off gives a second record with the same start",
         {MidiTrack().note_on(0, 0, 60, 100).note_off(480, 0, 60).note_off(480, 0, 60)},
         {{60, 0, listed(steps(0.5))}, {60, 0, listed(steps(1.0))}}},
        {"a short late note then a long early note",
         {MidiTrack().note_on(0, 0, 60, 100).note_on(960, 0, 62, 100).note_off(40, 0, 62).note_off(1000, 0, 60)},
         {{60, 0, listed(steps(2000 / 960.0))}, {62, steps(1.0), listed(steps(1.0 + 40 / 960.0) - steps(1.0))}}},
        {"notes on different channels end independently",
         {MidiTrack().note_on(0, 1, 60, 100).note_on(480, 2, 60, 100).note_off(480, 1, 60).note_off(480, 2, 60)},
         {{60, 0, listed(steps(1.0))}, {60, steps(0.5), listed(steps(1.0))}}},
        {"silent ticks between events change nothing",
         {MidiTrack().note_on(0, 0, 60, 100).note_off(48000, 0, 60), MidiTrack().controller(24000, 0, 7, 1)},
         {{60, 0, listed(steps(50.0))}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::renew_song();
        ASSERT_EQ(read(MidiFile{480, c.tracks}.build()), 1);
        EXPECT_EQ(times_of(notes()), c.expected);
    }
}

TEST_F(EventList, TheWorkingRecordGivesVelocityPanProgramAndTrack) {
    // The velocity is that of the latest note-on, the pan the latest pan event in any
    // channel, the program the channel's program when the note ends.
    MidiTrack a, b;
    a.program(0, 0, 5).note_on(0, 0, 60, 51).program(100, 0, 7).controller(10, 3, 10, 5);
    b.note_on(10, 1, 62, 102).note_off(470, 0, 60);
    ASSERT_EQ(read(MidiFile{480, {a, b}}.build()), 1);
    const auto list = notes();
    ASSERT_EQ(list.size(), 1u);
    const m_event& e = list[0];
    EXPECT_EQ(e.note, 60);
    EXPECT_EQ(e.channel, 0);
    EXPECT_FLOAT_EQ(e.velocity, 102 / 255.0f);
    EXPECT_EQ(e.pan, 5);
    EXPECT_EQ(e.program, 7);
    EXPECT_EQ(e.track, 1);
    EXPECT_EQ(e.percussion, 0);
    EXPECT_EQ(e.looping, 0);
    EXPECT_EQ(e.saved_looping, 0);
    EXPECT_EQ(cur_events().orig_max_sample_index, 0u);
    EXPECT_EQ(cur_events().m_event_list_cur_ptr, FirstMEvent());
    EXPECT_EQ(FirstMEvent()->prev, cur_events().m_event_list_head);
    EXPECT_EQ(cur_events().m_event_list_head->prev, nullptr);
    EXPECT_EQ(cur_events().m_event_list_head->start, 0u);
}

TEST_F(EventList, AllNotesOffEndsEverySoundingNoteInSamples) {
    MidiTrack t;
    t.controller(0, 0, 10, 20).note_on(0, 0, 60, 51).controller(0, 0, 10, 100).note_on(0, 5, 64, 102)
        .note_on(0, 1, 70, 1).note_on(240, 2, 70, 1)      // same note number: the later one wins
        .controller(240, 9, 123, 0)                          // channel 10 ends all channels
        .controller(10, 9, 127, 0);                          // nothing left to end
    ASSERT_EQ(read(MidiFile{480, {t}}.build()), 1);
    const auto list = notes();
    ASSERT_EQ(list.size(), 3u);
    struct want {
        int note, channel;
        unsigned start, duration;
        float velocity;
        int pan;
    };
    const want w[] = {{60, 0, 0, 22050, 51 / 255.0f, 20},
                      {64, 5, 0, 22050, 102 / 255.0f, 100},
                      {70, 2, steps(0.25), 11025, 1 / 255.0f, 100}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[i].note, w[i].note);
        EXPECT_EQ(list[i].channel, w[i].channel);
        EXPECT_EQ(list[i].start, w[i].start);
        EXPECT_EQ(list[i].duration, w[i].duration);
        EXPECT_FLOAT_EQ(list[i].velocity, w[i].velocity);
        EXPECT_EQ(list[i].pan, w[i].pan);
        EXPECT_EQ(list[i].track, 0);
    }
}

TEST_F(EventList, PitchWheelAndResetControllersMakeControlMessages) {
    MidiTrack t;
    t.pitch_bend(0, 3, 0, 64).pitch_bend(480, 3, 127, 127).controller(480, 4, 121, 0).pitch_bend(0, 15, 0, 0);
    ASSERT_EQ(read(MidiFile{480, {t}}.build()), 1);
    ASSERT_EQ(cur_events().num_control_messages, 4);
    const int want[4][3] = {{3, 8192, 0}, {3, 16383, 11025}, {4, 8192, 22050}, {15, 0, 22050}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(cur_events().control_messages[i].channel, want[i][0]);
        EXPECT_EQ(cur_events().control_messages[i].value, want[i][1]);
        EXPECT_EQ(cur_events().control_messages[i].position, want[i][2]);
    }
    // The next read starts the timeline again.
    ASSERT_EQ(read(MidiFile{480, {MidiTrack().pitch_bend(0, 1, 0, 64)}}.build()), 1);
    EXPECT_EQ(cur_events().num_control_messages, 1);
}

TEST_F(EventList, TempoAndNoteStartsCarryOverToTheNextSong) {
    // Song 1 sets the tempo to 250000 and starts note 60 at 0.5 s (its tempo is set
    // at tick 0, so 960 ticks take half a second).
    ASSERT_EQ(read(MidiFile{480, {MidiTrack().tempo(0, 250000).note_on(960, 0, 60, 9).note_off(480, 0, 60)}}.build()), 1);
    EXPECT_EQ(cur_events().cur_tempo, 250000);
    // Song 2 ends note 60 without starting it: the start from song 1 is taken, and
    // song 2 runs at the tempo song 1 left.
    ASSERT_EQ(read(MidiFile{480, {MidiTrack().note_off(1920, 0, 60)}}.build()), 1);
    EXPECT_EQ(times_of(notes()), (std::vector<note_times>{{60, steps(0.5), listed(steps(1.0) - steps(0.5))}}));
    // A start left after the note-off's position: the note is dropped, not made huge.
    ASSERT_EQ(read(MidiFile{480, {MidiTrack().note_off(240, 0, 60)}}.build()), 1);
    EXPECT_TRUE(notes().empty());
    // After the program-start reset nothing was ever started: the start is 0.
    test::renew_song();
    EXPECT_EQ(cur_events().cur_tempo, 500000);
    ASSERT_EQ(read(MidiFile{480, {MidiTrack().note_off(480, 0, 60)}}.build()), 1);
    EXPECT_EQ(times_of(notes()), (std::vector<note_times>{{60, 0, listed(steps(0.5))}}));
}

TEST_F(EventList, HumanizeDelaysStartsByTheGeneratorsLowNineBits) {
    cur_settings().humanize_flag = 1;
    MidiTrack t;
    t.note_on(0, 0, 60, 100).note_off(480, 0, 60);
    for (int i = 0; i < 20; i++) t.note_on(0, 1, 70, 100).note_off(0, 1, 70);  // same-tick notes
    // What the engine draws is what a process that never seeded random() draws first,
    // whatever this process drew before.
    srandom(12345);
    ASSERT_EQ(read(MidiFile{480, {t}}.build()), 1);
    srandom(1);
    const unsigned r = static_cast<unsigned>(random() & 511);
    const auto list = notes();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].note, 60);
    EXPECT_EQ(list[0].start, r);
    EXPECT_EQ(list[0].duration, listed(11025 - r));
    // Same-tick notes now start after their end (or at it): dropped, never given a
    // wrapped-around length.
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(EventList, LongSilencesBuildQuicklyAndSaturateInsteadOfWrapping) {
    struct Case {
        const char* name;
        uint32_t off_tick;
        unsigned min_duration, max_duration;
        size_t count;
    };
    // 10^8 ticks at 480 per quarter and 0.5 s per quarter: 104166.7 s, 2296875000 steps.
    const Case cases[] = {
        {"tick 100 000 000", 100000000, 2871093750u - 300000u, 2871093750u + 300000u, 2},
        // Past 2^32 steps positions stay at the largest value: the next note has no
        // length and is dropped rather than wrapped to the start of the song.
        {"tick 2^28 - 1, past 2^32 steps", 0x0FFFFFFF, UINT_MAX, UINT_MAX, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::renew_song();
        MidiTrack t;
        t.note_on(0, 0, 60, 100).note_off(c.off_tick, 0, 60).note_on(0, 0, 61, 1).note_off(480, 0, 61);
        ASSERT_EQ(read(MidiFile{480, {t}}.build()), 1);   // its time: song_bench
        const auto list = notes();
        ASSERT_EQ(list.size(), c.count);
        EXPECT_EQ(list[0].start, 0u);
        EXPECT_GE(list[0].duration, c.min_duration);
        EXPECT_LE(list[0].duration, c.max_duration);
        EXPECT_EQ(cur_events().orig_max_sample_index, list.back().start);
        EXPECT_EQ(cur_events().max_sample_index, cur_events().orig_max_sample_index);
    }
}

// The list insertion as a plain walk from the cursor, to check the listed order
// against, including the order among equal starts.
namespace {
struct ref_node {
    unsigned start;
    int id;
    ref_node* next = nullptr;
    ref_node* prev = nullptr;
};

class reference_list {
public:
    reference_list() { nodes_.push_back(std::make_unique<ref_node>(ref_node{0, -1})), cur_ = head(); }
    ref_node* head() { return nodes_[0].get(); }

    void add(unsigned s, int id) {
        nodes_.push_back(std::make_unique<ref_node>(ref_node{s, id}));
        ref_node* n = nodes_.back().get();
        ref_node* c = cur_;
        cur_ = n;
        while (c->next) {
            if (c->prev && s < c->start) {
                while (c->prev) {
                    if (s >= c->start) {
                        c = c->prev;
                        break;
                    }
                    c = c->prev;
                }
            }
            if (c->next->start >= s) return link_after(c, n);
            c = c->next;
        }
        if (c->prev && s < c->start) {
            for (;;) {
                if (s >= c->start) return link_after(c, n);
                c = c->prev;
                if (!c->prev) return link_after(c, n);
            }
        }
        link_after(c, n);
    }

    std::vector<int> ids() {
        std::vector<int> out;
        for (ref_node* n = head()->next; n; n = n->next) out.push_back(n->id);
        return out;
    }

private:
    static void link_after(ref_node* c, ref_node* n) {
        n->prev = c;
        n->next = c->next;
        if (c->next) c->next->prev = n;
        c->next = n;
    }
    std::vector<std::unique_ptr<ref_node>> nodes_;
    ref_node* cur_;
};
}  // namespace

TEST_F(EventList, InsertionMatchesTheWalkFromTheCursorForEveryOrder) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; round++) {
        SCOPED_TRACE(round);
        test::renew_song();
        ASSERT_EQ(NewMEventList(), 1);
        reference_list ref;
        const unsigned range = round % 3 == 0 ? 4 : (round % 3 == 1 ? 30 : 100000);
        const int count = 1 + static_cast<int>(rng() % 200);
        unsigned largest = 0;
        for (int i = 0; i < count; i++) {
            m_event e{};
            e.start = rng() % range;
            e.duration = 1;
            e.note = i;
            // Runs of rising starts and jumps back, as notes ending out of order make.
            if (rng() % 4 == 0 && i > 0) e.start = notes().back().start;
            AddMEventToMEventList(e);
            ref.add(e.start, i);
            largest = std::max(largest, e.start);
            ASSERT_EQ(cur_events().m_event_list_cur_ptr->note, i);
        }
        std::vector<int> got;
        unsigned prev = 0;
        for (m_event* e = FirstMEvent(); e; e = e->next) {
            got.push_back(e->note);
            EXPECT_GE(e->start, prev);
            EXPECT_EQ(e->prev->next, e);
            prev = e->start;
        }
        ASSERT_EQ(got, ref.ids());
        EXPECT_EQ(cur_events().orig_max_sample_index, largest);
    }
}

TEST_F(EventList, ZeroDurationIsNotListedAndEmptyListHasNoFirst) {
    EXPECT_EQ(FirstMEvent(), nullptr);  // no list at all
    ASSERT_EQ(NewMEventList(), 1);
    m_event e{};
    e.start = 99;
    AddMEventToMEventList(e);
    EXPECT_EQ(FirstMEvent(), nullptr);
    EXPECT_EQ(cur_events().orig_max_sample_index, 0u);
    EXPECT_EQ(cur_events().m_event_list_cur_ptr, cur_events().m_event_list_head);
}

TEST_F(EventList, FrontAndBackInsertionsKeepTheListInOrder) {
    // A held note ended again and again between notes at the end of the song: every
    // second record goes to the front, every other one to the back. (The time this takes,
    // which must not grow with the distance from the cursor: song_bench.)
    MidiTrack t;
    t.note_on(0, 0, 60, 100);
    for (int i = 0; i < 40000; i++) t.note_on(1, 1, 62, 100).note_off(1, 1, 62).note_off(0, 0, 60);
    const bytes data = MidiFile{480, {t}}.build();
    ASSERT_EQ(read(data), 1);
    const auto list = notes();
    ASSERT_EQ(list.size(), 80000u);
    for (size_t i = 1; i < list.size(); i++) ASSERT_LE(list[i - 1].start, list[i].start);
}

// The list builder jumps from one event tick to the next. Walking every tick from 0 to
// the last, every track at each, must give the same list and control messages.
namespace {
void build_tick_by_tick() {
    m_event work{};
    work.pan = 64;
    int cursor[MAX_TRACKS] = {};
    float running = 0.0f;
    unsigned position = 0;
    long last_timed = 0;
    const int tracks = std::min(cur_song().num_tracks, MAX_TRACKS);
    for (long t = 0; t <= cur_song().max_accum_delta_time; t++) {
        bool timed = false;
        long just_timed = last_timed;
        for (int i = 0; i < tracks; i++) {
            if (!cur_song().midi_events[i]) continue;
            const int n = cur_song().num_midi_events[i];
            if (cursor[i] < n && cur_song().midi_events[i][cursor[i]].time == t && !timed) {
                if (cur_song().midi_events[i][cursor[i]].type == EV_TEMPO) cur_events().cur_tempo = cur_song().midi_events[i][cursor[i]].tempo_us;
                running += mf_ticks2sec(static_cast<unsigned long>(t - last_timed), cur_song().division, static_cast<unsigned>(cur_events().cur_tempo));
                position = static_cast<unsigned>(cur_settings().sample_rate * running / 2);
                just_timed = t;
                timed = true;
            }
            while (cursor[i] < n && cur_song().midi_events[i][cursor[i]].time == t)
                handle_list_event(cur_song().midi_events[i][cursor[i]++], t, i, position, work);
        }
        last_timed = just_timed;
    }
}

std::string snapshot() {
    std::string s;
    for (m_event* e = FirstMEvent(); e; e = e->next)
        s += std::to_string(e->note) + "/" + std::to_string(e->start) + "/" + std::to_string(e->duration) + "/" +
             std::to_string(e->velocity) + "/" + std::to_string(e->channel) + "/" + std::to_string(e->program) + "/" +
             std::to_string(e->track) + "/" + std::to_string(e->pan) + " ";
    s += "| ";
    for (int i = 0; i < cur_events().num_control_messages; i++)
        s += std::to_string(cur_events().control_messages[i].channel) + "/" + std::to_string(cur_events().control_messages[i].value) + "/" +
             std::to_string(cur_events().control_messages[i].position) + " ";
    return s + "| " + std::to_string(cur_events().orig_max_sample_index) + " " + std::to_string(cur_events().cur_tempo);
}
}  // namespace

TEST_F(EventList, JumpingBetweenEventTicksMatchesWalkingEveryTick) {
    std::mt19937 rng(777);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 300; round++) {
        SCOPED_TRACE(round);
        const int track_count = 1 + pick(5);
        std::vector<MidiTrack> tracks(track_count);
        for (MidiTrack& t : tracks) {
            t.running_status = pick(2);
            const int events = pick(40);
            for (int e = 0; e < events; e++) {
                const uint32_t delta = pick(3) == 0 ? 0 : static_cast<uint32_t>(pick(200));
                const int ch = pick(3), note = 60 + pick(4);
                switch (pick(10)) {
                case 0: case 1: case 2: t.note_on(delta, ch, note, pick(4) ? 1 + pick(127) : 0); break;
                case 3: case 4: t.note_off(delta, ch, note); break;
                case 5: t.controller(delta, ch, pick(2) ? 10 : 7, pick(128)); break;
                case 6: t.controller(delta, ch, pick(2) ? 121 : 123 + pick(5), 0); break;
                case 7: t.program(delta, ch, pick(128)); break;
                case 8: t.pitch_bend(delta, ch, pick(128), pick(128)); break;
                case 9: t.tempo(delta, 100000 + static_cast<uint32_t>(pick(900000))); break;
                }
            }
        }
        const int div = 24 + pick(960);
        test::renew_song();
        ASSERT_EQ(read(MidiFile{div, tracks}.build()), 1);
        const std::string jumped = snapshot();
        test::renew(cur_events());
        ASSERT_EQ(NewMEventList(), 1);
        build_tick_by_tick();
        EXPECT_EQ(jumped, snapshot());
    }
}

// Channel 10's notes follow the Ch10 Drums setting both ways; no other channel is touched,
// also one marked a drum by other means.
TEST_F(EventList, ChannelTenNotesFollowTheDrumSetting) {
    MidiTrack t;
    t.note_on(0, 9, 36, 100).note_off(10, 9, 36).note_on(0, 0, 60, 100).note_off(10, 0, 60);
    t.note_on(0, 10, 62, 100).note_off(10, 10, 62);
    ASSERT_EQ(read(MidiFile{480, {t}}.build()), 1);
    m_event* other_drum = nullptr;
    for (m_event* e = FirstMEvent(); e; e = e->next)
        if (e->channel == 10) other_drum = e;
    ASSERT_NE(other_drum, nullptr);
    other_drum->percussion = 1;
    for (int flag : {1, 0, 1}) {
        SCOPED_TRACE(flag);
        cur_settings().ch10_drums_flag = flag;
        MarkChannel10Drums();
        for (m_event* e = FirstMEvent(); e; e = e->next) {
            if (e->channel == 9) EXPECT_EQ(e->percussion, flag);
            else if (e == other_drum) EXPECT_EQ(e->percussion, 1);
            else EXPECT_EQ(e->percussion, 0);
        }
    }
}
