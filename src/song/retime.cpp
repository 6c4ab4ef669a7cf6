// Rescaling the playback list's step counts to a new output rate.
#include "song/retime.h"

#include <climits>
#include <cstdint>

#include "song/event_list.h"

namespace vornu {

unsigned RetimeSteps(unsigned steps, int old_rate, int new_rate) {
    if (old_rate <= 0 || new_rate <= 0) return steps;
    const uint64_t scaled = static_cast<uint64_t>(steps) * static_cast<uint64_t>(new_rate) /
                            static_cast<uint64_t>(old_rate);
    return scaled > UINT_MAX ? UINT_MAX : static_cast<unsigned>(scaled);
}

void RetimeMEventList(int old_rate, int new_rate) {
    if (old_rate <= 0 || new_rate <= 0 || old_rate == new_rate) return;
    for (m_event* e = FirstMEvent(); e; e = e->next) {
        e->start = RetimeSteps(e->start, old_rate, new_rate);
        e->duration = RetimeSteps(e->duration, old_rate, new_rate);
    }
    for (int i = 0; cur_events().control_messages && i < cur_events().num_control_messages; i++) {
        // Positions are kept in an int and read back as the unsigned step they hold.
        const unsigned p = RetimeSteps(static_cast<unsigned>(cur_events().control_messages[i].position), old_rate, new_rate);
        cur_events().control_messages[i].position = static_cast<int>(p);
    }
    cur_events().orig_max_sample_index = RetimeSteps(cur_events().orig_max_sample_index, old_rate, new_rate);
}

}  // namespace vornu
