#pragma once
// The reader of plain Wavefront OBJ files: positions, texture coordinates,
// normals and polygon faces; everything else is skipped.

#include <cstdint>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/render/shapes.hpp"
#include "zub/resource/model_loading.hpp"

namespace zub::render {

// A plain triangle list: vertex i belongs to index i, nothing is shared.
struct ObjMesh {
  std::vector<ModelVertex> vertices;
  std::vector<std::uint32_t> indices;
};

// Errors of a line come with the context "OBJ line N". A mesh that would place more
// than `max_vertices` vertices (every corner is one) is refused, as the model loader
// refuses one: a small file of long faces would otherwise fill memory.
Result<ObjMesh> parse_obj(std::string_view text, std::uint64_t max_vertices = resource::max_model_vertices);

}  // namespace zub::render
