// One event of the per-track tables applied to the list being built: the working
// record, the sounding notes, the channels' programs, the control messages. The list
// builder calls it for each event in walk order; tests drive it from their own walk.
#pragma once
#include "song/event_list.h"
#include "song/tables.h"

namespace vornu {

// `t` is the event's tick, `position` the step the walk has reached at that tick.
void handle_list_event(const midi_event& ev, long t, int track, unsigned position, m_event& work);

}  // namespace vornu
