#pragma once
// The rig operations of the editor's Rig mode and timeline. Plain functions on the
// store; each finds the owner's volumes itself (rig_volume_entities).

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/components/rig.hpp"
#include "zub/rigg/runtime.hpp"
#include "zub/scene/components.hpp"

namespace zub::rigg {

// Every volume records its present placement in the owner frame as its rest.
void bind_rig_rest(ecs::World& world, ecs::Entity owner);
// Every volume with a rest goes back to it, parents first.
void reset_rig_pose(ecs::World& world, ecs::Entity owner);
// Moves the volume to a world-space target; ancestor volumes follow, keeping their
// rest distances. Rotations stay.
void drag_rig_volume(ecs::World& world, ecs::Entity owner, ecs::Entity volume, Vec3 target);
// Places the L_/R_ partner as the volume's mirror image in the owner's x = 0 plane
// and copies shape, influence and falloff; none when there is no partner.
std::optional<ecs::Entity> mirror_rig_volume(ecs::World& world, ecs::Entity owner, ecs::Entity volume);
ecs::Entity add_rig_volume(ecs::World& world, ecs::Entity parent, std::string_view name,
                           const gamesys::rig::RigShape& shape, const scene::Transform& transform);
void save_rig_pose(ecs::World& world, ecs::Entity owner, std::string_view pose);
bool apply_rig_pose(ecs::World& world, ecs::Entity owner, std::string_view pose);
// Keys every volume's local Transform into the named clip at time t.
void key_rig_volumes(ecs::World& world, ecs::Entity owner, std::string_view clip, float t);
// The cached rest mesh's box, or none while it is not loaded or has no vertices.
std::optional<std::array<Vec3, 2>> rig_mesh_bounds(const RigRuntime& runtime, std::string_view key);

using VolumeTransform = std::pair<std::string, scene::Transform>;
std::optional<VolumeTransform> volume_transform_entry(const ecs::World& world, ecs::Entity entity);
std::vector<VolumeTransform> collect_volume_transforms(const ecs::World& world, std::span<const ecs::Entity> entities);
std::optional<gamesys::rig::PoseEntry> volume_pose_entry(const ecs::World& world, ecs::Entity entity);
std::vector<gamesys::rig::PoseEntry> collect_volume_poses(const ecs::World& world,
                                                          std::span<const ecs::Entity> entities);
void remove_rig_pose(gamesys::rig::Rig& rig, std::string_view pose);

}  // namespace zub::rigg
