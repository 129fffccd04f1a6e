#pragma once
// The screenshot's PNG: the very bytes stb_image_write makes, with each row's filter
// chosen on several threads (the rows are independent; only the compression that
// follows runs in one piece).

#include <cstdint>
#include <string>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::player {

// `comp` channels of 8 bits a pixel, rows of width * comp bytes, top row first. Empty
// when memory runs out.
std::vector<std::uint8_t> encode_png(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, int comp);

// encode_png written to `path`; only a file that does not open fails, as with stb.
Result<void> write_png(const std::string& path, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                       int comp);

}  // namespace zub::player
