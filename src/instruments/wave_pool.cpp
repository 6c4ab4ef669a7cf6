// The wave buffers: bump-allocated from one reserved stretch of address space, the heap
// past it or without it.
#include "instruments/wave_pool.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "instruments/instruments.h"

namespace vornu {

namespace {

constexpr size_t ARENA_MAX_BYTES = size_t{1} << 30;
constexpr size_t CHUNK_BYTES = size_t{4} << 20;
// Smaller than this, an arena is not worth its address space: the heap takes every wave.
constexpr size_t ARENA_MIN_BYTES = 4 * CHUNK_BYTES;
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

// Address space the process may still map: what its limit (ulimit -v) leaves, or
// SIZE_MAX without a limit.
size_t address_space_left() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    size_t used = 0;   // the first field of statm: the pages mapped now
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        unsigned long pages = 0;
        if (std::fscanf(f, "%lu", &pages) == 1) used = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
        std::fclose(f);
    }
    return limit.rlim_cur > used ? static_cast<size_t>(limit.rlim_cur) - used : 0;
}

// A fresh range without access and without commitment, at `at` (MAP_FIXED) or anywhere.
void* map_closed(void* at, size_t bytes) {
    return mmap(at, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | (at ? MAP_FIXED : 0), -1, 0);
}

size_t rounded(size_t count) { return ((count * sizeof(int16_t) + ALIGN - 1) & ~(ALIGN - 1)) + GAP; }

}  // namespace

bool wave_arena::holds(const int16_t* p) const {
    const auto at = reinterpret_cast<uintptr_t>(p), from = reinterpret_cast<uintptr_t>(start);
    return start && at >= from && at < from + size;
}

// Under an address-space limit the arena takes at most a quarter of what is left, and
// the rest stays for the heap (the song's events, and the waves the arena cannot
// hold); a reservation refused is tried at half the size, down to the least worth it.
void wave_arena::reserve() {
    size_t want = std::min(ARENA_MAX_BYTES, address_space_left() / 4) & ~(CHUNK_BYTES - 1);
    for (; want >= ARENA_MIN_BYTES; want /= 2) {
        void* p = map_closed(nullptr, want);
        if (p == MAP_FAILED) continue;
        start = static_cast<char*>(p);
        size = want;
        ASAN_POISON_MEMORY_REGION(start, size);
        return;
    }
}

// Opens the chunks up to `end` bytes from start; false when the system refuses.
bool wave_arena::open_to(size_t end) {
    if (end <= opened) return true;
    const size_t to = std::min(size, (end + CHUNK_BYTES - 1) & ~(CHUNK_BYTES - 1));
    if (mprotect(start + opened, to - opened, PROT_READ | PROT_WRITE) != 0) return false;
    opened = to;
    return true;
}

int16_t* wave_arena::take(size_t count) {
    if (!tried) {
        tried = true;
        reserve();
    }
    if (!start || count > size / sizeof(int16_t) || rounded(count) > size - top) return nullptr;
    if (!open_to(top + rounded(count))) return nullptr;
    int16_t* p = reinterpret_cast<int16_t*>(start + top);
    top += rounded(count);
    ASAN_UNPOISON_MEMORY_REGION(p, count * sizeof(int16_t));
    return p;
}

void wave_arena::give_back(int16_t* p, size_t count) {
    ASAN_POISON_MEMORY_REGION(p, count * sizeof(int16_t));
    if (reinterpret_cast<char*>(p) + rounded(count) == start + top) top -= rounded(count);
}

void wave_arena::reset() {
    if (start && top > 0) ASAN_POISON_MEMORY_REGION(start, top);
    top = 0;
    if (!start || opened == 0) return;
    // Mapped afresh without access: the pages and their commitment go back. Should
    // that fail, the pages still go, and the chunks stay open.
    if (map_closed(start, opened) != MAP_FAILED)
        opened = 0;
    else
        (void)madvise(start, opened, MADV_DONTNEED);
}

wave_arena::~wave_arena() {
    if (start) {
        ASAN_UNPOISON_MEMORY_REGION(start, size);
        munmap(start, size);
    }
}

void wave_buffer_free::operator()(int16_t* buffer) const {
    if (arena && arena->holds(buffer))
        arena->give_back(buffer, count);
    else
        delete[] buffer;
}

wave_buffer new_wave_buffer(size_t count) {
    wave_arena& arena = cur_bank().arena;
    if (int16_t* p = arena.take(count)) return wave_buffer(p, wave_buffer_free{count, &arena});
    return wave_buffer(new (std::nothrow) int16_t[count], wave_buffer_free{count, nullptr});
}

void keep_wave_buffer(wave_buffer buffer) { cur_bank().wave_pool.push_back(std::move(buffer)); }

void release_wave_buffers() {
    cur_bank().wave_pool.clear();
    cur_bank().arena.reset();
}

}  // namespace vornu
