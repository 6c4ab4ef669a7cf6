// The transport of the loaded song: where it stands and the steps that move it, its
// retiming to another output rate, and its stream to the outputs (the song player's port,
// the raw output file, the block sink) pulled one block at a time by a caller that paces
// itself, as the window's event loop does. Every function works on the engine bound to
// the calling thread.
#pragma once
#include <chrono>

namespace vornu {

// ---------------------------------------------------------------------------------------
// Song position. Positions are steps of the song (SongPosition()).

// Every note back to its state after instrument loading: the mixer moves the positions
// and loop counts of the notes it plays. With stop_at, the restore ends after the first
// note that starts at that step.
void RestoreLoadedNotes(const unsigned* stop_at = nullptr);

// Before a play: the notes go back to their loaded state when an earlier play moved them
// (the mixer moves the positions and loop counts of the notes it plays); from then on a
// stop or a back step restores the notes it passes itself.
void ReadyNotesForPlay();

// Moves the position to the first note that starts at or after target (with none, the
// position stays), and the next pitch-wheel message to the first one due at or after the
// new position. No note is restored. Returns the position.
unsigned MovePositionTo(unsigned target);

// The back buttons: one second back (fast: five), to the start from two seconds or less
// (fast: six); the notes already played, up to the one starting where the position stood,
// go back to their loaded state. Then as MovePositionTo. Returns the position; with no
// song loaded nothing moves.
unsigned StepPositionBack(bool fast);
// The forward buttons: one second on (fast: five), no further than the last note's start,
// so that the position always lands on a note. Returns the position; with no song loaded
// nothing moves.
unsigned StepPositionForward(bool fast);

// Where the music heard stands while a song streams: the position less the steps still
// waiting at the port and in the mixer's unsent block (0 at the least).
unsigned HeardPosition();
// After a stop, with the port still open: the position goes back to HeardPosition as a
// back step goes back (notes restored), so that a new play goes on where the music
// stopped. Nothing moves at the start of the song (a song played to its end is there).
void StepBackToHeardPosition();

// After the output rate changed from old_rate to the current sample_rate: the loaded song
// is timed as a load at the new rate would time it (every step count rescaled, the notes'
// steps computed again from the instruments) and the position keeps its time in the song
// (it stays there when no note follows). Nothing happens without a song.
void RetimeSong(int old_rate);

// The mixer's voice limit (1..16) for the polyphony counter; a playing song drops the
// voices above it and still ends.
void SetPolyphonyLimit(int voices);

// ---------------------------------------------------------------------------------------
// The stream of a playing song to the outputs. Its caller holds a song_stream for the
// song that streams, opens it, and while the song lasts asks how long to wait before the
// next block, sends it, and passes on the key colours and playing times the mixer kept
// for the moments the sound reaches them; then closes it.

struct song_stream {
    // Pacing by the clock, used without a port: whether it has started, and when the next
    // block is due.
    bool paced = false;
    std::chrono::steady_clock::time_point next_block_due;
};

// Opens the raw output file (output_raw_flag) and the song player's port
// (mixer_port_flag), keeps what the mixer shows for the caller, and starts the mixer's
// pull at the current position.
void OpenSongStream(song_stream& stream);

// Seconds until the next block may be sent, 0 for now. Muted: at once (nothing is heard).
// With a port: once its queue has room for a block (a sound server may take nothing for a
// second or more, then much at once: the song waits, no block is dropped). Without one:
// as the clock plays the blocks (at once with mixer_pace_flag off); a stream that fell
// more than half a second behind starts its clock again rather than rushing.
double SongStreamWait(song_stream& stream);

// Renders the next block of the song and gives it to the port, the raw file (write errors
// ignored) and the block sink. False when the pull gave none: a muted block, the end of
// the song, or an interrupt.
bool SendSongBlock(song_stream& stream);

// Whether the pull has reached the end of the song (the position is rewound then).
bool SongStreamEnded();

// Passes the kept key colours and playing times on: with Sync (and not muted) those the
// sound has reached, the stream less what the port still holds; else all of them.
void PassOnKeptShows();
// Passes every kept one on, heard or not.
void PassOnAllKeptShows();
// Whether some are kept and not yet passed on.
bool KeptShowsPending();

// Closes what the stream opened: the raw file, the port, the mixer's pull (the position
// stays where the pull left it), and what the mixer shows goes to its hooks at once again.
void CloseSongStream();

// ---------------------------------------------------------------------------------------
// The ports.

// Whether the song player's port is open (a stream's last block then still plays there).
bool SongPortOpen();
// Opens the song player's port again with the current channel count (the Stereo switch),
// whether a song plays or not; a port that cannot open says so now.
void ReopenSongPort();
// Closes the song player's port and the raw output file, if open.
void CloseSongOutputs();
// Closes every output before the process ends: the song player's port, the raw output
// file (it keeps the whole blocks written so far) and the computer keyboard's port.
void CloseAllOutputs();

}  // namespace vornu
