/*
 * Adds rig volumes to a rig and works out their parent, position and name. A new volume hangs
 * under the selected one if that belongs to the same rig, and otherwise under the rig itself, at
 * the centre of its model's bounds if these are known. It then becomes the selection, so repeated
 * calls build a chain.
 */
#include "zub/editor/rig_volumes.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zub/gamesys/components/model.hpp"
#include "zub/rigg/operations.hpp"
#include "zub/rigg/runtime.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor {

// Tries the base name, then counts from 2: "Arm", "Arm_2", "Arm_3". Only names within this rig
// count as taken, so another rig may use the same ones.
std::string unique_rig_volume_name(const World& world, Entity rig, std::string_view base) {
  std::vector<std::string> taken;
  for (Entity e : scene::collect_subtree(world, rig))
    if (auto name = world.get<scene::Name>(e)) taken.push_back(name->value);
  auto free = [&](const std::string& name) { return std::find(taken.begin(), taken.end(), name) == taken.end(); };
  std::string name(base);
  for (std::uint64_t n = 2; !free(name); ++n) name = fmt::format("{}_{}", base, n);
  return name;
}

namespace {

// Walks up from e through its parents; the root counts as part of its own subtree.
bool in_subtree(const World& world, Entity root, Entity e) {
  for (std::optional<Entity> at = e; at; at = scene::world_get_parent(world, *at))
    if (*at == root) return true;
  return false;
}

}  // namespace

std::optional<std::array<Vec3, 2>> rig_model_bounds(const World& world, Entity rig) {
  auto model = world.get<gamesys::Model>(rig);
  if (!model) return std::nullopt;
  auto runtime = world.get_resource<rigg::RigRuntime>();
  if (!runtime) return std::nullopt;
  return rigg::rig_mesh_bounds(*runtime, rigg::mesh_key(*model));
}

Entity add_rig_volume(EditorState& state, Entity rig, const gamesys::rig::RigShape& shape, std::string_view base_name) {
  World& world = state.world();
  Entity parent = rig;
  // This small offset applies only under a selected volume. Otherwise bounds from (-1, 0, -1) to
  // (1, 2, 1) give (0, 1, 0), and unknown bounds the rig's origin.
  Vec3 at = {0, 0.15f, 0};
  // A selected volume of another rig would move the new one out of this rig.
  if (state.selected && world.is_alive(*state.selected) && world.has<gamesys::rig::RigVolume>(*state.selected) &&
      in_subtree(world, rig, *state.selected))
    parent = *state.selected;
  else if (auto box = rig_model_bounds(world, rig))
    at = ((*box)[0] + (*box)[1]) * 0.5f;
  else
    at = {0, 0, 0};
  std::string name = unique_rig_volume_name(world, rig, base_name);
  Entity e = rigg::add_rig_volume(world, parent, name, shape, scene::Transform{at, {}, {1, 1, 1}});
  state.selected = e;
  return e;
}

}  // namespace zub::editor
