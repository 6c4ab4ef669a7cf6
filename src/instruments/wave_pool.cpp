// The wave buffers: bump-allocated from one reserved stretch of address space, the heap
// past it.
#include "instruments/wave_pool.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <new>
#include <vector>

namespace vornu {

namespace {

// Address space only: pages are committed when a patch's samples are read into them, and
// go back to the system when the buffers are released.
constexpr size_t ARENA_BYTES = size_t{1} << 30;
constexpr size_t ALIGN = 64;
// Under the address sanitizer the room between buffers and past the last one is poisoned,
// so that reads and writes past a wave are caught as on the heap.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t GAP = ALIGN;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t GAP = ALIGN;
#else
constexpr size_t GAP = 0;
#endif
#else
constexpr size_t GAP = 0;
#endif

struct wave_arena {
    char* start = nullptr;
    size_t top = 0;     // bytes taken
    bool tried = false;

    bool holds(const int16_t* p) const {
        const auto at = reinterpret_cast<uintptr_t>(p), from = reinterpret_cast<uintptr_t>(start);
        return start && at >= from && at < from + ARENA_BYTES;
    }
    static size_t rounded(size_t count) { return ((count * sizeof(int16_t) + ALIGN - 1) & ~(ALIGN - 1)) + GAP; }

    int16_t* take(size_t count) {
        if (!tried) {
            tried = true;
            void* p = mmap(nullptr, ARENA_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                           -1, 0);
            if (p != MAP_FAILED) {
                start = static_cast<char*>(p);
                ASAN_POISON_MEMORY_REGION(start, ARENA_BYTES);
            }
        }
        if (!start || count > ARENA_BYTES / sizeof(int16_t) || rounded(count) > ARENA_BYTES - top) return nullptr;
        int16_t* p = reinterpret_cast<int16_t*>(start + top);
        top += rounded(count);
        ASAN_UNPOISON_MEMORY_REGION(p, count * sizeof(int16_t));
        return p;
    }
    void give_back(int16_t* p, size_t count) {
        ASAN_POISON_MEMORY_REGION(p, count * sizeof(int16_t));
        if (reinterpret_cast<char*>(p) + rounded(count) == start + top) top -= rounded(count);
    }
    void reset() {
        if (start && top > 0) {
            ASAN_POISON_MEMORY_REGION(start, top);
            (void)madvise(start, top, MADV_DONTNEED);
        }
        top = 0;
    }
};

wave_arena arena;
std::vector<wave_buffer> wave_pool;

}  // namespace

void wave_buffer_free::operator()(int16_t* buffer) const {
    if (arena.holds(buffer))
        arena.give_back(buffer, count);
    else
        delete[] buffer;
}

wave_buffer new_wave_buffer(size_t count) {
    if (int16_t* p = arena.take(count)) return wave_buffer(p, wave_buffer_free{count});
    return wave_buffer(new (std::nothrow) int16_t[count], wave_buffer_free{count});
}

void keep_wave_buffer(wave_buffer buffer) { wave_pool.push_back(std::move(buffer)); }

void release_wave_buffers() {
    wave_pool.clear();
    arena.reset();
}

}  // namespace vornu
