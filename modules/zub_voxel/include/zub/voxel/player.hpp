#pragma once
// The first-person player of the sandbox: a 0.6 x 1.8 x 0.6 body that walks,
// jumps, flies the jetpack or free-flies with block collision, looks with mouse,
// keys or pad, mines the aimed block and places blocks from the hot bar.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/json/value.hpp"
#include "zub/voxel/world.hpp"

namespace zub::voxel {

struct VoxelPlayerConfig {
  float sensitivity = 0.0022f;
  float reach = 6;
  float walk_speed = 4.8f;
  float gravity = 13;
  float jump_speed = 7.2f;
  bool jetpack = true;
};

struct MiningTarget {
  BlockPos cell;
  float progress = 0;
};

struct DebrisPiece {
  Entity entity;
  Vec3 velocity;
  float life = 0;
};

inline constexpr std::array<BlockKind, 9> hot_bar{block::Regolith,  block::Basalt, block::Ice,
                                                  block::HullPlate, block::DarkHull, block::Lamp,
                                                  block::VoidCrystal, block::StarMoss, block::Glowcap};

struct PlayerHud {
  std::array<Entity, 2> crosshair;
  std::array<Entity, 9> slots;
  std::array<Entity, 9> icons;
  Entity fuel, held, highlight;
};

struct VoxelPlayer {
  std::vector<DebrisPiece> debris;
  VoxelPlayerConfig settings;
  Entity camera;
  std::uint32_t selected_slot = 0;
  std::optional<MiningTarget> mining_target;
  std::optional<PlayerHud> hud;
  Vec3 position;
  Vec3 velocity;
  float yaw = 0, pitch = 0;
  float fuel = 2.6f;
  float since_jump = 1.0f;
  float place_cooldown = 0;
  float swing = 0;
  Vec3 spawn;
  bool grounded = false;
  bool flying = false;
};

VoxelPlayerConfig read_voxel_player_config(const json::Value& value);
VoxelPlayer make_voxel_player(const ecs::World& store, Entity camera, const VoxelPlayerConfig& settings, Vec3 spawn);
void update_voxel_player(VoxelPlayer& player, ecs::World& store, VoxelWorld& world, float dt, float fall_limit);
void move_player_axis(VoxelPlayer& player, const VoxelWorld& world, int axis, float delta);
Quat player_view_rotation(const VoxelPlayer& player);
// Despawns the HUD and the debris pieces.
void drop_player_entities(VoxelPlayer& player, ecs::World& store);

}  // namespace zub::voxel
