// The program and drum tables, their one-time preparation, the patch path rule and
// patch-set (.ini) files.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/hooks.h"
#include "instruments/instruments.h"
#include "instruments/soundfont.h"
#include "instruments/wave_pool.h"

namespace vornu {

const char* const instrument_names[128] = {
    "Acoustic Grand",  // 0
    "Bright Acoustic",  // 1
    "Electric Grand",  // 2
    "Honky-Tonk",  // 3
    "Electric Piano one",  // 4
    "Electric Piano two",  // 5
    "Harpsichord",  // 6
    "Clav",  // 7
    "Celesta",  // 8
    "Glockenspiel",  // 9
    "Music Box",  // 10
    "Vibraphone",  // 11
    "Marimba",  // 12
    "Xylophone",  // 13
    "Tubular Bells",  // 14
    "Dulcimer",  // 15
    "Drawbar Organ",  // 16
    "Percussive Organ",  // 17
    "Rock Organ",  // 18
    "Church Organ",  // 19
    "Reed Organ",  // 20
    "Accordian",  // 21
    "Harmonica",  // 22
    "Tango Accordian",  // 23
    "Acoustic Guitar(nylon)",  // 24
    "Acoustic Guitar(steel)",  // 25
    "Electric Guitar(jazz)",  // 26
    "Electric Guitar(clean)",  // 27
    "Electric Guitar(muted)",  // 28
    "Overdriven Guitar",  // 29
    "Distortion Guitar",  // 30
    "Guitar Harmonics",  // 31
    "Acoustic Bass",  // 32
    "Electric Bass(finger)",  // 33
    "Electric Bass(pick)",  // 34
    "Fretless Bass",  // 35
    "Slap Bass one",  // 36
    "Slap Bass two",  // 37
    "Synth Bass one",  // 38
    "Synth Bass two",  // 39
    "Violin",  // 40
    "Viola",  // 41
    "Cello",  // 42
    "Contrabass",  // 43
    "Tremolo Strings",  // 44
    "Pizzicato Strings",  // 45
    "Orchestral Strings",  // 46
    "Timpani",  // 47
    "String Ensemble one",  // 48
    "String Ensemble two",  // 49
    "Synth Strings one",  // 50
    "Synth Strings two",  // 51
    "Choir Aahs",  // 52
    "Voice Oohs",  // 53
    "Synth Voice",  // 54
    "Orchestra Hit",  // 55
    "Trumpet",  // 56
    "Trombone",  // 57
    "Tuba",  // 58
    "Muted Trumpet",  // 59
    "French Horn",  // 60
    "Brass Section",  // 61
    "SynthBrass one",  // 62
    "SynthBrass two",  // 63
    "Soprano Sax",  // 64
    "Alto Sax",  // 65
    "Tenor Sax",  // 66
    "Baritone Sax",  // 67
    "Oboe",  // 68
    "English Horn",  // 69
    "Bassoon",  // 70
    "Clarinet",  // 71
    "Piccolo",  // 72
    "Flute",  // 73
    "Recorder",  // 74
    "Pan Flute",  // 75
    "Blown Bottle",  // 76
    "Skakuhachi",  // 77
    "Whistle",  // 78
    "Ocarina",  // 79
    "Lead one(square)",  // 80
    "Lead two(sawtooth)",  // 81
    "Lead three(calliope)",  // 82
    "Lead four(chiff)",  // 83
    "Lead five(charang)",  // 84
    "Lead six(voice)",  // 85
    "Lead seven(fifths)",  // 86
    "Lead seven(bass+lead)",  // 87
    "Pad one(newage)",  // 88
    "Pad two(warm)",  // 89
    "Pad three(polysynth)",  // 90
    "Pad four(choir)",  // 91
    "Pad five(bowed)",  // 92
    "Pad six(metalilc)",  // 93
    "Pad seven(halo)",  // 94
    "Pad eight(sweep)",  // 95
    "FX one(rain)",  // 96
    "FX two(soundtrack)",  // 97
    "FX three(crystal)",  // 98
    "FX four(atmosphere)",  // 99
    "FX five(brightness)",  // 100
    "FX six(goblins)",  // 101
    "FX seven(echoes)",  // 102
    "FX eight(sci-fi)",  // 103
    "Sitar",  // 104
    "Banjo",  // 105
    "Shamisen",  // 106
    "Koto",  // 107
    "Kalimba",  // 108
    "Bagpipe",  // 109
    "Fiddle",  // 110
    "Shanai",  // 111
    "Tinkle Bell",  // 112
    "Agogo",  // 113
    "Steel Drums",  // 114
    "Woodblock",  // 115
    "Taiko Drum",  // 116
    "Melodic Tom",  // 117
    "Synth Drum",  // 118
    "Reverse Cymbal",  // 119
    "Guitar Fret Noise",  // 120
    "Breath Noise",  // 121
    "Seashore",  // 122
    "Bird Tweet",  // 123
    "Telephone Ring",  // 124
    "Helicopter",  // 125
    "Applause",  // 126
    "Gunshot",  // 127
};

// Default patch names: programs 0..127, then drum notes 27..87 from slot 128 on.
const char* const default_patch_names[DRUM_NAME_BASE + NUM_DRUM_SLOTS] = {
    "acpiano",  // program 0
    "acpiano",  // program 1
    "synpiano",  // program 2
    "honky",  // program 3
    "epiano1",  // program 4
    "epiano2",  // program 5
    "hrpschrd",  // program 6
    "clavinet",  // program 7
    "celeste",  // program 8
    "glocken",  // program 9
    "musicbox",  // program 10
    "vibes",  // program 11
    "marimba",  // program 12
    "xylophon",  // program 13
    "tubebell",  // program 14
    "santur",  // program 15
    "homeorg",  // program 16
    "percorg",  // program 17
    "rockorg",  // program 18
    "church",  // program 19
    "reedorg",  // program 20
    "accordn",  // program 21
    "harmonca",  // program 22
    "concrtna",  // program 23
    "nyguitar",  // program 24
    "acguitar",  // program 25
    "jazzgtr",  // program 26
    "cleangtr",  // program 27
    "mutegtr",  // program 28
    "odguitar",  // program 29
    "distgtr",  // program 30
    "gtrharm",  // program 31
    "acbass",  // program 32
    "fngrbass",  // program 33
    "pickbass",  // program 34
    "fretless",  // program 35
    "slapbas1",  // program 36
    "slapbas2",  // program 37
    "synbass1",  // program 38
    "synbass2",  // program 39
    "violin",  // program 40
    "viola",  // program 41
    "cello",  // program 42
    "contraba",  // program 43
    "tremstr",  // program 44
    "pizzcato",  // program 45
    "harp",  // program 46
    "timpani",  // program 47
    "marcato",  // program 48
    "slowstr",  // program 49
    "synstr1",  // program 50
    "synstr2",  // program 51
    "choir",  // program 52
    "doo",  // program 53
    "voices",  // program 54
    "orchhit",  // program 55
    "trumpet",  // program 56
    "trombone",  // program 57
    "tuba",  // program 58
    "mutetrum",  // program 59
    "frenchrn",  // program 60
    "hitbrass",  // program 61
    "synbras1",  // program 62
    "synbras2",  // program 63
    "sprnosax",  // program 64
    "altosax",  // program 65
    "tenorsax",  // program 66
    "barisax",  // program 67
    "oboe",  // program 68
    "englhorn",  // program 69
    "bassoon",  // program 70
    "clarinet",  // program 71
    "piccolo",  // program 72
    "flute",  // program 73
    "recorder",  // program 74
    "woodflut",  // program 75
    "bottle",  // program 76
    "shakazul",  // program 77
    "whistle",  // program 78
    "ocarina",  // program 79
    "sqrwave",  // program 80
    "sawwave",  // program 81
    "calliope",  // program 82
    "chiflead",  // program 83
    "charang",  // program 84
    "voxlead",  // program 85
    "lead5th",  // program 86
    "basslead",  // program 87
    "fantasia",  // program 88
    "warmpad",  // program 89
    "polysyn",  // program 90
    "ghostie",  // program 91
    "bowglass",  // program 92
    "metalpad",  // program 93
    "halopad",  // program 94
    "sweeper",  // program 95
    "aurora",  // program 96
    "soundtrk",  // program 97
    "crystal",  // program 98
    "atmosphr",  // program 99
    "freshair",  // program 100
    "unicorn",  // program 101
    "echovox",  // program 102
    "startrak",  // program 103
    "sitar",  // program 104
    "banjo",  // program 105
    "shamisen",  // program 106
    "koto",  // program 107
    "kalimba",  // program 108
    "bagpipes",  // program 109
    "fiddle",  // program 110
    "Shannai",  // program 111
    "carillon",  // program 112
    "agogo",  // program 113
    "steeldrm",  // program 114
    "woodblk",  // program 115
    "taiko",  // program 116
    "toms",  // program 117
    "syntom",  // program 118
    "revcym",  // program 119
    "fx-fret",  // program 120
    "fx-blow",  // program 121
    "seashore",  // program 122
    "jungle",  // program 123
    "telephon",  // program 124
    "helicptr",  // program 125
    "applause",  // program 126
    "ringwhsl",  // program 127
    "highq",  // drum note 27
    "slap",  // drum note 28
    "scratch1",  // drum note 29
    "scratch2",  // drum note 30
    "sticks",  // drum note 31
    "sqrclick",  // drum note 32
    "metclick",  // drum note 33
    "metbell",  // drum note 34
    "kick1",  // drum note 35
    "kick2",  // drum note 36
    "stickrim",  // drum note 37
    "snare1",  // drum note 38
    "claps",  // drum note 39
    "snare2",  // drum note 40
    "tomlo2",  // drum note 41
    "hihatcl",  // drum note 42
    "tomlo1",  // drum note 43
    "hihatpd",  // drum note 44
    "tommid2",  // drum note 45
    "hihatop",  // drum note 46
    "tommid1",  // drum note 47
    "tomhi2",  // drum note 48
    "cymcrsh1",  // drum note 49
    "tomhi1",  // drum note 50
    "cymride1",  // drum note 51
    "cymchina",  // drum note 52
    "cymbell",  // drum note 53
    "tamborin",  // drum note 54
    "cymsplsh",  // drum note 55
    "cowbell",  // drum note 56
    "cymcrsh2",  // drum note 57
    "vibslap",  // drum note 58
    "cymride2",  // drum note 59
    "bongohi",  // drum note 60
    "bongolo",  // drum note 61
    "congahi1",  // drum note 62
    "congahi2",  // drum note 63
    "congalo",  // drum note 64
    "timbaleh",  // drum note 65
    "timbalel",  // drum note 66
    "agogohi",  // drum note 67
    "agogolo",  // drum note 68
    "cabasa",  // drum note 69
    "maracas",  // drum note 70
    "whistle1",  // drum note 71
    "whistle2",  // drum note 72
    "guiro1",  // drum note 73
    "guiro2",  // drum note 74
    "clave",  // drum note 75
    "woodblk1",  // drum note 76
    "woodblk2",  // drum note 77
    "cuica1",  // drum note 78
    "cuica2",  // drum note 79
    "triangl1",  // drum note 80
    "triangl2",  // drum note 81
    "shaker",  // drum note 82
    "jingles",  // drum note 83
    "belltree",  // drum note 84
    "castinet",  // drum note 85
    "surdo1",  // drum note 86
    "surdo2",  // drum note 87
};

bank_state::bank_state() {
    for (int i = 0; i < 256; ++i) {
        // One character, filled in place: g++ 12 at -O3 warns (-Wrestrict, wrongly) about
        // the copy that assigning the literal "." inlines here.
        patch_dirs[i].assign(1, '.');
        gus_stuff[i][0] = '\0';
        if (i < DRUM_NAME_BASE + NUM_DRUM_SLOTS)
            std::snprintf(gus_stuff[i], PATCH_NAME_SIZE, "%s", default_patch_names[i]);
    }
}

bank_state::~bank_state() = default;

int DrumSlot(int note) {
    int slot = note - FIRST_DRUM_NOTE;
    if (slot < 0) return 0;
    if (slot > NUM_DRUM_SLOTS - 1) return NUM_DRUM_SLOTS - 1;
    return slot;
}

std::string PatchPath(const char* dir, const char* name) {
    // The name has an extension when a "." comes before any "/" scanning from its end.
    bool has_extension = false;
    for (size_t i = std::strlen(name); i-- > 0;) {
        if (name[i] == '/') break;
        if (name[i] == '.') {
            has_extension = true;
            break;
        }
    }
    // An absolute name (a patch set with absolute paths) is used as it stands.
    std::string path = name[0] == '/' ? std::string() : std::string(dir) + '/';
    path += name;
    if (!has_extension) path += ".pat";
    return path;
}

std::string SlotPatchPath(int slot) {
    if (slot < 0 || slot > 255) return std::string();
    // While the working directory is still the one the name was read in, the path stays
    // relative, as it reads in messages; after a change of directory it leads back there.
    const std::string& dir = cur_bank().patch_dirs[slot];
    if (dir != ".") {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) && dir == cwd) return PatchPath(".", cur_bank().gus_stuff[slot]);
    }
    return PatchPath(dir.c_str(), cur_bank().gus_stuff[slot]);
}

void AddProgramNamesOnce() {
    if (cur_bank().program_names_added_flag) return;
    for (const char* name : instrument_names) cur_hooks().add_program_name(name);
    cur_bank().program_names_added_flag = 1;
}

void PrepareInstrumentTables() {
    if (!cur_bank().first_time) return;
    for (int p = 0; p < 128; ++p) {
        cur_bank().instrument_defs[p] = instrument_def{};
        std::snprintf(cur_bank().instrument_defs[p].name, sizeof cur_bank().instrument_defs[p].name, "%s", instrument_names[p]);
        cur_bank().loaded_instruments[p] = 0;
    }
    for (int s = 0; s < NUM_DRUM_SLOTS; ++s) {
        cur_bank().percussion_defs[s] = percussion_def{};
        cur_bank().loaded_percussion[s] = 0;
    }
    AddProgramNamesOnce();
    cur_bank().first_time = 0;
}

namespace {

// The number at the start of an entry line; saturates instead of overflowing, so a long
// run of digits is simply out of range.
long entry_number(const char* line) {
    long n = 0;
    for (; std::isdigit(static_cast<unsigned char>(*line)); ++line) {
        n = n * 10 + (*line - '0');
        if (n > 100000) n = 100000;
    }
    return n;
}

// Where a patch set's entries go: the names the loader reads (gus_stuff), or the default
// set's table that stands behind the built-in names.
struct name_table {
    char (*names)[PATCH_NAME_SIZE];
    std::string* dirs;
};

void store_entry(const char* line, size_t len, const std::string& prefix, bool drum_section,
                 const std::string& dir, const name_table& table) {
    const char* name = nullptr;
    for (size_t i = 0; i < len && i < 10; ++i) {
        if (line[i] == '=') {
            name = line + i + 1;
            break;
        }
    }
    if (!name) {
        // No "=" early on: the name starts at the eleventh character; a shorter line has none.
        if (len <= 10) return;
        name = line + 10;
    }
    if (*name == '\0') return;
    std::string joined = prefix + name;
    if (joined.size() > PATCH_NAME_SIZE - 1) return;

    long n = entry_number(line);
    int slot;
    if (drum_section) {
        if (n < FIRST_DRUM_NOTE || n > LAST_DRUM_NOTE) return;
        slot = DRUM_NAME_BASE + static_cast<int>(n) - FIRST_DRUM_NOTE;
    } else {
        if (n > 127) return;
        slot = static_cast<int>(n);
    }
    std::memcpy(table.names[slot], joined.c_str(), joined.size() + 1);
    table.dirs[slot] = dir;
}

// Reads the next piece of a line into line: up to 255 characters, ended by a newline
// (not kept) or by the piece being full. Returns false at the end of the file, and for a
// last piece that no newline ends: an unterminated last line is not used, even one that
// fills a whole piece.
bool read_piece(FILE* file, char (&line)[256]) {
    size_t got = 0;
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF) return false;
        if (c == '\n') break;
        line[got++] = static_cast<char>(c);
        if (got == 255) {
            const int next = std::getc(file);
            if (next == EOF) return false;
            std::ungetc(next, file);
            break;
        }
    }
    line[got] = '\0';
    return true;
}

// Opens a patch-set file for reading; only a regular file is read, so a name that points
// at a FIFO or a terminal (the preferences may name anything) cannot hang the player.
FILE* open_patch_set(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "r");
    if (!file) close(fd);
    return file;
}

}  // namespace

void LoadIniFile(const char* path) {
    if (!path) return;
    FILE* file = open_patch_set(path);
    if (!file) return;
    // A SoundFont bank chosen as a patch set is the patch set "SoundFont=path".
    uint8_t head[12];
    const size_t got = std::fread(head, 1, sizeof head, file);
    if (LooksLikeSoundFont(head, got)) {
        std::fclose(file);
        LoadSoundFontFile(path);
        return;
    }
    std::rewind(file);
    ReadIniFile(file);
    std::fclose(file);
}

namespace {

// The entries of a patch-set file into a table; clears the loaded flags of each section
// when they name the loader's own table.
void read_patch_set(FILE* file, const name_table& table, bool clear_loaded) {
    // Relative patch names are found from where the patch set was read.
    std::string dir = ".";
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) dir = cwd;
    std::string prefix;
    bool drum_section = false;
    char line[256];
    while (read_piece(file, line)) {
        // A line ends at its first NUL.
        const size_t len = std::strlen(line);
        if (line[0] == '#') continue;
        if (std::strncmp(line, "PatchDir", 8) == 0) {
            // The one character after the keyword is skipped, whatever it is.
            prefix = len > 9 ? std::string(line + 9) : std::string();
        } else if (std::strncmp(line, "[Melodic", 8) == 0) {
            drum_section = false;
            if (clear_loaded)
                for (int& flag : cur_bank().loaded_instruments) flag = 0;
        } else if (std::strncmp(line, "[Drum", 5) == 0) {
            drum_section = true;
            if (clear_loaded)
                for (int& flag : cur_bank().loaded_percussion) flag = 0;
        } else if (std::isdigit(static_cast<unsigned char>(line[0]))) {
            store_entry(line, len, prefix, drum_section, dir, table);
        } else if (clear_loaded && std::strncmp(line, "SoundFont=", 10) == 0) {
            // A bank for the slots without an entry; found, like the patch names, from
            // where the patch set was read. Nothing after "=" names none.
            std::string path = line + 10;
            while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
            NameSoundFont(path.empty() || path[0] == '/' ? path : dir + '/' + path);
        }
    }
}

void forget_default_set() {
    for (int i = 0; i < 256; ++i) {
        cur_bank().default_set_names[i][0] = '\0';
        cur_bank().default_set_dirs[i].clear();
    }
    cur_bank().default_set_read = false;
}

}  // namespace

void ReadIniFile(FILE* file) {
    if (!file) return;
    cur_bank().patch_sets_read++;
    ForgetSoundFontProblem();
    read_patch_set(file, name_table{cur_bank().gus_stuff, cur_bank().patch_dirs}, true);
}

int ReadDefaultPatchSet(const char* path) {
    if (!path) return 0;
    FILE* file = open_patch_set(path);
    if (!file) return 0;
    forget_default_set();
    read_patch_set(file, name_table{cur_bank().default_set_names, cur_bank().default_set_dirs}, false);
    std::fclose(file);
    cur_bank().default_set_read = true;
    return 1;
}

bool DefaultPatchSetRead() { return cur_bank().default_set_read; }

bool SlotHoldsBuiltInName(int slot) {
    return slot >= 0 && slot < DRUM_NAME_BASE + NUM_DRUM_SLOTS && cur_bank().patch_dirs[slot] == "." &&
           std::strcmp(cur_bank().gus_stuff[slot], default_patch_names[slot]) == 0;
}

std::string FallbackPatchPath(int slot) {
    if (!cur_bank().default_set_read || slot < 0 || slot > 255 || cur_bank().default_set_names[slot][0] == '\0') return {};
    // Only a slot that still holds its built-in name: a patch set's own entry is never
    // replaced behind the user's back.
    if (!SlotHoldsBuiltInName(slot)) return {};
    return PatchPath(cur_bank().default_set_dirs[slot].c_str(), cur_bank().default_set_names[slot]);
}

}  // namespace vornu
