#pragma once
// Meshes deformed on the processor (rigged models, voxel chunks), drawn in place
// of an entity's model mesh.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/entity.hpp"
#include "zub/render/model/loaded_model.hpp"

namespace zub::render::draw {

struct DeformedMesh {
  std::vector<ModelVertex> vertices;  // plain triangle list, model space
  std::vector<FramePart> parts;       // ranges of the index list 0, 1, 2, ...
  std::optional<std::vector<Vec3>> colors;  // one per vertex: drawn whole, vertex-coloured
  std::uint64_t revision = 0;  // changed by the writer on every rewrite
};

struct Deformed {
  static constexpr std::string_view type_name = "zub_render::draw::Deformed";
  std::map<ecs::Entity, DeformedMesh> meshes;
};

}  // namespace zub::render::draw
