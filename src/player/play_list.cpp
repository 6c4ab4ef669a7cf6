// The play list's stepping and its place in the engine.
#include "player/play_list.h"

#include <cstdio>
#include <cstring>

#include "player/player.h"
#include "player/song_view.h"

namespace vornu {
namespace {

// Compares only the last strlen(tail) characters: for "song.cfg" and "cfg" it checks from index 5,
// and a name shorter than tail gives false.
bool ends_with(const std::string& name, const char* tail) {
    const size_t t = std::strlen(tail);
    return name.size() >= t && name.compare(name.size() - t, t, tail) == 0;
}

play_list_state& list() { return cur_views().play_list; }

// The loaded song plays as `line` of the list.
void play_line(int line) {
    list().line = line;
    list().next_line = line + 1;
    // The count of songs started in this pass, which StepPlayList checks so that a pass that
    // played nothing ends the list.
    list().played_in_pass++;
}

}  // namespace

bool LoadPlayListLine(const std::string& name, play_list_source& source) {
    if (ends_with(name, "cfg")) {
        FILE* file = std::fopen(name.c_str(), "r");
        if (!file)
            return false;
        const song_config_result result = LoadSongConfig(file);
        std::fclose(file);
        // Songs the file names but cannot open only count as missing; a failed read is told to
        // source and stops the file.
        if (result.failed) {
            source.broken(result.broken_song, result.reason);
            return false;
        }
        return result.songs_loaded > 0 || result.track_sections > 0;
    }
    std::string reason;
    if (LoadSongFromPath(name.c_str(), {}, &reason) == 1)
        return true;
    // An empty reason, as when the path could not be opened, tells source nothing.
    if (!reason.empty())
        source.broken(name, reason);
    return false;
}

void StartPlayList() {
    list().running = 1;
    list().next_line = 1;
    list().played_in_pass = 0;
}

int StepPlayList(play_list_source& source, bool continuous) {
    for (;;) {
        // count() is read on each step, since the owner may add or drop lines between calls.
        while (list().next_line <= source.count()) {
            // Incremented before loading, so a line that fails is not tried again in this pass.
            const int i = list().next_line++;
            if (!source.selected(i))
                continue;
            const char* text = source.text(i);
            if (!text)
                continue;
            const std::string name = text;
            source.loading(true);
            const bool loaded = LoadPlayListLine(name, source);
            source.loading(false);
            if (!loaded || !SongLoaded())
                continue;
            play_line(i);
            return i;
        }
        // A pass that played nothing would only repeat itself.
        if (!continuous || list().played_in_pass == 0) {
            StopPlayList();
            return 0;
        }
        list().next_line = 1;
        list().played_in_pass = 0;
    }
}

bool ResumePlayListAt(int line) {
    // The line is not checked against the source's count.
    if (line < 1 || !SongLoaded())
        return false;
    list().running = 1;
    list().played_in_pass = 0;
    play_line(line);
    return true;
}

void StopPlayList() {
    list().running = 0;
    list().line = 0;
}

int PlayListRunning() { return list().running; }

int PlayListPlayingLine() { return list().running ? list().line : 0; }

}  // namespace vornu
