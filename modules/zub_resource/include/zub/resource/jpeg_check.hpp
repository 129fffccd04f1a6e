#pragma once
// stb_image 2.27 (Debian 12's) builds a JPEG Huffman table from the 16 code counts of a
// DHT segment without checking that they add up to at most 256, and then writes past the
// table into the decoder's other state (a crash, or worse, from a 100-byte file). Every
// caller of stb_image on outside bytes asks this first.

#include <cstdint>
#include <span>

#include "zub/core/error.hpp"

namespace zub::resource {

// Fails when stb_image would read a Huffman table of more than 256 codes from the bytes.
// The walk follows stb_image's own: data not starting as a JPEG passes, and the walk goes
// on wherever stb_image would stop with an error, so it never misses a table it reads.
Result<void> check_jpeg_huffman_tables(std::span<const std::uint8_t> bytes);

}  // namespace zub::resource
