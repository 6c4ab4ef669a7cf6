// Start-up: the banner, the options, the forms, the preferences, the play list, the
// signal handlers and the song named on the command line.
#include "app/startup.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "app/preferences.h"
#include "core/hooks.h"
#include "core/settings.h"
#include "core/stop.h"
#include "instruments/instruments.h"
#include "port/audio.h"
#include "synth/audio_out.h"
#include "synth/mixer.h"
#include "ui/create_forms.h"
#include "ui/desktop.h"
#include "ui/dialogs.h"
#include "ui/event_loop.h"
#include "ui/forms.h"
#include "ui/load_song.h"
#include "ui/main_window.h"
#include "ui/ui_hooks.h"

namespace vornu {

void PrintBanner() {
    std::fputs("Options are:\n", stdout);
    std::fputs("             -raw : Plays and sends output to /tmp/vornu_out.raw\n", stdout);
    std::fputs("                    (warning, untested and slow)\n", stdout);
    std::fputs("Vornu 2.0 (Beta)\n", stdout);
    std::fputs("Please report problems and send comments through the project's issue tracker.\n", stdout);
    std::fflush(stdout);
}

std::string command_line_song;

void ParseArguments(int argc, char** argv) {
    // "-v" is accepted and changes nothing; other options are ignored. A word that is not
    // an option names the song to load (the last one wins).
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-raw") == 0)
            cur_settings().output_raw_flag = 1;
        else if (argv[i][0] != '-' && argv[i][0] != '\0')
            command_line_song = argv[i];
    }
}

bool IsStartUpPlaylistName(const char* name) {
    size_t n = std::strlen(name);
    if (n < 3) return false;
    const char* end = name + n - 3;
    return std::strcmp(end, "mid") == 0 || std::strcmp(end, "MID") == 0 || std::strcmp(end, "cfg") == 0;
}

bool ScanStartUpPlaylist(const char* directory, std::vector<std::string>* names) {
    DIR* dir = opendir(directory);
    if (!dir) return false;
    while (struct dirent* entry = readdir(dir))
        if (IsStartUpPlaylistName(entry->d_name)) names->push_back(entry->d_name);
    closedir(dir);
    return true;
}

namespace {

// The signals' pipe only wakes the loop; the byte is taken here so that a modal dialog's
// own wait does not spin while the signal waits for the outer loop.
void stop_wakeup(int fd, void*) {
    char buf[64];
    while (read(fd, buf, sizeof buf) > 0) {
    }
}

// The preferences file brings the window's controls in line with what it sets.
void press_rate_button(int index) { PressSampleRateButton(index); }
void set_reverb_button(int value) { fl_set_button(master_reverb_button, value); }
void set_spatialize_button(int value) { fl_set_button(spatialize_toggle_button, value); }

void install_preferences_hooks() {
    cur_hooks().prefs_sample_rate_button = press_rate_button;
    cur_hooks().prefs_reverb_button = set_reverb_button;
    cur_hooks().prefs_spatialize_button = set_spatialize_button;
}

}  // namespace

StartUpResult StartUp(int argc, char** argv) {
    PrintBanner();
    ParseArguments(argc, argv);

    // The toolkit: a display first; nothing can be shown without one.
    if (!fl_init()) {
        std::fprintf(stderr, "vornu: cannot open the display: set DISPLAY to an X server (or run under xvfb-run)\n");
        return STARTUP_NO_DISPLAY;
    }
    create_the_forms();
    fl_set_graphics_mode(0, 0);
    fl_show_errors(0);
    InstallWindowHooks();
    install_preferences_hooks();
    InstallAudioPort();

    PressSampleRateButton(0);
    ReadPreferencesFile(PREFERENCES_FILE);
    // No patch set named by the preferences: the one installed for the system's freepats.
    LoadDefaultPatchSetIfNone();
    SetUpNoSongLook();

    fl_set_form_position(vornu_keyboard_form, 0, 0);
    fl_freeze_form(vornu_keyboard_form);
    fl_show_form(vornu_keyboard_form, FORM_PLACE_POSITION, FORM_FULLBORDER, "Vornu");
    fl_unfreeze_form(vornu_keyboard_form);
    InstallDesktopIntegration();

    std::vector<std::string> names;
    if (!ScanStartUpPlaylist(".", &names)) return STARTUP_NO_DIRECTORY;
    for (const std::string& name : names) fl_add_browser_line(playlist_browser, name.c_str());

    InstallInterruptHandler();
    InstallEndHandlers();
    // Without a pipe the event loop looks for a signal on its own (RunEventLoop).
    if (stop_wakeup_fd() >= 0) fl_add_io_callback(stop_wakeup_fd(), stop_wakeup, nullptr);

    // A song named on the command line is loaded as Load mid would load it; a broken one
    // is reported the same way, and the player starts with no song.
    if (!command_line_song.empty()) LoadNamedSong(command_line_song);
    return STARTUP_READY;
}

}  // namespace vornu
