// The preferences file vornu.preferences: a sequence of "key: value" entries read once at
// start-up, character by character. Keys are lower-cased and need not be followed by a
// blank; a flag takes one character; an unrecognised key leaves its value unread.
#include "app/preferences.h"

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "core/hooks.h"
#include "core/settings.h"
#include "instruments/instruments.h"
#include "instruments/soundfont.h"
#include "synth/effects.h"

namespace vornu {
namespace {

// Keys share one buffer of 84 characters with the terminating NUL. Characters beyond 83
// are read and dropped; such a key is marked overlong and never matches.
constexpr int KEY_BUFFER = 84;
// A patch-set file name is read whole up to this length; a longer one is read and
// dropped and nothing is loaded (no file could have such a name).
constexpr std::size_t MAX_INI_NAME = 4095;

bool is_white(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips white space; returns the first other character, or EOF.
int skip_white(FILE* f) {
    int c;
    do c = std::getc(f);
    while (c != EOF && is_white(c));
    return c;
}

// A decimal integer as a %ld conversion reads it (the white space before it is already
// skipped): an optional sign, then digits; the first other character stays unread. Values
// beyond the range of long are held at its ends. Returns false when there is no digit.
bool read_long(FILE* f, int c, long* out) {
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(f);
    }
    if (c == EOF || !std::isdigit(c)) {
        if (c != EOF) std::ungetc(c, f);
        return false;
    }
    long v = 0;
    bool saturated = false;
    while (c != EOF && std::isdigit(c)) {
        int d = c - '0';
        if (!saturated && v > (LONG_MAX - d) / 10) saturated = true;
        if (!saturated) v = v * 10 + d;
        c = std::getc(f);
    }
    if (c != EOF) std::ungetc(c, f);
    if (saturated) v = LONG_MAX;
    *out = negative ? (v == LONG_MAX && saturated ? LONG_MIN : -v) : v;
    return true;
}

void apply_sample_rate(FILE* f, int first) {
    long value = 0;
    if (read_long(f, first, &value)) {
        for (int i = 0; i < 6; i++) {
            if (value == SAMPLE_RATES[i]) {
                cur_settings().sample_rate = SAMPLE_RATES[i];
                cur_hooks().prefs_sample_rate_button(i);
                break;
            }
        }
    }
}

// A file name up to the next white space, handed to load: a patch-set file (ini_file:) or
// a SoundFont bank (soundfont_file:).
void apply_file(FILE* f, int first, void (*load)(const char* path)) {
    std::string name;
    bool overlong = false;
    int c = first;
    while (c != EOF && !is_white(c)) {
        if (name.size() < MAX_INI_NAME)
            name.push_back(static_cast<char>(c));
        else
            overlong = true;
        c = std::getc(f);
    }
    // The white-space character that ends the name is consumed with it.
    if (!overlong && name.find('\0') == std::string::npos) load(name.c_str());
}

// soundfont_file: the same as a patch set of the one line "SoundFont=PATH".
void load_soundfont_file(const char* path) { LoadSoundFontFile(path); }

struct FlagKey {
    const char* key;
    int* flag;
};

}  // namespace

void ParsePreferences(FILE* f) {
    if (!f) return;
    const FlagKey flag_keys[] = {
        {"keyboard_on:", &cur_settings().keyboard_on_flag},
        {"reverb:", &cur_settings().master_reverb_flag},
        {"spatialize:", &cur_settings().spatialize_flag},
        {"humanize:", &cur_settings().humanize_flag},
        {"ch10_drums:", &cur_settings().ch10_drums_flag},
        {"sync:", &cur_settings().keyboard_sync_flag},
        {"mute:", &cur_settings().keyboard_mute_flag},
        {"stereo:", &cur_settings().keyboard_stereo_flag},
        {"filter:", &cur_settings().keyboard_filter_flag},
        {"trace:", &cur_settings().keyboard_trace_flag},
        {"filter_mid:", &cur_settings().filter_mid_flag},
        {"filter_cfg:", &cur_settings().filter_cfg_flag},
        {"filter_all:", &cur_settings().filter_all_flag},
    };
    char buffer[KEY_BUFFER];
    for (;;) {
        int c = skip_white(f);
        if (c == EOF) return;

        // The key: up to and including the first ':'.
        int length = 0;
        bool overlong = false;
        for (;;) {
            char lower = static_cast<char>(std::tolower(c));
            if (length < KEY_BUFFER - 1)
                buffer[length++] = lower;
            else
                overlong = true;
            if (c == ':') break;
            c = std::getc(f);
            if (c == EOF) return;
        }
        buffer[length] = '\0';
        std::string_view key(buffer, static_cast<std::size_t>(length));

        c = skip_white(f);
        if (c == EOF) return;
        if (overlong) {
            std::ungetc(c, f);   // unrecognised: the value stays unread
            continue;
        }

        if (key == "ini_file:") {
            apply_file(f, c, LoadIniFile);
        } else if (key == "soundfont_file:") {
            apply_file(f, c, load_soundfont_file);
        } else if (key == "sample_rate:") {
            apply_sample_rate(f, c);
        } else {
            bool matched = false;
            for (const FlagKey& k : flag_keys) {
                if (key == k.key) {
                    // Only the value's first character is read.
                    *k.flag = c == '1' ? 1 : 0;
                    if (k.flag == &cur_settings().master_reverb_flag) cur_hooks().prefs_reverb_button(*k.flag);
                    if (k.flag == &cur_settings().spatialize_flag) {
                        cur_hooks().prefs_spatialize_button(*k.flag);
                        ClearSpatialDelayLines();
                    }
                    matched = true;
                    break;
                }
            }
            if (!matched) std::ungetc(c, f);   // unrecognised: the value stays unread
        }
    }
}

int ReadPreferencesFile(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return 0;
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    ParsePreferences(f);
    std::fclose(f);
    return 1;
}

}  // namespace vornu
