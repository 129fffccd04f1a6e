#pragma once
// The stored post shader: one GLSL text with the vertex entry "vs_post" and the
// fragment entries of every post pass.

#include <cstdint>
#include <string>
#include <string_view>

namespace zub::post {

std::string_view post_shader_source();

// The text for a scene rendered with `sample_count` samples: below 2, the
// multisampled depth type gives way to the single-sampled one.
std::string post_shader_for(uint32_t sample_count);

}  // namespace zub::post
