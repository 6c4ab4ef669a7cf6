// libFuzzer harness for the patch-set (.ini) reader: any bytes are read as a patch set
// (from memory); every name slot must stay a terminated string that builds a path, and
// the loaded flags must stay 0 or 1.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "instruments/instruments.h"
#include "player/engine.h"

using namespace vornu;

namespace {
char default_names[256][PATCH_NAME_SIZE];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every input starts from a fresh engine: the built-in names.
    scoped_engine fresh;
    std::memcpy(default_names, cur_bank().gus_stuff, sizeof cur_bank().gus_stuff);
    for (int& flag : cur_bank().loaded_instruments) flag = 1;
    for (int& flag : cur_bank().loaded_percussion) flag = 1;
    FILE* f = size ? fmemopen(const_cast<uint8_t*>(data), size, "r") : std::fopen("/dev/null", "r");
    if (!f) return 0;
    ReadIniFile(f);
    std::fclose(f);

    for (int slot = 0; slot < 256; ++slot) {
        if (!std::memchr(cur_bank().gus_stuff[slot], '\0', PATCH_NAME_SIZE)) __builtin_trap();
        if (std::strcmp(cur_bank().gus_stuff[slot], default_names[slot]) == 0) continue;
        const std::string patch = SlotPatchPath(slot);
        if (patch.size() < std::strlen(cur_bank().gus_stuff[slot])) __builtin_trap();
    }
    for (int flag : cur_bank().loaded_instruments)
        if (flag != 0 && flag != 1) __builtin_trap();
    for (int flag : cur_bank().loaded_percussion)
        if (flag != 0 && flag != 1) __builtin_trap();
    return 0;
}
