// The test SoundFont writer: lays out the RIFF form, the sample data and the nine preset
// data tables in memory.
#include "support/sf2_writer.h"

#include <cmath>
#include <cstring>

#include "support/midi_writer.h"   // write_file(path, bytes)

namespace vornu::test {
namespace {

// Each sample's data is followed by 46 zero points. Sample starts in shdr include these gaps.
constexpr size_t SAMPLE_GAP = 46;   // zero points after each sample

void add16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void add32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// A fixed field of 20 bytes by default: longer names are cut and shorter ones are zero-padded. A
// name that fills the field has no NUL.
void add_name(std::vector<uint8_t>& out, const std::string& name, size_t field = 20) {
    for (size_t i = 0; i < field; ++i) out.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}
// The size field holds the body's size. An odd-sized body gets one zero pad byte that the size
// does not count.
std::vector<uint8_t> riff_chunk(const std::string& id, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(id.begin(), id.end());
    add32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() & 1) out.push_back(0);
    return out;
}
// A LIST chunk whose body is the 4-character type followed by each chunk in order.
std::vector<uint8_t> list(const std::string& type, const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> body(type.begin(), type.end());
    for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
    return riff_chunk("LIST", body);
}

// The bag and generator tables of one level (presets or instruments).
struct level {
    // Each bag is two 16-bit fields, a generator index and a modulator index (always 0 here). Each
    // generator is an operator and an amount, both 16 bits.
    std::vector<uint8_t> bags, mods, gens;
    uint16_t bag_count = 0, gen_count = 0;
    // Returns the index of this call's first bag, for the header that owns the zones. Each zone's
    // bag points at the generator count before its generators. A target of 0 or more adds the link
    // generator last. For two zones of two generators with targets, the bags are (0,0) and (3,0),
    // and gen_count ends at 6.
    uint16_t add_zones(const std::vector<sf2_zone>& zones, uint16_t link) {
        const uint16_t first = bag_count;
        for (const sf2_zone& z : zones) {
            add16(bags, gen_count);
            add16(bags, 0);
            ++bag_count;
            for (const sf2_gen& g : z.gens) {
                add16(gens, g.oper);
                add16(gens, g.amount);
                ++gen_count;
            }
            if (z.target >= 0) {
                add16(gens, link);
                add16(gens, static_cast<uint16_t>(z.target));
                ++gen_count;
            }
        }
        return first;
    }
    // Must come after the last add_zones. It adds the terminal bag pointing past the last
    // generator, one all-zero generator and ten zero bytes for the modulator table.
    void close() {
        add16(bags, gen_count);
        add16(bags, 0);
        add32(gens, 0);
        mods.assign(10, 0);
    }
};

}  // namespace

sf2_sample sf2_sample::sine(const std::string& name, double frequency, uint32_t n, uint32_t rate, uint8_t pitch,
                            bool loop) {
    sf2_sample s;
    s.name = name;
    s.rate = rate;
    s.original_pitch = pitch;
    s.data.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        s.data[i] = static_cast<int16_t>(std::lround(16000.0 * std::sin(2.0 * M_PI * frequency * i / rate)));
    // If no whole count of periods lands on a whole point, loop_start stays at n / 2.
    if (loop) {
        // Whole periods only, so that the loop joins without a step: the largest count of
        // periods that fits in the second half of the sample and lands on a whole point.
        const double period = rate / frequency;
        s.loop_end = n - 8;
        s.loop_start = n / 2;
        // For rate 44100 and frequency 441 the period is 100 points. With n = 1000, loop_end is
        // 992, and (992 - 500) / 100 gives 4 periods, a length of 400, so loop_start is 592.
        for (int periods = static_cast<int>((s.loop_end - n / 2) / period); periods > 0; --periods) {
            const double length = periods * period;
            if (std::fabs(length - std::round(length)) < 1e-6) {
                s.loop_start = s.loop_end - static_cast<uint32_t>(std::lround(length));
                break;
            }
        }
    }
    return s;
}

sf2_sample sf2_sample::constant(const std::string& name, int16_t value, uint32_t n) {
    sf2_sample s;
    s.name = name;
    s.data.assign(n, value);
    return s;
}

// Stores the value as a 16-bit two's-complement pattern, so -1 becomes 0xFFFF.
sf2_gen gen(uint16_t oper, int value) { return {oper, static_cast<uint16_t>(static_cast<int16_t>(value))}; }
// Low key in the low byte and high key in the high byte: 36..72 gives 0x4824.
sf2_gen key_range(int low, int high) { return {43, static_cast<uint16_t>(low | (high << 8))}; }
sf2_gen vel_range(int low, int high) { return {44, static_cast<uint16_t>(low | (high << 8))}; }

// Lays out the sfbk form: INFO (ifil version 2.1, isng, NUL-terminated INAM), then sdta holding
// smpl, then pdta holding its nine chunks in the order below, all inside one RIFF chunk.
std::vector<uint8_t> build_sf2(const sf2_file& f) {
    std::vector<uint8_t> ifil;
    add16(ifil, 2);
    add16(ifil, 1);
    const std::string engine = "EMU8000";
    std::vector<uint8_t> isng(engine.begin(), engine.end());
    isng.push_back(0);
    std::vector<uint8_t> inam(f.bank_name.begin(), f.bank_name.end());
    inam.push_back(0);
    const auto info = list("INFO", {riff_chunk("ifil", ifil), riff_chunk("isng", isng), riff_chunk("INAM", inam)});

    std::vector<uint8_t> smpl, shdr;
    for (const sf2_sample& s : f.samples) {
        // start counts 16-bit points, hence bytes / 2. The end and loop points of shdr are
        // absolute and are found by adding start to the sample's own offsets.
        const uint32_t start = static_cast<uint32_t>(smpl.size() / 2);
        for (int16_t v : s.data) add16(smpl, static_cast<uint16_t>(v));
        for (size_t i = 0; i < SAMPLE_GAP; ++i) add16(smpl, 0);
        add_name(shdr, s.name);
        add32(shdr, start);
        add32(shdr, start + static_cast<uint32_t>(s.data.size()));
        add32(shdr, start + s.loop_start);
        add32(shdr, start + s.loop_end);
        add32(shdr, s.rate);
        shdr.push_back(s.original_pitch);
        shdr.push_back(static_cast<uint8_t>(s.correction));
        add16(shdr, s.link);
        add16(shdr, s.type);
    }
    // The terminal EOS record: a 20-byte name plus 26 zero bytes, the same length as each sample
    // record.
    add_name(shdr, "EOS");
    shdr.resize(shdr.size() + 26, 0);
    const auto sdta = list("sdta", {riff_chunk("smpl", smpl)});

    level inst_level, preset_level;
    std::vector<uint8_t> inst, phdr;
    for (const sf2_instrument& i : f.instruments) {
        add_name(inst, i.name);
        // Instrument links use generator 53 and preset links use 41. Each instrument record is its
        // name followed by the index of its first bag.
        add16(inst, inst_level.add_zones(i.zones, 53));
    }
    add_name(inst, "EOI");
    // The EOI record's bag index is the total bag count, which marks where the last instrument's
    // zones end.
    add16(inst, inst_level.bag_count);
    inst_level.close();
    for (const sf2_preset& p : f.presets) {
        add_name(phdr, p.name);
        add16(phdr, p.program);
        add16(phdr, p.bank);
        // Each preset record is its name, program, bank, first bag index and three zero 32-bit
        // fields.
        add16(phdr, preset_level.add_zones(p.zones, 41));
        add32(phdr, 0);
        add32(phdr, 0);
        add32(phdr, 0);
    }
    // The terminal EOP record has program 0, bank 0, the total preset bag count and 12 zero bytes,
    // the same length as each preset record.
    add_name(phdr, "EOP");
    add16(phdr, 0);
    add16(phdr, 0);
    add16(phdr, preset_level.bag_count);
    phdr.resize(phdr.size() + 12, 0);
    preset_level.close();

    const auto pdta = list("pdta", {riff_chunk("phdr", phdr), riff_chunk("pbag", preset_level.bags),
                                    riff_chunk("pmod", preset_level.mods), riff_chunk("pgen", preset_level.gens),
                                    riff_chunk("inst", inst), riff_chunk("ibag", inst_level.bags),
                                    riff_chunk("imod", inst_level.mods), riff_chunk("igen", inst_level.gens),
                                    riff_chunk("shdr", shdr)});
    std::vector<uint8_t> body{'s', 'f', 'b', 'k'};
    body.insert(body.end(), info.begin(), info.end());
    body.insert(body.end(), sdta.begin(), sdta.end());
    body.insert(body.end(), pdta.begin(), pdta.end());
    return riff_chunk("RIFF", body);
}

bool write_sf2(const std::string& path, const sf2_file& f) { return write_file(path, build_sf2(f)); }

// Returns the offset of the first chunk header whose 4-byte id matches, searching depth-first from
// just after the 12-byte RIFF header. It goes into a LIST's body, after its 4-byte type, only when
// the body fits inside the range being searched. It returns npos when no chunk matches or the
// input is shorter than 12 bytes. id must have at least four characters.
size_t sf2_chunk_offset(const std::vector<uint8_t>& bytes, const std::string& id) {
    auto size_at = [&](size_t at) {
        return static_cast<size_t>(bytes[at + 4] | (bytes[at + 5] << 8) | (bytes[at + 6] << 16) |
                                   (static_cast<uint32_t>(bytes[at + 7]) << 24));
    };
    auto walk = [&](auto&& self, size_t from, size_t to) -> size_t {
        for (size_t at = from; at + 8 <= to;) {
            if (std::memcmp(bytes.data() + at, id.data(), 4) == 0) return at;
            const size_t size = size_at(at);
            if (std::memcmp(bytes.data() + at, "LIST", 4) == 0 && at + 8 + size <= to) {
                const size_t found = self(self, at + 12, at + 8 + size);
                if (found != std::string::npos) return found;
            }
            // Moves past the header, the body and the pad byte that follows an odd size.
            at += 8 + size + (size & 1);
        }
        return std::string::npos;
    };
    if (bytes.size() < 12) return std::string::npos;
    return walk(walk, 12, bytes.size());
}

// Overwrites two bytes in place, low byte first. at + 1 must lie inside bytes.
void put_le16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put_le32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace vornu::test
