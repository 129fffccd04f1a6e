#pragma once
// Bounded whole-file reads for files a user or a game controls (see
// zub/platform/file_read.hpp), and the limit of a file read through Resources.

#include <cstdint>

#include "zub/platform/file_read.hpp"

namespace zub::resource {

// Any one project file read through Resources: models, textures, shaders, diagrams,
// sounds, scenes, the project configuration.
inline constexpr std::uint64_t max_resource_file_bytes = std::uint64_t{1} << 30;

using platform::FileReadRules;
using platform::FileReadStep;
using platform::FileStart;
using platform::open_regular_file;
using platform::PagedText;
using platform::read_regular_file;
using platform::read_regular_file_bytes;
using platform::read_regular_file_pieces;
using platform::read_regular_file_start;
using platform::read_regular_text_file;
using platform::read_regular_text_paged;
using platform::RegularFile;

}  // namespace zub::resource
