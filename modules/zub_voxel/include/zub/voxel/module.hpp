#pragma once
// The module "voxel": an entity whose ExtraData holds "voxel_world" turns the
// scene into a voxel sandbox that is built, driven, rebuilt when its settings
// change and torn down when they go or the app pauses.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zub/core/app.hpp"
#include "zub/json/value.hpp"
#include "zub/voxel/backdrop.hpp"
#include "zub/voxel/player.hpp"
#include "zub/voxel/world.hpp"

namespace zub::voxel {

struct VoxelWorldConfig {
  std::uint32_t seed = 1337;
  float haven_radius = 56;
  std::uint32_t asteroids = 64;
  float field_radius = 240;
  std::int32_t view_distance = 9;
  std::uint32_t stars = 700;
  bool backdrop = true;
  std::optional<std::array<float, 3>> spawn;
  friend bool operator==(const VoxelWorldConfig&, const VoxelWorldConfig&) = default;
};

struct VoxelSandbox {
  VoxelWorld world;
  std::optional<VoxelPlayer> player;
  Entity config_entity;
  VoxelWorldConfig config;
  std::optional<SpaceBackdrop> backdrop;
  float fall_limit = 0;
};

struct VoxelState {
  static constexpr std::string_view type_name = "zub_voxel::VoxelState";
  std::optional<VoxelSandbox> sandbox;
  bool ran = false;
};

// Clamped and defaulted; the caller has checked that the value is an object.
VoxelWorldConfig read_voxel_world_config(const json::Object& object);

core::Module voxel_module();
void voxel_module_build(core::App& app);
void voxel_world(ecs::World& store);
void voxel_stop(ecs::World& store);
void reset_voxel_world(ecs::World& store);
void shutdown_voxel_world(ecs::World& store, VoxelSandbox& sandbox);

}  // namespace zub::voxel
