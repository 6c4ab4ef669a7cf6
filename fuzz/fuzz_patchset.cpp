// libFuzzer harness for the patch-set (.ini) reader: any bytes are written to a file and
// read as a patch set; every name slot must stay a terminated string that builds a path,
// and the loaded flags must stay 0 or 1.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "instruments/instruments.h"

using namespace vornu;

namespace {

std::string input_path() {
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/vornu-fuzz-ini-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        path = name;
        std::atexit([] { std::remove(path.c_str()); });
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = input_path();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    reset_instruments();
    for (int& flag : loaded_instruments) flag = 1;
    for (int& flag : loaded_percussion) flag = 1;
    LoadIniFile(path.c_str());

    for (int slot = 0; slot < 256; ++slot) {
        if (!std::memchr(gus_stuff[slot], '\0', PATCH_NAME_SIZE)) __builtin_trap();
        const std::string patch = SlotPatchPath(slot);
        if (patch.size() < std::strlen(gus_stuff[slot])) __builtin_trap();
    }
    for (int flag : loaded_instruments)
        if (flag != 0 && flag != 1) __builtin_trap();
    for (int flag : loaded_percussion)
        if (flag != 0 && flag != 1) __builtin_trap();
    return 0;
}
