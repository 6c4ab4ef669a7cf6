// The playback event list: turns the per-track tables into whole notes timed in steps,
// ordered by start, and the pitch-wheel timeline.
#include "song/event_list.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <new>

#include "core/hooks.h"
#include "core/settings.h"
#include "song/event_walk.h"
#include "song/tables.h"

namespace vornu {

humanize_generator::humanize_generator() { initstate_r(1, state_, sizeof state_, &data_); }

int32_t humanize_generator::next() {
    int32_t value = 0;
    random_r(&data_, &value);
    return value;
}

event_list_state::~event_list_state() {
    for (m_event* e = m_event_list_head; e;) {
        m_event* next = e->next;
        delete e;
        e = next;
    }
    std::free(control_messages);
}

namespace {

void rebuild_index() {
    cur_events().indexed_head = nullptr;
    cur_events().groups.clear();
    if (!cur_events().m_event_list_head) return;
    for (m_event* e = cur_events().m_event_list_head->next; e; e = e->next) {
        auto [it, added] = cur_events().groups.try_emplace(e->start, start_group{e, e});
        if (!added) it->second.last = e;
    }
    cur_events().indexed_head = cur_events().m_event_list_head;
}

m_event* last_with_start_at_most(unsigned s) {
    auto it = cur_events().groups.upper_bound(s);
    if (it == cur_events().groups.begin()) return nullptr;
    return std::prev(it)->second.last;
}

m_event* first_with_start_at_least(unsigned s) {
    auto it = cur_events().groups.lower_bound(s);
    return it == cur_events().groups.end() ? nullptr : it->second.first;
}

void link_after(m_event* c, m_event* node) {
    node->prev = c;
    node->next = c->next;
    if (c->next) c->next->prev = node;
    c->next = node;
    auto [it, added] = cur_events().groups.try_emplace(node->start, start_group{node, node});
    if (!added) {
        if (node->next == it->second.first) it->second.first = node;
        if (node->prev == it->second.last) it->second.last = node;
    }
}

// Float to unsigned, saturating: a song of more than 2^32 steps keeps its notes in
// order at the far end instead of wrapping to the start.
unsigned to_unsigned(float x) {
    if (!(x > 0.0f)) return 0;
    if (x >= 4294967296.0f) return UINT_MAX;
    return static_cast<unsigned>(x);
}

unsigned to_unsigned(double x) {
    if (!(x > 0.0)) return 0;
    if (x >= 4294967295.0) return UINT_MAX;
    return static_cast<unsigned>(x);
}

void add_control_message(int channel, int value, unsigned position) {
    control_message* cm = AllocateControlMessage();
    if (!cm) {
        // The pitch-wheel change is lost; the notes are still listed.
        cur_hooks().fatal("Memory Error", "Cannot allocate control message", " ");
        return;
    }
    cm->channel = static_cast<uint8_t>(channel);
    cm->value = static_cast<int16_t>(value);
    cm->position = static_cast<int>(position);
}

}  // namespace

float mf_ticks2sec(unsigned long ticks, int ticks_per_quarter, unsigned us_per_quarter) {
    if (ticks_per_quarter <= 0) return 0.0f;  // refused at read time; never divide by zero
    const float product = static_cast<float>(ticks) * static_cast<float>(us_per_quarter);
    return static_cast<float>(static_cast<double>(product) / (static_cast<double>(ticks_per_quarter) * 1000000.0));
}

control_message* AllocateControlMessage() {
    const int count = cur_events().num_control_messages + 1;
    void* grown = cur_events().control_messages ? std::realloc(cur_events().control_messages, sizeof(control_message) * count)
                                   : std::malloc(sizeof(control_message));
    if (!grown) return nullptr;
    cur_events().control_messages = static_cast<control_message*>(grown);
    cur_events().num_control_messages = count;
    control_message* cm = &cur_events().control_messages[count - 1];
    std::memset(cm, 0, sizeof *cm);
    return cm;
}

void AddMEventToMEventList(const m_event& record) {
    if (record.duration == 0) return;
    m_event* const head = cur_events().m_event_list_head;
    if (!head) return;
    m_event* node = new (std::nothrow) m_event(record);
    if (!node) {
        cur_hooks().fatal("Fatal Memory Error", "allocate m_event list node failed", " ");
        return;
    }
    node->next = node->prev = nullptr;
    if (node->start > cur_events().orig_max_sample_index) {
        cur_events().orig_max_sample_index = node->start;
        cur_events().max_sample_index = node->start;
    }
    m_event* c = cur_events().m_event_list_cur_ptr ? cur_events().m_event_list_cur_ptr : head;
    const unsigned s = node->start;
    const bool c_is_record = c->prev != nullptr;

    // The cursor walk: from the cursor, step back while the new start is smaller
    // (going one record further back than the first one not larger), then forward to
    // the first successor whose start is not smaller. At the end of the list the walk
    // back stops at the first record not larger and links after it.
    try {
        if (cur_events().indexed_head != head) rebuild_index();
        if (!c->next) {
            if (c_is_record && s < c->start) {
                m_event* d = last_with_start_at_most(s);
                link_after(d ? d : head, node);
            } else {
                link_after(c, node);
            }
        } else if (c_is_record && s < c->start) {
            m_event* d = last_with_start_at_most(s);
            if (!d)
                link_after(head, node);
            else if (d->start == s)
                link_after(d->prev, node);
            else
                link_after(d, node);
        } else if (c_is_record && c->start == s) {
            link_after(c, node);
        } else {
            m_event* e = first_with_start_at_least(s);
            if (e)
                link_after(e->prev, node);
            else
                link_after(cur_events().groups.empty() ? head : cur_events().groups.rbegin()->second.last, node);
        }
    } catch (const std::bad_alloc&) {
        // Linked but not indexed: rebuild the index at the next insertion.
        cur_events().indexed_head = nullptr;
        if (!node->prev) {
            delete node;
            cur_hooks().fatal("Fatal Memory Error", "allocate m_event list node failed", " ");
            return;
        }
    }
    cur_events().m_event_list_cur_ptr = node;
}

void NoteOff(unsigned position, m_event& record, int track) {
    if (record.channel < 0 || record.channel > 15 || record.note < 0 || record.note > 255) return;
    note_accumulator& acc = cur_events().note_accum[record.channel];
    record.start = acc.start[record.note];
    if (position < record.start) {
        // The note would end before it starts (a humanize delay longer than the note,
        // or a start left over from an earlier song): it is dropped.
        record.duration = 0;
    } else {
        const unsigned long long span = position - record.start;
        const unsigned long long longer = span + span / 4;
        record.duration = longer > UINT_MAX ? UINT_MAX : static_cast<unsigned>(longer);
    }
    record.program = acc.program;
    record.percussion = 0;
    record.looping = 0;
    record.saved_looping = 0;
    record.track = track;
    cur_events().on_notes[record.note].active = 0;
    AddMEventToMEventList(record);
}

void AllNotesOff(long tick, int track) {
    for (int i = 0; i < 256; i++) {
        if (!cur_events().on_notes[i].active) continue;
        cur_events().on_notes[i].active = 0;
        m_event copy = cur_events().on_notes[i].event;
        const int n = (copy.note >= 0 && copy.note < 256) ? copy.note : i;
        const int c = cur_events().on_notes[i].channel & 15;
        const double elapsed = static_cast<double>(tick) - cur_events().note_accum[c].start_tick[n];
        if (elapsed < 0.0) {
            copy.duration = 0;  // started after this tick (in an earlier song): dropped
        } else {
            const float seconds = mf_ticks2sec(to_unsigned(elapsed), cur_song().division, static_cast<unsigned>(cur_events().cur_tempo));
            copy.duration = to_unsigned(seconds * static_cast<float>(cur_settings().sample_rate));
        }
        copy.start = cur_events().note_accum[c].start[n];
        copy.program = cur_events().note_accum[c].program;
        copy.percussion = 0;
        copy.looping = 0;
        copy.saved_looping = 0;
        copy.track = track;
        cur_events().on_notes[n].active = 0;
        AddMEventToMEventList(copy);
    }
}

void handle_list_event(const midi_event& ev, long t, int track, unsigned position, m_event& work) {
    const int ch = ev.channel & 15;
    switch (ev.type) {
    case EV_NOTE_ON: {
        work.note = ev.note;
        work.velocity = static_cast<float>(ev.velocity / 255.0);
        work.channel = ch;
        cur_events().on_notes[ev.note].active = 1;
        cur_events().on_notes[ev.note].channel = ch;
        unsigned start = position;
        if (cur_settings().humanize_flag) start += static_cast<unsigned>(cur_events().humanize.next() & 0x1FF);
        cur_events().note_accum[ch].start[ev.note] = start;
        cur_events().note_accum[ch].start_tick[ev.note] = static_cast<double>(t);
        cur_events().on_notes[ev.note].event = work;
        break;
    }
    case EV_NOTE_OFF:
        work.note = ev.note;
        work.channel = ch;
        NoteOff(position, work, track);
        break;
    case EV_ALL_NOTES_OFF: AllNotesOff(t, track); break;
    case EV_PAN: work.pan = ev.pan; break;
    case EV_RESET_CONTROLLERS: add_control_message(ch, 8192, position); break;
    case EV_PROGRAM: cur_events().note_accum[ch].program = ev.program; break;
    case EV_PITCH_BEND: add_control_message(ch, ev.bend, position); break;
    case EV_TEMPO: cur_events().cur_tempo = ev.tempo_us; break;
    default: break;
    }
}

// The song is walked tick by tick over all tracks together, but only ticks at which
// some track has an event can change anything (the running time advances only where a
// tick is timed, and a tick is timed only by an event), so the walk goes from one
// event tick straight to the next.
void BuildMEventList() {
    m_event work{};
    work.pan = 64;
    int cursor[MAX_TRACKS] = {};
    bool dead[MAX_TRACKS] = {};
    float running = 0.0f;
    unsigned position = 0;
    long last_timed = 0;
    long floor_tick = 0;   // ticks below this have been walked
    const int tracks = cur_song().num_tracks < 0 ? 0 : (cur_song().num_tracks > MAX_TRACKS ? MAX_TRACKS : cur_song().num_tracks);

    for (;;) {
        // The next tick at which a track has an event. An event whose tick lies behind
        // the walk could never be reached; it stops its track, as it would a plain walk.
        long t = LONG_MAX;
        for (int i = 0; i < tracks; i++) {
            if (!cur_song().midi_events[i] || dead[i] || cursor[i] >= cur_song().num_midi_events[i]) continue;
            const long et = cur_song().midi_events[i][cursor[i]].time;
            if (et < floor_tick) {
                dead[i] = true;
                continue;
            }
            if (et < t) t = et;
        }
        if (t == LONG_MAX || t > cur_song().max_accum_delta_time) break;

        bool timed = false;
        for (int i = 0; i < tracks; i++) {
            midi_event* table = cur_song().midi_events[i];
            if (!table || dead[i]) continue;
            const int count = cur_song().num_midi_events[i];
            if (cursor[i] < count && table[cursor[i]].time == t && !timed) {
                if (table[cursor[i]].type == EV_TEMPO) cur_events().cur_tempo = table[cursor[i]].tempo_us;
                running += mf_ticks2sec(static_cast<unsigned long>(t - last_timed), cur_song().division,
                                        static_cast<unsigned>(cur_events().cur_tempo));
                position = to_unsigned(static_cast<float>(cur_settings().sample_rate) * running / 2.0f);
                timed = true;
            }
            while (cursor[i] < count && table[cursor[i]].time == t) {
                const midi_event& ev = table[cursor[i]++];
                handle_list_event(ev, t, i, position, work);
            }
        }
        if (timed) last_timed = t;
        floor_tick = t + 1;
    }
}

m_event* FirstMEvent() { return cur_events().m_event_list_head ? cur_events().m_event_list_head->next : nullptr; }

void MarkChannel10Drums() {
    for (m_event* e = FirstMEvent(); e; e = e->next)
        if (e->channel == 9) e->percussion = cur_settings().ch10_drums_flag;
}

void FreeMEventList() {
    m_event* e = cur_events().m_event_list_head;
    while (e) {
        m_event* next = e->next;
        delete e;
        e = next;
    }
    cur_events().m_event_list_head = nullptr;
    cur_events().m_event_list_cur_ptr = nullptr;
    cur_events().groups.clear();
    cur_events().indexed_head = nullptr;
    cur_events().orig_max_sample_index = 0;
    cur_events().max_sample_index = 0;
    std::free(cur_events().control_messages);
    cur_events().control_messages = nullptr;
    cur_events().num_control_messages = 0;
}

int NewMEventList() {
    m_event* sentinel = new (std::nothrow) m_event{};
    if (!sentinel) return 0;
    cur_events().m_event_list_head = sentinel;
    cur_events().m_event_list_cur_ptr = sentinel;
    cur_events().groups.clear();
    cur_events().indexed_head = sentinel;
    return 1;
}

}  // namespace vornu
