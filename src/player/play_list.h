// The play list's stepping: which line of the list plays next, loading it, and where the
// list stands. The list itself (its lines and which are selected) belongs to whoever shows
// it; the player reads it through play_list_source each time it steps, since the lines
// and the selection may change while a song plays.
#pragma once
#include <string>

namespace vornu {

// Where the play list stands in one engine.
struct play_list_state {
    int running = 0;          // 1 from the list's start until it ends
    int line = 0;             // the line whose song plays (1 up)
    int next_line = 1;        // where the list goes on after it
    int played_in_pass = 0;   // songs the current pass has started
};

// The lines of a play list, numbered from 1, as their owner holds them now.
class play_list_source {
public:
    virtual int count() const = 0;
    virtual bool selected(int line) const = 0;
    virtual const char* text(int line) const = 0;   // null for no such line
    // Told true before a line loads and false after it.
    virtual void loading(bool running) = 0;
    // A line's song is broken: its file and the reader's reason. The list goes on.
    virtual void broken(const std::string& path, const std::string& reason) = 0;

protected:
    ~play_list_source() = default;
};

// Loads one line: a name ending in "cfg" as a song configuration file, any other as a
// MIDI file. True when it gave a song to play (a song loaded, or track lines applied to
// the loaded one); an unreadable line or a broken song (told to source) gives none.
bool LoadPlayListLine(const std::string& name, play_list_source& source);

// The list runs from its first line with a fresh pass.
void StartPlayList();

// The selected lines from the next one on, until one loads and leaves a song loaded:
// returns that line, which now plays. After the last line another pass when continuous
// is set; a pass that played nothing ends the list (as does the end without continuous),
// and 0 is returned.
int StepPlayList(play_list_source& source, bool continuous);

// The list runs again with `line` playing (the song loaded) and a fresh pass; false, and
// nothing changes, for a line below 1 or with no song loaded.
bool ResumePlayListAt(int line);

// The list no longer runs.
void StopPlayList();

// 1 while the list runs; the line whose song plays while it runs, else 0.
int PlayListRunning();
int PlayListPlayingLine();

}  // namespace vornu
