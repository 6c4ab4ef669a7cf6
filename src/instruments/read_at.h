// Reading a stretch of an open file at an offset, whole or not at all.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace vornu {

// Reads n bytes at pos into out, retrying short reads and interrupted calls; false when the
// file ends first or a read fails.
inline bool read_exactly_at(int fd, void* out, size_t n, uint64_t pos) {
    uint8_t* to = static_cast<uint8_t*>(out);
    while (n > 0) {
        const ssize_t got = ::pread(fd, to, n, static_cast<off_t>(pos));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        to += got;
        pos += static_cast<uint64_t>(got);
        n -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace vornu
