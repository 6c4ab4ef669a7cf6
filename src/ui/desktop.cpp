// The player on a desktop: window title, drag and drop of songs, missing-patch notice.
#include "ui/desktop.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "player/player.h"
#include "player/song_view.h"
#include "ui/dialogs.h"
#include "ui/load_song.h"
#include "ui/main_window.h"
#include "ui/playback.h"

namespace vornu {
namespace {

std::string dropped_song;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The load of a dropped song, run like Load mid's: a playing song stops first.
void load_dropped_song() {
    if (song_load_running_flag || dropped_song.empty()) return;
    StopSongForControl();
    LoadNamedSong(dropped_song);
}

}  // namespace

std::string DroppedPath(const char* text) {
    if (!text) return {};
    std::string line(text, std::strcspn(text, "\r\n"));
    // A plain path (the toolkit may hand one over already decoded) stands as it is.
    if (line.rfind("file://", 0) != 0) {
        if (line.empty() || line[0] != '/') return {};   // a relative name or another scheme
        return line;
    }
    // file:///path or file://host/path: the path starts at the first slash after the host,
    // and its %XX escapes are decoded.
    line.erase(0, 7);
    size_t slash = line.find('/');
    if (slash == std::string::npos) return {};
    line.erase(0, slash);
    std::string path;
    for (size_t i = 0; i < line.size(); i++) {
        int hi, lo;
        if (line[i] == '%' && i + 2 < line.size() && (hi = hex_value(line[i + 1])) >= 0 &&
            (lo = hex_value(line[i + 2])) >= 0) {
            path += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            path += line[i];
        }
    }
    if (path.find('\0') != std::string::npos) return {};
    return path;
}

void SongDropped(const char* text) {
    std::string path = DroppedPath(text);
    if (path.empty()) {
        std::fprintf(stderr, "vornu: the drop names no local file\n");
        return;
    }
    dropped_song = path;
    load_dropped_song();
}

void InstallDesktopIntegration() { fl_set_form_drop_handler(vornu_keyboard_form, SongDropped); }

void ShowNoSongOnDesktop() { fl_set_form_title(vornu_keyboard_form, "Vornu"); }

void ShowLoadedSongOnDesktop() {
    std::string title = "Vornu";
    if (CurrentSongName()) title += " - " + base_name(CurrentSongName());
    fl_set_form_title(vornu_keyboard_form, title.c_str());

    // After the song's own lines, what each program and drum note of the song plays: the
    // SoundFont preset or the patch file ("@." ends the format codes, so a number or a
    // path is shown as it is).
    const std::vector<song_sound> sounds = SongSounds();
    if (!sounds.empty()) fl_add_browser_line(info_browser, "@C7@.Instruments:");
    char line[128 + 512];   // a patch path of up to 127 characters and the rest of the line
    for (const song_sound& sound : sounds) {
        if (sound.drum)
            std::snprintf(line, sizeof line, "@C7@.  drum %d: %s", sound.number, sound.plays.c_str());
        else
            std::snprintf(line, sizeof line, "@C7@.  %3d %s: %s", sound.number, GeneralMidiName(sound.number),
                          sound.plays.c_str());
        fl_add_browser_line(info_browser, line);
    }

    if (NotesWithoutPatch() <= 0) return;
    // Red lines at the end of the song's information.
    std::string missing = "@C1@.No patch for " + std::to_string(NotesWithoutPatch()) + " notes; not found:";
    fl_add_browser_line(info_browser, missing.c_str());
    for (const std::string& m : MissingPatches()) fl_add_browser_line(info_browser, ("@C1@.  " + m).c_str());
}

}  // namespace vornu
