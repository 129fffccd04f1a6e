#pragma once
// The built-in scene shader text and its specialisation for one device.

#include <cstdint>
#include <string>
#include <string_view>

namespace zub::render {

// The text as stored, markers in place (both marked functions return 1).
std::string_view builtin_shader_source();

// The text with every marker replaced for a renderer of `sample_count` samples,
// with or without ray queries.
std::string specialise_builtin_shader(uint32_t sample_count, bool ray_query);

}  // namespace zub::render
