// The patch set installed with the program for the system's freepats, and where to find
// it: next to the executable's install prefix, or in the source tree of a build.
#include <unistd.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "instruments/instruments.h"
#include "instruments/soundfont.h"

namespace vornu {
namespace {

constexpr const char* DEFAULT_PATCH_SET = "freepats-default.ini";

bool is_file(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The directory of the running executable, from /proc; empty when it cannot be read.
std::string executable_directory() {
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    std::string path(buf.data(), static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string DefaultPatchSetPath() {
    std::vector<std::string> candidates;
    // bin/vornu -> share/vornu: holds for any prefix, and for a package unpacked elsewhere.
    std::string exe_dir = executable_directory();
    if (!exe_dir.empty()) candidates.push_back(exe_dir + "/../share/vornu/" + DEFAULT_PATCH_SET);
#ifdef VORNU_INSTALL_DATA_DIR
    candidates.push_back(std::string(VORNU_INSTALL_DATA_DIR) + "/" + DEFAULT_PATCH_SET);
#endif
#ifdef VORNU_SOURCE_DATA_DIR
    candidates.push_back(std::string(VORNU_SOURCE_DATA_DIR) + "/" + DEFAULT_PATCH_SET);
#endif
    for (const std::string& c : candidates)
        if (is_file(c)) return c;
    return {};
}

int LoadDefaultPatchSetIfNone() {
    // A patch set that names a SoundFont bank leaves slots to the patches where the bank
    // lacks a preset (or cannot be read): the default set stands behind those too.
    if ((cur_bank().patch_sets_read > 0 && NamedSoundFontPath().empty()) || DefaultPatchSetRead()) return 0;
    std::string path = DefaultPatchSetPath();
    if (path.empty()) return 0;
    return ReadDefaultPatchSet(path.c_str());
}

}  // namespace vornu
