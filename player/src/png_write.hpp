#pragma once
// The screenshot's PNG, made on several threads: the rows are filtered in bands and
// the filtered bytes are compressed in fixed pieces side by side, each piece primed
// with the bytes before it, so the file is the same whatever the number of cores.

#include <cstdint>
#include <string>
#include <vector>

namespace zub::player {

// 8-bit RGBA, rows of width * 4 bytes, top row first. Empty when memory runs out.
// `threads` is at most how many work on it (0: one per core, up to sixteen).
std::vector<std::uint8_t> encode_png(const std::uint8_t* rgba, std::uint32_t width, std::uint32_t height,
                                     unsigned threads = 0);

}  // namespace zub::player
