#pragma once
// The deform_rigs system: rest capture, the length constraint, cached rest meshes and
// weights, and the deformed meshes it publishes in the renderer's Deformed resource.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/rig.hpp"
#include "zub/resource/resources.hpp"
#include "zub/rigg/runtime.hpp"
#include "zub/rigg/skin.hpp"

namespace zub::rigg {

void deform_rigs(ecs::World& world);

struct RigItem {
  ecs::Entity owner;
  gamesys::rig::Rig rig;
  gamesys::Model model;
  bool enabled = false;  // Rig enabled, active in the hierarchy, "Rig" not disabled
};

// Every Rig owner that also holds a Model, in Rig storage order.
std::vector<RigItem> collect_rig_items(const ecs::World& world);

// Holds each volume at its rest distance from its parent volume; true when some
// Transform changed.
bool constrain_volume_lengths(ecs::World& world, ecs::Entity owner, std::span<const ecs::Entity> volumes);

// One colour per vertex: the selected volume's influence, or all volumes' palette blend.
std::vector<Vec3> weight_colors(std::span<const VertexWeights> weights, std::optional<std::size_t> selected);

// The model's rest mesh: its model file flattened from the rest frame, or its built-in
// shape. Without resources a model file gives a mesh without vertices; a file that
// fails to load is logged ("rig: " and the error chain) and gives none either.
RigMesh make_rig_mesh(const gamesys::Model& model, const resource::Resources* resources);

// The shape's text form: "Sphere { radius: 0.5 }", "Box { size: Vec3(1.0, 2.0, 3.0) }".
std::string rig_shape_text(const gamesys::rig::RigShape& shape);

}  // namespace zub::rigg
