#pragma once
// The two readers behind parse_model and the completion both share.

#include <span>
#include <string_view>
#include <vector>

#include "zub/resource/model_loading.hpp"

namespace zub::resource::detail {

Result<std::vector<ModelPart>> parse_gltf(std::string_view path, std::span<const std::uint8_t> bytes,
                                          const FileReader& read);
Result<std::vector<ModelPart>> parse_obj_file(std::string_view path, std::span<const std::uint8_t> bytes,
                                              const FileReader& read);

// Drops triangles naming a missing position, then completes normals (smooth_normals)
// and texture coordinates ((0, 0)). False when no index is left.
bool complete_geometry(PartGeometry& geometry);

// Drops parts without indices; fails with "{path}: the model has no triangles" when
// nothing is left, and with "{path}: the model places {} vertices, more than the limit
// of {}" when the parts together pass max_model_vertices.
Result<std::vector<ModelPart>> complete_parts(std::vector<ModelPart> parts, std::string_view path);

}  // namespace zub::resource::detail
