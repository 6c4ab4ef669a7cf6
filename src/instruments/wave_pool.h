// Ownership of the wave buffers that successful patch reads hand out.
#pragma once
#include <cstdint>
#include <memory>

namespace vornu {

// Takes over a buffer whose pointer a table entry may now hold; it stays allocated until
// release_wave_buffers.
void keep_wave_buffer(std::unique_ptr<int16_t[]> buffer);
void release_wave_buffers();

}  // namespace vornu
