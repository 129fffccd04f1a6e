#pragma once
// The reader of plain Wavefront OBJ files: positions, texture coordinates,
// normals and polygon faces; everything else is skipped.

#include <cstdint>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/render/shapes.hpp"

namespace zub::render {

// A plain triangle list: vertex i belongs to index i, nothing is shared.
struct ObjMesh {
  std::vector<ModelVertex> vertices;
  std::vector<std::uint32_t> indices;
};

// Errors of a line come with the context "OBJ line N".
Result<ObjMesh> parse_obj(std::string_view text);

}  // namespace zub::render
