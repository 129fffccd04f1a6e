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

// Drops parts without indices, completes normals and texture coordinates, and
// fails with "{path}: the model has no triangles" when nothing is left.
Result<std::vector<ModelPart>> complete_parts(std::vector<ModelPart> parts, std::string_view path);

}  // namespace zub::resource::detail
