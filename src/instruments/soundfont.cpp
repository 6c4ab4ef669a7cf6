// The SoundFont 2 reader. A bank is a RIFF form "sfbk" of three lists: INFO (its name),
// sdta (the 16-bit samples, smpl; 24-bit extensions in sm24 are not used) and pdta (the
// preset data: presets, instruments and samples, each zone a list of generators).
//
// At open only the RIFF structure and pdta are read; every chunk length is checked against
// its parent and every index against the table it points into, so that the conversion
// below can follow them without further checks. Sample data is read per preset.
//
// The wave model plays note t with the first wave whose root note is at or below t (the
// lowest wave for notes below all), at 2^((t - root) / 12) times the wave's rate. A run of
// keys [low, high] that one zone covers becomes a wave whose root note is `low` and whose
// rate carries the zone's true pitch at a reference key (root key, pitch correction,
// coarse and fine tune, scale tuning): the loader's choice of wave is then the zone's key
// range, and the pitch is exact at every key of the run when the zone's scale tuning is
// 100 cents per key (up to the rounding of the rate to a whole number of hertz).
#include "instruments/soundfont.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "instruments/read_at.h"
#include "instruments/wave_pool.h"

namespace vornu {

namespace {

// Generator operators used here.
enum : uint16_t {
    GEN_START_OFFSET = 0,
    GEN_END_OFFSET = 1,
    GEN_LOOP_START_OFFSET = 2,
    GEN_LOOP_END_OFFSET = 3,
    GEN_START_COARSE_OFFSET = 4,
    GEN_END_COARSE_OFFSET = 12,
    GEN_INSTRUMENT = 41,
    GEN_KEY_RANGE = 43,
    GEN_VEL_RANGE = 44,
    GEN_LOOP_START_COARSE_OFFSET = 45,
    GEN_ATTENUATION = 48,
    GEN_LOOP_END_COARSE_OFFSET = 50,
    GEN_COARSE_TUNE = 51,
    GEN_FINE_TUNE = 52,
    GEN_SAMPLE_ID = 53,
    GEN_SAMPLE_MODES = 54,
    GEN_SCALE_TUNING = 56,
    GEN_ROOT_KEY = 58,
    GEN_COUNT = 61,
};

constexpr uint16_t SAMPLE_RIGHT = 2;
constexpr uint16_t SAMPLE_ROM = 0x8000;

constexpr size_t PHDR_SIZE = 38, BAG_SIZE = 4, MOD_SIZE = 10, GEN_SIZE = 4, INST_SIZE = 22, SHDR_SIZE = 46;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

std::string fixed_text(const uint8_t* p, size_t field) {
    size_t n = 0;
    while (n < field && p[n]) ++n;
    std::string s(reinterpret_cast<const char*>(p), n);
    // Names go into messages and the information lines: keep them printable.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) c = '?';
    return s;
}

std::string id_text(const uint8_t* p) { return fixed_text(p, 4); }

struct preset_rec {
    std::string name;
    uint16_t program, bank, bag;
};
struct bag_rec {
    uint16_t gen, mod;
};
struct gen_rec {
    uint16_t oper;
    uint16_t amount;
};
struct inst_rec {
    std::string name;
    uint16_t bag;
};
struct sample_rec {
    std::string name;
    uint32_t start, end, loop_start, loop_end, rate;
    uint8_t pitch;
    int8_t correction;
    uint16_t type;
};

// Where the bank's bytes come from: the open file, read with pread, or a copy in memory.
struct byte_source {
    int fd = -1;
    std::vector<uint8_t> bytes;
    uint64_t size = 0;
    uint64_t furthest = 0;

    bool get(uint64_t pos, size_t n, void* out) {
        if (pos > size || n > size - pos) return false;
        furthest = std::max(furthest, pos + n);
        if (fd < 0) {
            if (n) std::memcpy(out, bytes.data() + pos, n);
            return true;
        }
        return read_exactly_at(fd, out, n, pos);
    }
};

// One zone's generators as they apply: a value and whether the zone (or its global zone)
// set it.
struct gen_set {
    std::array<int32_t, GEN_COUNT> value{};
    std::array<bool, GEN_COUNT> set{};
    int32_t get(uint16_t oper, int32_t fallback) const { return set[oper] ? value[oper] : fallback; }
};

int16_t as_signed(uint16_t v) { return static_cast<int16_t>(v); }

// A key or velocity range generator: low byte first.
void range_of(const gen_set& g, uint16_t oper, int& low, int& high) {
    if (!g.set[oper]) return;
    const auto amount = static_cast<uint16_t>(g.value[oper]);
    low = std::max(low, amount & 0xff);
    high = std::min(high, amount >> 8);
}

// A zone of an instrument as it sounds under one preset zone.
struct zone {
    int sample;
    int instrument;
    int key_low, key_high;
    int root;            // root key
    double tune;         // cents added to every key: pitch correction, coarse and fine tune
    int scale;           // cents per key
    int attenuation;     // centibels
    uint32_t start, end; // sample data points, end excluded
    bool loops;
    uint32_t loop_start, loop_end;   // data points, when loops
    bool right;          // the right sample of a stereo pair
};

// A run of keys played by one zone: one wave.
struct key_run {
    int zone;
    int low, high;
};

int clamp_int(int64_t v, int64_t low, int64_t high) { return static_cast<int>(std::clamp(v, low, high)); }

// The rate at which a wave rooted at key `root_note` plays key `key` at the zone's pitch.
uint32_t tuned_rate(const zone& z, uint32_t recorded_rate, int key, int root_note) {
    const double cents = z.scale * static_cast<double>(key - z.root) + z.tune - 100.0 * (key - root_note);
    const double rate = static_cast<double>(recorded_rate) * std::exp2(cents / 1200.0);
    return static_cast<uint32_t>(std::lround(std::clamp(rate, 1.0, 4294967295.0)));
}

}  // namespace

struct soundfont::state {
    std::string path;
    std::string name;
    byte_source source;
    uint64_t smpl_pos = 0;      // file position of the first sample
    uint32_t smpl_count = 0;    // samples in smpl
    std::vector<preset_rec> presets;   // with the closing record
    std::vector<bag_rec> pbags, ibags;
    std::vector<gen_rec> pgens, igens;
    std::vector<inst_rec> instruments;   // with the closing record
    std::vector<sample_rec> samples;     // with the closing record
    std::map<std::pair<int, int>, int> preset_index;
    // Samples read so far: (start, end, attenuation) -> buffer and length.
    std::map<std::tuple<uint32_t, uint32_t, int>, std::pair<int16_t*, uint32_t>> read_samples;
    uint64_t sample_bytes = 0;
    std::vector<int16_t> read_chunk = std::vector<int16_t>(16384);

    // While the bank is opened: the nine preset data tables as read, and what was found.
    std::vector<std::vector<uint8_t>> pdta_chunks = std::vector<std::vector<uint8_t>>(9);
    std::array<bool, 9> pdta_seen{};
    bool smpl_seen = false;

    bool parse(std::string& error);
    bool parse_list(const std::string& type, uint64_t from, uint64_t to, std::string& error);
    bool check_indices(std::string& error);
    std::string where() const { return path + ": "; }

    void zone_gens(const std::vector<bag_rec>& bags, const std::vector<gen_rec>& gens, int bag, uint16_t last,
                   gen_set& into, bool& has_last) const;
    std::vector<zone> zones_of(int preset) const;
    // zones_of, worked out once per preset.
    const std::vector<zone>& preset_zones(int preset) {
        auto known = zones_by_preset.find(preset);
        if (known == zones_by_preset.end()) known = zones_by_preset.emplace(preset, zones_of(preset)).first;
        return known->second;
    }
    std::map<int, std::vector<zone>> zones_by_preset;
    // An instrument's waves without their samples, and the zone each wave plays (kept in
    // wave_zones_of for read_wave).
    bool layout(int preset, instrument_def& d, std::vector<zone>& wave_zones, std::string& error);
    std::map<int, std::vector<zone>> wave_zones_of;
    bool read_sample(const zone& z, int16_t*& data, uint32_t& length, std::string& error);
};

namespace {

const char* const PDTA_NAMES[9] = {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"};
const size_t PDTA_SIZES[9] = {PHDR_SIZE, BAG_SIZE, MOD_SIZE, GEN_SIZE, INST_SIZE, BAG_SIZE, MOD_SIZE, GEN_SIZE,
                              SHDR_SIZE};

}  // namespace

bool soundfont::state::parse_list(const std::string& type, uint64_t from, uint64_t to, std::string& error) {
    uint64_t pos = from;
    while (to - pos >= 8) {
        uint8_t h[8];
        if (!source.get(pos, 8, h)) {
            error = where() + "cannot read the chunk header at byte " + std::to_string(pos);
            return false;
        }
        const std::string id = id_text(h);
        const uint32_t size = le32(h + 4);
        if (size > to - pos - 8) {
            error = where() + "chunk '" + id + "' at byte " + std::to_string(pos) + " claims " + std::to_string(size) +
                    " bytes, but its '" + type + "' list has " + std::to_string(to - pos - 8) + " left";
            return false;
        }
        const uint64_t data = pos + 8;
        if (type == "INFO" && id == "INAM" && name.empty()) {
            std::vector<uint8_t> text(std::min<uint32_t>(size, 256));
            if (!source.get(data, text.size(), text.data())) {
                error = where() + "cannot read the bank name";
                return false;
            }
            name = fixed_text(text.data(), text.size());
        } else if (type == "sdta" && id == "smpl" && !smpl_seen) {
            smpl_seen = true;
            smpl_pos = data;
            smpl_count = size / 2;
        } else if (type == "pdta") {
            for (int c = 0; c < 9; ++c) {
                if (id != PDTA_NAMES[c] || pdta_seen[c]) continue;
                pdta_seen[c] = true;
                if (size % PDTA_SIZES[c] != 0) {
                    error = where() + "'" + id + "' holds " + std::to_string(size) + " bytes, not a whole number of " +
                            std::to_string(PDTA_SIZES[c]) + "-byte records";
                    return false;
                }
                pdta_chunks[c].resize(size);
                if (!source.get(data, size, pdta_chunks[c].data())) {
                    error = where() + "cannot read '" + id + "'";
                    return false;
                }
            }
        }
        // Chunks are word aligned: an odd size is followed by a pad byte.
        pos = data + size + (size & 1);
        if (pos > to) break;
    }
    return true;
}

bool soundfont::state::parse(std::string& error) {
    const uint64_t size = source.size;
    uint8_t head[12];
    if (size < 12 || !source.get(0, 12, head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "sfbk", 4) != 0) {
        error = where() + "not a SoundFont 2 bank (no RIFF 'sfbk' header)";
        return false;
    }
    const uint64_t riff_end = 8 + static_cast<uint64_t>(le32(head + 4));
    if (riff_end > size) {
        error = where() + "truncated: its RIFF header claims " + std::to_string(riff_end) + " bytes, the file holds " +
                std::to_string(size);
        return false;
    }
    if (riff_end < 12) {
        error = where() + "its RIFF header claims " + std::to_string(riff_end) + " bytes, less than the header itself";
        return false;
    }
    uint64_t pos = 12;
    while (riff_end - pos >= 8) {
        uint8_t h[12];
        if (!source.get(pos, 8, h)) {
            error = where() + "cannot read the chunk header at byte " + std::to_string(pos);
            return false;
        }
        const std::string id = id_text(h);
        const uint32_t chunk = le32(h + 4);
        if (chunk > riff_end - pos - 8) {
            error = where() + "chunk '" + id + "' at byte " + std::to_string(pos) + " claims " +
                    std::to_string(chunk) + " bytes, but the RIFF form has " + std::to_string(riff_end - pos - 8) +
                    " left";
            return false;
        }
        if (id == "LIST" && chunk >= 4) {
            if (!source.get(pos + 8, 4, h + 8)) {
                error = where() + "cannot read the list type at byte " + std::to_string(pos + 8);
                return false;
            }
            const std::string type = id_text(h + 8);
            if (!parse_list(type, pos + 12, pos + 8 + chunk, error)) return false;
        }
        pos += 8 + static_cast<uint64_t>(chunk) + (chunk & 1);
        if (pos > riff_end) break;
    }
    if (!smpl_seen) {
        error = where() + "no sample data (no 'smpl' chunk in an 'sdta' list)";
        return false;
    }
    for (int c = 0; c < 9; ++c) {
        if (!pdta_seen[c]) {
            error = where() + "no '" + PDTA_NAMES[c] + "' chunk in its 'pdta' list";
            return false;
        }
        if (pdta_chunks[c].empty()) {
            error = where() + "'" + PDTA_NAMES[c] + "' is empty: not even its closing record";
            return false;
        }
    }

    const std::vector<uint8_t>& phdr = pdta_chunks[0];
    for (size_t at = 0; at < phdr.size(); at += PHDR_SIZE) {
        const uint8_t* r = phdr.data() + at;
        presets.push_back({fixed_text(r, 20), le16(r + 20), le16(r + 22), le16(r + 24)});
    }
    auto read_bags = [&](const std::vector<uint8_t>& raw, std::vector<bag_rec>& into) {
        for (size_t at = 0; at < raw.size(); at += BAG_SIZE)
            into.push_back({le16(raw.data() + at), le16(raw.data() + at + 2)});
    };
    auto read_gens = [&](const std::vector<uint8_t>& raw, std::vector<gen_rec>& into) {
        for (size_t at = 0; at < raw.size(); at += GEN_SIZE)
            into.push_back({le16(raw.data() + at), le16(raw.data() + at + 2)});
    };
    read_bags(pdta_chunks[1], pbags);
    read_gens(pdta_chunks[3], pgens);
    read_bags(pdta_chunks[5], ibags);
    read_gens(pdta_chunks[7], igens);
    const std::vector<uint8_t>& inst = pdta_chunks[4];
    for (size_t at = 0; at < inst.size(); at += INST_SIZE)
        instruments.push_back({fixed_text(inst.data() + at, 20), le16(inst.data() + at + 20)});
    const std::vector<uint8_t>& shdr = pdta_chunks[8];
    for (size_t at = 0; at < shdr.size(); at += SHDR_SIZE) {
        const uint8_t* r = shdr.data() + at;
        samples.push_back({fixed_text(r, 20), le32(r + 20), le32(r + 24), le32(r + 28), le32(r + 32), le32(r + 36),
                           r[40], static_cast<int8_t>(r[41]), le16(r + 44)});
    }
    const size_t mods[2] = {pdta_chunks[2].size() / MOD_SIZE, pdta_chunks[6].size() / MOD_SIZE};
    if (!check_indices(error)) return false;
    auto check_mods = [&](const std::vector<bag_rec>& bags, size_t count, const char* what) {
        for (size_t b = 0; b + 1 < bags.size(); ++b) {
            if (bags[b].mod > bags[b + 1].mod) {
                error = where() + what + " zone " + std::to_string(b) + "'s modulators run backwards";
                return false;
            }
        }
        if (bags.back().mod > count) {
            error = where() + what + " zones point at modulator " + std::to_string(bags.back().mod) + " of " +
                    std::to_string(count);
            return false;
        }
        return true;
    };
    if (!check_mods(pbags, mods[0], "preset") || !check_mods(ibags, mods[1], "instrument")) return false;
    pdta_chunks.clear();

    // The closing records of phdr and inst end the zone lists before them; they are kept
    // for that, and are not presets or instruments of their own.
    if (presets.size() < 2) {
        error = where() + "holds no presets";
        return false;
    }
    for (int p = 0; p + 1 < static_cast<int>(presets.size()); ++p)
        preset_index.emplace(std::make_pair(presets[p].bank, presets[p].program), p);
    return true;
}

// Every zone list must run forward and stay inside the table after it, and every
// instrument and sample a generator names must exist, so that a conversion never leaves
// the tables. The sample headers must lie inside the sample data.
bool soundfont::state::check_indices(std::string& error) {
    auto check_level = [&](const char* what, const char* zone_name, size_t heads, auto head_bag,
                           const std::vector<bag_rec>& bags, const std::vector<gen_rec>& gens, uint16_t link,
                           size_t targets, const char* target_name) {
        for (size_t h = 0; h + 1 < heads; ++h) {
            if (head_bag(h) > head_bag(h + 1)) {
                error = where() + what + " " + std::to_string(h) + "'s zones run backwards";
                return false;
            }
        }
        // bags[last] closes the list: a zone b ends where zone b + 1 starts.
        if (head_bag(heads - 1) >= bags.size()) {
            error = where() + what + "s point at " + zone_name + " " + std::to_string(head_bag(heads - 1)) + " of " +
                    std::to_string(bags.size());
            return false;
        }
        for (size_t b = 0; b + 1 < bags.size(); ++b) {
            if (bags[b].gen > bags[b + 1].gen) {
                error = where() + what + " zone " + std::to_string(b) + "'s generators run backwards";
                return false;
            }
        }
        if (bags.back().gen > gens.size()) {
            error = where() + what + " zones point at generator " + std::to_string(bags.back().gen) + " of " +
                    std::to_string(gens.size());
            return false;
        }
        for (size_t g = 0; g < bags.back().gen; ++g) {
            if (gens[g].oper == link && gens[g].amount + size_t{1} >= targets) {
                error = where() + what + " generator " + std::to_string(g) + " names " + target_name + " " +
                        std::to_string(gens[g].amount) + ", but there are " + std::to_string(targets - 1);
                return false;
            }
        }
        return true;
    };
    if (!check_level("preset", "zone", presets.size(), [&](size_t h) { return size_t{presets[h].bag}; }, pbags, pgens,
                     GEN_INSTRUMENT, instruments.size(), "instrument"))
        return false;
    if (!check_level("instrument", "zone", instruments.size(), [&](size_t h) { return size_t{instruments[h].bag}; },
                     ibags, igens, GEN_SAMPLE_ID, samples.size(), "sample"))
        return false;
    for (size_t s = 0; s + 1 < samples.size(); ++s) {
        const sample_rec& r = samples[s];
        if (r.type & SAMPLE_ROM) continue;   // played from a sound card's memory: never read here
        if (r.start > r.end || r.end > smpl_count) {
            error = where() + "sample " + std::to_string(s) + " '" + r.name + "' runs from " + std::to_string(r.start) +
                    " to " + std::to_string(r.end) + ", past the " + std::to_string(smpl_count) +
                    " samples of the sample data";
            return false;
        }
    }
    return true;
}

// Applies the generators of one zone to `into`, up to and including the one that ends the
// zone (instrument or sample); generators after it do not count. has_last tells whether
// the zone has that ending generator.
void soundfont::state::zone_gens(const std::vector<bag_rec>& bags, const std::vector<gen_rec>& gens, int bag,
                                 uint16_t last, gen_set& into, bool& has_last) const {
    has_last = false;
    for (size_t g = bags[bag].gen; g < bags[bag + 1].gen; ++g) {
        const gen_rec& r = gens[g];
        if (r.oper >= GEN_COUNT) continue;
        into.value[r.oper] = (r.oper == GEN_KEY_RANGE || r.oper == GEN_VEL_RANGE || r.oper == GEN_INSTRUMENT ||
                              r.oper == GEN_SAMPLE_ID || r.oper == GEN_SAMPLE_MODES)
                                 ? static_cast<int32_t>(r.amount)
                                 : static_cast<int32_t>(as_signed(r.amount));
        into.set[r.oper] = true;
        if (r.oper == last) {
            has_last = true;
            return;
        }
    }
}

// The zones of a preset that sound at SOUNDFONT_VELOCITY, in the order the bank lists them:
// preset zones in turn, and under each the zones of its instrument. A global zone (the
// first zone, when it names no instrument or sample) gives its level's defaults; preset
// generators add to the instrument's tuning and attenuation, and narrow its key range.
std::vector<zone> soundfont::state::zones_of(int preset) const {
    std::vector<zone> out;
    const int first_bag = presets[preset].bag;
    const int end_bag = presets[preset + 1].bag;
    gen_set preset_global;
    for (int pb = first_bag; pb < end_bag; ++pb) {
        // A zone starts from the global zone's generators; those it sets replace them.
        gen_set pz = preset_global;
        bool has_instrument;
        gen_set local;
        zone_gens(pbags, pgens, pb, GEN_INSTRUMENT, local, has_instrument);
        if (!has_instrument) {
            if (pb == first_bag) preset_global = local;
            continue;
        }
        for (int o = 0; o < GEN_COUNT; ++o)
            if (local.set[o]) {
                pz.value[o] = local.value[o];
                pz.set[o] = true;
            }
        int pkey_low = 0, pkey_high = 127, pvel_low = 0, pvel_high = 127;
        range_of(pz, GEN_KEY_RANGE, pkey_low, pkey_high);
        range_of(pz, GEN_VEL_RANGE, pvel_low, pvel_high);

        const int inst = pz.value[GEN_INSTRUMENT];
        const int ifirst = instruments[inst].bag;
        const int iend = instruments[inst + 1].bag;
        gen_set inst_global;
        for (int ib = ifirst; ib < iend; ++ib) {
            gen_set iz = inst_global;
            gen_set ilocal;
            bool has_sample;
            zone_gens(ibags, igens, ib, GEN_SAMPLE_ID, ilocal, has_sample);
            if (!has_sample) {
                if (ib == ifirst) inst_global = ilocal;
                continue;
            }
            for (int o = 0; o < GEN_COUNT; ++o)
                if (ilocal.set[o]) {
                    iz.value[o] = ilocal.value[o];
                    iz.set[o] = true;
                }
            zone z{};
            z.key_low = pkey_low;
            z.key_high = pkey_high;
            int vel_low = pvel_low, vel_high = pvel_high;
            range_of(iz, GEN_KEY_RANGE, z.key_low, z.key_high);
            range_of(iz, GEN_VEL_RANGE, vel_low, vel_high);
            if (z.key_low > z.key_high || vel_low > SOUNDFONT_VELOCITY || vel_high < SOUNDFONT_VELOCITY) continue;

            z.sample = iz.value[GEN_SAMPLE_ID];
            z.instrument = inst;
            const sample_rec& s = samples[z.sample];
            if ((s.type & SAMPLE_ROM) || s.rate == 0) continue;
            z.right = (s.type & SAMPLE_RIGHT) != 0;

            const int root_key = iz.get(GEN_ROOT_KEY, -1);
            z.root = (root_key >= 0 && root_key <= 127) ? root_key : (s.pitch <= 127 ? s.pitch : 60);
            const int coarse = clamp_int(int64_t{iz.get(GEN_COARSE_TUNE, 0)} + pz.get(GEN_COARSE_TUNE, 0), -120, 120);
            const int fine = clamp_int(int64_t{iz.get(GEN_FINE_TUNE, 0)} + pz.get(GEN_FINE_TUNE, 0), -99, 99);
            z.tune = s.correction + 100.0 * coarse + fine;
            z.scale = clamp_int(int64_t{iz.get(GEN_SCALE_TUNING, 100)} + pz.get(GEN_SCALE_TUNING, 0), 0, 1200);
            z.attenuation =
                clamp_int(int64_t{iz.get(GEN_ATTENUATION, 0)} + pz.get(GEN_ATTENUATION, 0), 0, 1440);

            // Sample offsets are instrument generators only; coarse offsets count 32768 points.
            auto offset = [&](uint16_t fine_gen, uint16_t coarse_gen) {
                return int64_t{iz.get(fine_gen, 0)} + 32768 * int64_t{iz.get(coarse_gen, 0)};
            };
            const int64_t count = smpl_count;
            const int64_t start = std::clamp(int64_t{s.start} + offset(GEN_START_OFFSET, GEN_START_COARSE_OFFSET),
                                             int64_t{0}, count);
            const int64_t end =
                std::clamp(int64_t{s.end} + offset(GEN_END_OFFSET, GEN_END_COARSE_OFFSET), int64_t{0}, count);
            if (end <= start) continue;
            z.start = static_cast<uint32_t>(start);
            z.end = static_cast<uint32_t>(end);
            const int64_t loop_start =
                int64_t{s.loop_start} + offset(GEN_LOOP_START_OFFSET, GEN_LOOP_START_COARSE_OFFSET);
            const int64_t loop_end = int64_t{s.loop_end} + offset(GEN_LOOP_END_OFFSET, GEN_LOOP_END_COARSE_OFFSET);
            // Modes 1 (loop on) and 3 (loop while the key is down, then play on) loop; a
            // loop that does not lie inside the sample is played through instead.
            const int mode = iz.get(GEN_SAMPLE_MODES, 0) & 3;
            z.loops = (mode == 1 || mode == 3) && start <= loop_start && loop_start < loop_end && loop_end <= end;
            if (z.loops) {
                z.loop_start = static_cast<uint32_t>(loop_start - start);
                z.loop_end = static_cast<uint32_t>(loop_end - start);
            }
            out.push_back(z);
        }
    }
    return out;
}

namespace {

// Has the system give a new wave's pages at once rather than one fault at a time as the
// samples are written (the whole pages inside the wave only; a wave's first and last
// page may be shared with its neighbours).
void commit_pages(int16_t* wave, uint32_t count) {
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(wave) + page - 1) & ~(page - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(wave + count) & ~(page - 1);
    if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)wave;
    (void)count;
#endif
}

}  // namespace

bool soundfont::state::read_sample(const zone& z, int16_t*& data, uint32_t& length, std::string& error) {
    const auto key = std::make_tuple(z.start, z.end, z.attenuation);
    if (auto known = read_samples.find(key); known != read_samples.end()) {
        data = known->second.first;
        length = known->second.second;
        return true;
    }
    const uint32_t n = z.end - z.start;
    wave_buffer buffer = new_wave_buffer(n);
    if (!buffer) {
        error = where() + "no memory for the " + std::to_string(n) + " samples of '" + samples[z.sample].name + "'";
        return false;
    }
    // Attenuation in centibels, taken at 0.4 of its face value as the synthesizers the
    // banks are voiced on do: a gain of 10^(-0.4 cB / 200), applied in 15-bit fixed point
    // with rounding (a loop the compiler turns into vector code).
    const int32_t gain = static_cast<int32_t>(std::lround(32768.0 * std::pow(10.0, -z.attenuation / 500.0)));
    // The samples come through a small buffer that stays in the cache and go to the wave
    // in one pass, scaled and in host order.
    int16_t* to = buffer.get();
    commit_pages(to, n);
    int16_t* const chunk = read_chunk.data();
    uint64_t from = smpl_pos + 2 * uint64_t{z.start};
    for (uint32_t left = n; left > 0;) {
        const uint32_t count = std::min<uint32_t>(left, static_cast<uint32_t>(read_chunk.size()));
        if (!source.get(from, size_t{count} * 2, chunk)) {
            error = where() + "cannot read the samples of '" + samples[z.sample].name + "'";
            return false;
        }
        if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) {
            for (uint32_t i = 0; i < count; ++i) {
                uint8_t b[2];
                std::memcpy(b, &chunk[i], 2);
                chunk[i] = static_cast<int16_t>(le16(b));
            }
        }
        if (z.attenuation > 0)
            for (uint32_t i = 0; i < count; ++i) to[i] = static_cast<int16_t>((chunk[i] * gain + 16384) >> 15);
        else
            std::memcpy(to, chunk, size_t{count} * 2);
        to += count;
        from += 2 * uint64_t{count};
        left -= count;
    }
    sample_bytes += uint64_t{n} * 2;
    data = buffer.get();
    length = n;
    keep_wave_buffer(std::move(buffer));
    read_samples.emplace(key, std::make_pair(data, length));
    return true;
}

soundfont::soundfont(std::unique_ptr<state> s) : s_(std::move(s)) {}

soundfont::~soundfont() {
    if (s_ && s_->source.fd >= 0) ::close(s_->source.fd);
}

std::unique_ptr<soundfont> soundfont::open(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = path + ": not a regular file";
        return nullptr;
    }
    auto s = std::make_unique<state>();
    s->path = path;
    s->source.fd = fd;
    s->source.size = static_cast<uint64_t>(st.st_size);
    std::unique_ptr<soundfont> bank(new soundfont(std::move(s)));
    if (!bank->s_->parse(error)) return nullptr;
    return bank;
}

std::unique_ptr<soundfont> soundfont::from_bytes(const uint8_t* bytes, size_t size, const std::string& name,
                                                 std::string& error) {
    auto s = std::make_unique<state>();
    s->path = name;
    s->source.bytes.assign(bytes, bytes + size);
    s->source.size = size;
    std::unique_ptr<soundfont> bank(new soundfont(std::move(s)));
    if (!bank->s_->parse(error)) return nullptr;
    return bank;
}

const std::string& soundfont::path() const { return s_->path; }
const std::string& soundfont::bank_name() const { return s_->name; }
int soundfont::preset_count() const { return static_cast<int>(s_->presets.size()) - 1; }

int soundfont::find_preset(int bank, int program) const {
    auto found = s_->preset_index.find({bank, program});
    return found == s_->preset_index.end() ? -1 : found->second;
}

std::string soundfont::preset_name(int preset) const {
    return preset >= 0 && preset < preset_count() ? s_->presets[preset].name : std::string();
}
int soundfont::preset_bank(int preset) const {
    return preset >= 0 && preset < preset_count() ? s_->presets[preset].bank : -1;
}
int soundfont::preset_program(int preset) const {
    return preset >= 0 && preset < preset_count() ? s_->presets[preset].program : -1;
}

void soundfont::forget_samples() { s_->read_samples.clear(); }
uint64_t soundfont::sample_bytes_read() const { return s_->sample_bytes; }
uint64_t soundfont::furthest_read() const { return s_->source.furthest; }
uint64_t soundfont::file_size() const { return s_->source.size; }

namespace {

// For each key the zone that plays it: the first zone covering the key, passing over the
// right sample of a stereo pair when another zone covers the key too (a pair plays its
// left sample; a layer under the first zone is not played). -1 for keys no zone covers.
std::array<int, 128> zone_per_key(const std::vector<zone>& zones) {
    std::array<int, 128> pick;
    pick.fill(-1);
    for (int pass = 0; pass < 2; ++pass) {
        for (int z = 0; z < static_cast<int>(zones.size()); ++z) {
            if (pass == 0 && zones[z].right) continue;
            for (int k = zones[z].key_low; k <= zones[z].key_high; ++k)
                if (pick[k] < 0) pick[k] = z;
        }
    }
    return pick;
}

// Runs of consecutive keys with one zone, fitted into MAX_WAVES waves: when there are more,
// the narrowest runs go (their keys are then played by the run below, or by the lowest run
// for keys below it); when there are fewer, the runs of zones whose scale tuning is not 100
// cents per key are halved while waves remain, each half tuned exactly at its own key.
std::vector<key_run> runs_of(const std::vector<zone>& zones) {
    const std::array<int, 128> pick = zone_per_key(zones);
    std::vector<key_run> runs;
    for (int k = 0; k < 128; ++k) {
        if (pick[k] < 0) continue;
        if (!runs.empty() && runs.back().zone == pick[k] && runs.back().high == k - 1)
            runs.back().high = k;
        else
            runs.push_back({pick[k], k, k});
    }
    while (static_cast<int>(runs.size()) > MAX_WAVES) {
        auto narrowest = std::min_element(runs.begin(), runs.end(), [](const key_run& a, const key_run& b) {
            return a.high - a.low < b.high - b.low;
        });
        runs.erase(narrowest);
    }
    while (static_cast<int>(runs.size()) < MAX_WAVES) {
        // The largest pitch error a run carries: its width times its distance from 100 cents.
        int worst = -1;
        double worst_error = 0.0;
        for (int r = 0; r < static_cast<int>(runs.size()); ++r) {
            const double error = std::abs(zones[runs[r].zone].scale - 100) * double(runs[r].high - runs[r].low);
            if (error > worst_error) {
                worst_error = error;
                worst = r;
            }
        }
        if (worst < 0) break;
        const key_run whole = runs[worst];
        const int middle = whole.low + (whole.high - whole.low + 1) / 2;
        runs[worst].high = middle - 1;
        runs.insert(runs.begin() + worst + 1, key_run{whole.zone, middle, whole.high});
    }
    return runs;
}

// The key of a run at which its wave is tuned exactly: the zone's root key when the run
// holds it, else the run's middle key.
int reference_key(const zone& z, const key_run& run) {
    if (z.root >= run.low && z.root <= run.high) return z.root;
    return run.low + (run.high - run.low) / 2;
}

}  // namespace

bool soundfont::state::layout(int preset, instrument_def& d, std::vector<zone>& wave_zones, std::string& error) {
    if (preset < 0 || preset + 1 >= static_cast<int>(presets.size())) {
        error = where() + "no preset " + std::to_string(preset);
        return false;
    }
    const std::vector<zone>& zones = preset_zones(preset);
    const std::vector<key_run> runs = runs_of(zones);
    if (runs.empty()) {
        error = where() + "preset '" + presets[preset].name + "' has no zone that sounds at velocity " +
                std::to_string(SOUNDFONT_VELOCITY);
        return false;
    }
    d = instrument_def{};
    wave_zones.clear();
    std::snprintf(d.name, sizeof d.name, "%s", presets[preset].name.c_str());
    // Waves by falling root note: the runs go up the keyboard, so take them from the top.
    for (int r = static_cast<int>(runs.size()) - 1; r >= 0; --r) {
        const key_run& run = runs[r];
        const zone& z = zones[run.zone];
        const int w = d.num_samples;
        d.length[w] = z.end - z.start;
        // A wave plays the keys from its root note up to the next wave's, so its root note
        // is its run's low key. The lowest wave also plays every key below it, so its root
        // can be the key of its run nearest the zone's root key: a rate far below the
        // sample's own (a low key far under the root key) would carry the rounding of the
        // rate to whole hertz as a pitch error of cents.
        d.root_note[w] = r == 0 ? std::clamp(z.root, run.low, run.high) : run.low;
        d.wave_rate[w] = tuned_rate(z, samples[z.sample].rate, reference_key(z, run), d.root_note[w]);
        // A wave that does not loop keeps an empty loop and plays through once, also in
        // an instrument whose other waves loop.
        if (z.loops) {
            d.loop_start[w] = z.loop_start;
            d.loop_end[w] = z.loop_end;
            d.looping = 1;
        }
        d.rate = d.wave_rate[w];
        d.num_samples++;
        wave_zones.push_back(z);
    }
    wave_zones_of[preset] = wave_zones;
    return true;
}

bool soundfont::read_instrument(int preset, instrument_def& out, std::string& error) {
    instrument_def d;
    std::vector<zone> zones;
    if (!s_->layout(preset, d, zones, error)) return false;
    for (int w = 0; w < d.num_samples; ++w)
        if (!s_->read_sample(zones[w], d.data[w], d.length[w], error)) return false;
    out = d;
    return true;
}

bool soundfont::read_instrument_layout(int preset, instrument_def& out, std::string& error) {
    instrument_def d;
    std::vector<zone> zones;
    if (!s_->layout(preset, d, zones, error)) return false;
    out = d;
    return true;
}

bool soundfont::read_wave(int preset, int wave, instrument_def& inout, std::string& error) {
    auto known = s_->wave_zones_of.find(preset);
    if (known == s_->wave_zones_of.end()) {
        instrument_def d;
        std::vector<zone> zones;
        if (!s_->layout(preset, d, zones, error)) return false;
        known = s_->wave_zones_of.find(preset);
    }
    const std::vector<zone>& zones = known->second;
    if (wave < 0 || wave >= static_cast<int>(zones.size()) || inout.num_samples != static_cast<int>(zones.size()) ||
        zones[wave].end - zones[wave].start != inout.length[wave]) {
        error = s_->where() + "preset '" + s_->presets[preset].name + "' has no wave " + std::to_string(wave) +
                " of that layout";
        return false;
    }
    return s_->read_sample(zones[wave], inout.data[wave], inout.length[wave], error);
}

bool soundfont::read_drum(int preset, int key, percussion_def& out, std::string& error) {
    if (preset < 0 || preset >= preset_count()) {
        error = s_->where() + "no preset " + std::to_string(preset);
        return false;
    }
    if (key < 0 || key > 127) {
        error = s_->where() + "no key " + std::to_string(key);
        return false;
    }
    const std::vector<zone>& zones = s_->preset_zones(preset);
    const int z = zone_per_key(zones)[key];
    if (z < 0) {
        error = s_->where() + "preset '" + s_->presets[preset].name + "' has no sound for key " + std::to_string(key) +
                " at velocity " + std::to_string(SOUNDFONT_VELOCITY);
        return false;
    }
    percussion_def d{};
    std::snprintf(d.name, sizeof d.name, "%s", s_->instruments[zones[z].instrument].name.c_str());
    if (!s_->read_sample(zones[z], d.data, d.length, error)) return false;
    // A drum plays at one rate whatever its note: the key's pitch goes into the rate.
    d.rate = tuned_rate(zones[z], s_->samples[zones[z].sample].rate, key, key);
    out = d;
    return true;
}

}  // namespace vornu
