// The player on a desktop: window title, drag and drop of songs, missing-patch notice.
#include "ui/desktop.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "instruments/instruments.h"
#include "instruments/soundfont.h"
#include "song/event_list.h"
#include "song/tables.h"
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
    if (cur_song().current_midi_file_name) title += " - " + base_name(cur_song().current_midi_file_name);
    fl_set_form_title(vornu_keyboard_form, title.c_str());

    // After the song's own lines, what each program and drum note of the song plays: the
    // SoundFont preset or the patch file ("@." ends the format codes, so a number or a
    // path is shown as it is).
    std::set<int> programs, drum_notes;
    for (m_event* e = FirstMEvent(); e; e = e->next) {
        if (e->percussion)
            drum_notes.insert(e->note);
        else
            programs.insert(e->program & 127);
    }
    if (!programs.empty() || !drum_notes.empty()) fl_add_browser_line(info_browser, "@C7@.Instruments:");
    // A bank's preset is named as the bank names it; a patch by its path.
    auto plays = [](int slot) {
        const std::string& preset = PresetTakenFor(slot);
        return preset.empty() ? SlotSoundText(slot) : preset + " (SoundFont)";
    };
    char line[PATCH_NAME_SIZE + 512];
    for (int p : programs) {
        std::snprintf(line, sizeof line, "@C7@.  %3d %s: %s", p, instrument_names[p], plays(p).c_str());
        fl_add_browser_line(info_browser, line);
    }
    for (int note : drum_notes) {
        std::snprintf(line, sizeof line, "@C7@.  drum %d: %s", note,
                      plays(DRUM_NAME_BASE + DrumSlot(note)).c_str());
        fl_add_browser_line(info_browser, line);
    }

    if (cur_bank().notes_without_patch <= 0) return;
    // Red lines at the end of the song's information.
    std::string missing = "@C1@.No patch for " + std::to_string(cur_bank().notes_without_patch) + " notes; not found:";
    fl_add_browser_line(info_browser, missing.c_str());
    for (const std::string& m : cur_bank().missing_patches) fl_add_browser_line(info_browser, ("@C1@.  " + m).c_str());
}

}  // namespace vornu
