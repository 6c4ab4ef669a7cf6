// Dialogs that stop the song first: stop, run after the recovery, play on where nothing
// changed.
#include "ui/selector_rule.h"

#include "core/stop.h"
#include "song/event_list.h"
#include "synth/mixer.h"
#include "ui/dialogs.h"
#include "ui/load_song.h"
#include "ui/main_controls.h"
#include "ui/main_window.h"

namespace vornu {

namespace {

// What a dialog stopped, to go on with afterwards.
enum class stopped_playback { none, play, play_list };
stopped_playback stopped = stopped_playback::none;
int stopped_line = 0;   // the play list's line whose song was playing

}  // namespace

int DeferSelectorWhilePlaying(FL_CALLBACKPTR callback, FL_OBJECT* obj, long arg) {
    // The play list plays its songs with the Play button's steps too: its driver running
    // is what tells them apart.
    const bool list_playing = cur_mixer().mixer_playing_flag && playlist_running_flag;
    const bool play_playing = cur_mixer().mixer_playing_flag && !playlist_running_flag;
    const int line = PlayListLine();
    if (!DeferLoadWhilePlaying(callback, obj, arg)) {
        // Pressed while nothing played: nothing to go on with, unless this is the run the
        // event loop makes of the callback that stopped the song.
        if (DeferredLoadRunning() != callback) stopped = stopped_playback::none;
        return 0;
    }
    // With a stop already on its way, what it stopped stays remembered.
    if (list_playing) {
        stopped = stopped_playback::play_list;
        stopped_line = line;
    } else if (play_playing) {
        stopped = stopped_playback::play;
    }
    return 1;
}

void PlayOnAfterSelector(bool song_unchanged) {
    const stopped_playback was = stopped;
    stopped = stopped_playback::none;
    // A Stop pressed while the dialog was open stops for good.
    if (!song_unchanged || stop_flag || !FirstMEvent()) return;
    if (was == stopped_playback::play) {
        fl_set_button(keyboard_play_button, 1);   // as the click leaves it
        keyboard_play_callback(keyboard_play_button, 0);
    } else if (was == stopped_playback::play_list) {
        ResumePlayList(stopped_line);
    }
}

}  // namespace vornu
