// A song plays from the window's event loop. Play and the play list start it and return;
// a timer of the loop then feeds the audio port from the mixer's pull call, writes the raw
// output file, passes the key colours and the playing time on as the sound reaches them,
// and ends the song. Stop is a call. The rule for the controls that must not act on a
// playing song is here too, once.
#pragma once

namespace vornu {

// Who started the song that plays: Play's song leaves the window idle at its end, a play
// list song goes on with the list's next line.
enum class playing_kind { nothing, play, play_list };

playing_kind NowPlaying();
inline bool SongPlaying() { return NowPlaying() != playing_kind::nothing; }

// Plays the loaded song from the current position, the window already in its playing look
// (PrepareToPlay): opens the raw output file (with -raw) and the port, starts the mixer's
// pull and sets the loop's timer. Returns at once.
void StartSong(playing_kind kind);

// Stop: the samples still queued at the port are thrown away and the position goes back to
// what was heard (notes restored, as a back step), the port and the raw file close, the
// window takes its idle look with every key idle and the time where the song stands. A
// play list ends with its song. Nothing happens when nothing plays.
void StopSong();

// One run of the loop's timer while a song plays: blocks from the pull call go to the port
// while its queue has room for them (without a port, as the clock allows; muted, as fast
// as they come, for at most playback_slice_seconds), to the raw file and to the block
// sink; then the key colours and the playing time kept by the mixer are passed on, with
// Sync where the sound has reached them. After the song's last block the port, when one is
// open, plays what it holds for playback_end_wait_seconds, then the song ends (without a
// port at once). Returns the seconds after which the
// next run is due (0: at once), or a negative value when nothing plays. The timer calls
// it; tests call it in its place.
double PlaybackTick();

// The longest one run of the timer renders before it lets the window handle its events
// (one block at least). Tests set 0: one block a run.
extern double playback_slice_seconds;
// How long the port plays on after a song's last block before the song ends: 5 seconds
// (tests shorten it).
extern double playback_end_wait_seconds;

// The rule for a control that must not act on a playing song (Load mid, Load cfg, Write
// cfg, Load ini, the rate buttons, a dropped song, the play list's Play, the computer
// keyboard): the song stops first, as Stop stops it, the computer-keyboard mode ends, and
// the control acts with nothing playing. Returns what was playing.
struct stopped_song {
    playing_kind kind = playing_kind::nothing;
    int list_line = 0;   // the play list's line whose song it was
};
stopped_song StopSongForControl();

// After such a control whose choice changed nothing the song depends on (cancelled, a file
// that does not open, a configuration written, an output rate): what it stopped plays on
// from where it was heard: Play's song, or the play list at the line it was playing and
// then its next lines.
void PlayOn(const stopped_song& was);

}  // namespace vornu
