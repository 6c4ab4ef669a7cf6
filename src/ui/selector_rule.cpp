// Controls with a file selector during playback: stop first, play on afterwards.
#include "ui/selector_rule.h"

#include "song/event_list.h"
#include "ui/load_song.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"

namespace vornu {

namespace {
// Play's own playback was stopped to run a selector: it goes on afterwards.
bool play_stopped_for_selector = false;
}  // namespace

int DeferSelectorWhilePlaying(FL_CALLBACKPTR callback, FL_OBJECT* obj, long arg) {
    // The Play button stays pressed while Play's song plays; the play list releases it.
    const bool playing_from_play = fl_get_button(keyboard_play_button) == 1;
    if (!DeferLoadWhilePlaying(callback, obj, arg)) return 0;
    play_stopped_for_selector = play_stopped_for_selector || playing_from_play;
    return 1;
}

void PlayOnAfterSelector(bool song_unchanged) {
    const bool play_on = play_stopped_for_selector && song_unchanged && FirstMEvent();
    play_stopped_for_selector = false;
    if (play_on) {
        fl_set_button(keyboard_play_button, 1);   // as the click leaves it
        keyboard_play_callback(keyboard_play_button, 0);
    }
}

}  // namespace vornu
