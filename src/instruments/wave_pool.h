// Ownership of the wave buffers that successful patch reads hand out.
//
// The buffers come from one large stretch of reserved address space (up to 1 GB, less
// under an address-space limit) that is opened for use a few megabytes at a time as
// buffers are taken, so the process is charged only for the waves it holds: the waves of
// a patch set then lie within a few hundred megabytes of each other, so the mixer can read
// several voices' samples with one vector gather from a common base. A buffer that does
// not fit there, or that the system will not commit memory for there, comes from the
// heap; the mixer checks the distances before it gathers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vornu {

struct wave_arena;

struct wave_buffer_free {
    size_t count = 0;
    wave_arena* arena = nullptr;   // the arena it came from, or null for the heap
    void operator()(int16_t* buffer) const;
};
// A buffer dropped before it is kept gives its room back when it is the last one taken
// (a refused patch read drops its buffers in the reverse order of taking them).
typedef std::unique_ptr<int16_t[], wave_buffer_free> wave_buffer;

// One engine's stretch of reserved address space for its waves. The arena is reserved
// without access, so it costs address space only; it is opened for reading and writing a
// chunk at a time as buffers are taken, so that the memory the system commits to the
// process follows the waves read, and it is closed again (pages and commitment given back)
// when the buffers are released. At most 1 GB: every wave in it lies within 32-bit sample
// offsets of every other.
struct wave_arena {
    char* start = nullptr;
    size_t size = 0;     // bytes reserved
    size_t opened = 0;   // bytes from start open for reading and writing, whole chunks
    size_t top = 0;      // bytes taken
    bool tried = false;

    wave_arena() = default;
    wave_arena(const wave_arena&) = delete;
    wave_arena& operator=(const wave_arena&) = delete;
    ~wave_arena();

    bool holds(const int16_t* p) const;
    int16_t* take(size_t count);
    void give_back(int16_t* p, size_t count);
    void reset();

private:
    void reserve();
    bool open_to(size_t end);
};

// A buffer of count samples, or null when there is no memory for it.
wave_buffer new_wave_buffer(size_t count);

// Takes over a buffer whose pointer a table entry may now hold; it stays allocated until
// release_wave_buffers.
void keep_wave_buffer(wave_buffer buffer);
void release_wave_buffers();

}  // namespace vornu
