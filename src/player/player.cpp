// The load sequence, rewinding, and song configuration files applied to the loaded song.
#include "player/player.h"
#include "song/song_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/hooks.h"
#include "core/settings.h"
#include "instruments/instruments.h"
#include "song/event_list.h"
#include "song/tables.h"
#include "synth/mixer.h"

namespace vornu {

bool SongLoaded() { return FirstMEvent() != nullptr; }
const char* CurrentSongName() { return cur_song().current_midi_file_name; }
unsigned SongPosition() { return cur_mixer().cur_sample_index; }
unsigned SongLength() { return cur_events().orig_max_sample_index; }

void SetCurrentMidiFileName(const char* path) {
    // Copy first: path may be the current name itself.
    char* copy = path ? strdup(path) : nullptr;
    std::free(cur_song().current_midi_file_name);
    cur_song().current_midi_file_name = copy;
}

void RewindSong() {
    cur_mixer().cur_sample_index = 0;
    cur_mixer().cur_event_ptr = FirstMEvent();
    cur_mixer().cur_control_message_index = 0;
    cur_settings().back_tracking_flag = 0;
}

void RewindAndReloadInstruments() {
    RewindSong();
    if (m_event* first = FirstMEvent()) LoadInstruments(first);
}

int LoadSongFromOpenFile(FILE* file, const char* path, int reload_drums, const song_load_options& options,
                         std::string* reason) {
    if (reason) reason->clear();
    if (!file) return 0;
    // The mixer walks the list a load frees: a load is never run under it.
    if (cur_mixer().mixer_playing_flag) {
        std::fclose(file);
        return 0;
    }
    if (path) SetCurrentMidiFileName(path);

    cur_events().orig_max_sample_index = 0;
    ResetChannelsForSongLoad();
    cur_hooks().song_load_starts();

    std::string why;
    const int read = ReadMidiFile(file, &why);
    // The list the position pointed into is gone: the position moves to the new one.
    RewindSong();
    if (!read) {
        // No song is loaded now: nothing is left to name or to time.
        SetCurrentMidiFileName(nullptr);
        cur_events().orig_max_sample_index = 0;
        cur_events().max_sample_index = 0;
        if (reason) *reason = why;
        cur_hooks().song_load_ends(0);
        return 0;
    }

    cur_settings().tempo = options.tempo;
    cur_settings().transpose = options.transpose;
    MarkChannel10Drums();
    if (reload_drums)
        for (int& loaded : cur_bank().loaded_percussion) loaded = 0;
    LoadInstruments(FirstMEvent());
    cur_hooks().song_load_ends(1);
    return 1;
}

int LoadSongFromPath(const char* path, const song_load_options& options, std::string* reason) {
    if (reason) reason->clear();
    if (!path) return 0;
    if (cur_mixer().mixer_playing_flag) return 0;
    SetCurrentMidiFileName(path);   // path may have been the current name: open the copy
    FILE* file = OpenMidiFile(cur_song().current_midi_file_name);
    if (!file) return 0;
    return LoadSongFromOpenFile(file, nullptr, 0, options, reason);
}

void ApplyTrackPrograms(const std::vector<track_program>& tracks) {
    for (const track_program& tp : tracks) {
        if (tp.program > 127 || tp.track < 1 || tp.track > cur_song().cur_track) continue;
        for (m_event* e = FirstMEvent(); e; e = e->next) {
            if (e->track + 1 != tp.track) continue;
            if (tp.program < 0) {
                e->percussion = 1;
                // The channel map shows percussion per channel: the channel these notes
                // are on is the one that becomes a percussion channel.
                if (e->channel >= 0 && e->channel < 16) cur_settings().percussion_flags[e->channel] = 1;
            } else {
                e->program = tp.program;
            }
        }
    }
}

namespace {

// A track section: applied, then every drum patch read again and the new programs loaded.
void apply_track_section(const std::vector<track_program>& tracks) {
    ApplyTrackPrograms(tracks);
    for (int& loaded : cur_bank().loaded_percussion) loaded = 0;
    LoadInstruments(FirstMEvent());
    cur_hooks().tracks_configured();
}

}  // namespace

void ConfigureTracks(FILE* file) {
    if (!FirstMEvent()) return;
    apply_track_section(ReadConfigTracks(file));
}

song_config_result LoadSongConfig(FILE* file, const song_config_options& options) {
    song_config_result result;
    if (!file || cur_mixer().mixer_playing_flag) return result;
    SetCurrentMidiFileName(nullptr);
    config_section section;
    while (ReadConfigSection(file, section)) {
        if (section.kind == 'T') {
            if (!FirstMEvent()) continue;
            apply_track_section(section.tracks);
            result.track_sections++;
            continue;
        }
        if (options.skip_songs) continue;
        const std::string path = options.resolve && !section.song.empty() ? options.resolve(section.song)
                                                                          : section.song;
        FILE* song = path.empty() ? nullptr : OpenMidiFile(path.c_str());
        if (!song) {
            result.songs_missing++;
            continue;
        }
        if (!LoadSongFromOpenFile(song, path.c_str(), 1, options.load, &result.reason)) {
            result.failed = true;
            result.broken_song = path;
            break;
        }
        result.songs_loaded++;
    }
    return result;
}

write_config_status WriteSongConfigFile(const char* path, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return write_config_status::failed;
    };
    if (!path || !*path) return fail("no file name");
    if (!cur_song().current_midi_file_name) return fail("no song loaded");
    if (std::strlen(cur_song().current_midi_file_name) > SONG_CONFIG_PATH_MAX) return fail("the song's path is too long");
    // An existing file is never replaced: create it exclusively.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) {
            if (error) *error = "exists";
            return write_config_status::exists;
        }
        return fail(std::strerror(errno));
    }
    FILE* out = fdopen(fd, "w");
    if (!out) {
        const int saved = errno;
        close(fd);
        unlink(path);
        return fail(std::strerror(saved));
    }
    bool ok = WriteSongConfig(out, cur_song().current_midi_file_name, TrackPrograms(cur_song().cur_track));
    const int saved = errno;
    // fsync is left out on purpose: a full disk shows at the flush or the close.
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
        unlink(path);
        return fail(saved ? std::strerror(saved) : "write error");
    }
    return write_config_status::written;
}

}  // namespace vornu
