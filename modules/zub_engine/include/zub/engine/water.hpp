#pragma once
// The water effect of the shader Torvel: entities with a Transform and a "water"
// object in their ExtraData get a Water component, rebuilt every frame.

#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "zub/core/app.hpp"
#include "zub/engine/shader_torvel.hpp"
#include "zub/render/effects.hpp"

namespace zub::engine {

struct WaterState {
  static constexpr std::string_view type_name = "zub_engine::water::WaterState";
  std::set<ecs::Entity> entities;  // given a Water by the last run
  TorvelGate torvel_enabled;
  bool ran_this_frame = false;
};

// The "water" object of the entity's ExtraData as clamped settings; nothing when
// there is no ExtraData or "water" is not an object.
std::optional<render::Water> water_settings(const ecs::World& world, ecs::Entity entity);

// Entities with ExtraData and Transform, in entity order.
std::vector<ecs::Entity> water_candidates(const ecs::World& world);

// System "shader_water" (PreUpdate, pausable).
void water_system(ecs::World& world);
// System "shader_water_stop" (Last, not pausable).
void water_stop_system(ecs::World& world);
// Removes every Water the state gave and inserts a fresh state.
void stop_water(ecs::World& world, WaterState state);
// The editor's play stop: take the state out, then undo what it built.
inline std::optional<WaterState> take_water_runtime(ecs::World& world) { return world.remove_resource<WaterState>(); }
inline void despawn_water_entities(ecs::World& world, WaterState state) { stop_water(world, std::move(state)); }

void shader_water_module_build(core::App& app);
core::Module shader_water_module();

}  // namespace zub::engine
