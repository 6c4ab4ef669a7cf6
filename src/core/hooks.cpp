// Defaults of the engine's hooks: nothing happens, and a message goes to standard output.
#include "core/hooks.h"

#include <cstdio>

namespace vornu::hook_defaults {

void no_channel(int) {}
void nothing() {}
void no_text(const char*) {}
void no_fatal(const char*, const char*, const char*) {}
void no_key(int, int) {}
void no_index(int) {}

void print_line(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace vornu::hook_defaults
