#pragma once
// The grass effect of the shader Torvel: every entity whose ExtraData holds a
// "grass" object gets a child "Grass (runtime)" that grows grass over its terrain,
// over its model's surface, or through the Torvel's field script.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "zub/core/app.hpp"
#include "zub/engine/shader_torvel.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/json/value.hpp"

namespace zub::engine {

inline constexpr std::string_view kGrassClumpPrefab = "torvels/zub.shader/grass/GrassClump.zfab";
inline constexpr std::string_view kGrassShader = "torvels/zub.shader/grass/grass.spv";

struct GrassSettings {
  std::int64_t rows = 8;
  std::int64_t columns = 8;
  double spacing = 0.8;
  double length = 1.0;
  friend bool operator==(const GrassSettings&, const GrassSettings&) = default;
};

// (x.x, y.y, z.z, x.y, x.z, y.z) of the world matrix's axis columns.
using GrassMetric = std::array<float, 6>;

struct GrassSurface {
  struct Field {};
  struct Terrain {
    std::uint64_t terrain_hash = 0;
    GrassMetric metric{};
  };
  struct Model {
    std::string mesh_asset;
    GrassMetric metric{};
    gamesys::MeshShape mesh = gamesys::MeshShape::Cube;
  };
  std::variant<Field, Terrain, Model> kind;
};

struct GrassFieldEntry {
  GrassSettings settings;
  ecs::Entity runtime;
  GrassSurface surface;
};

struct GrassState {
  static constexpr std::string_view type_name = "zub_engine::grass::GrassState";
  std::unordered_map<ecs::Entity, GrassFieldEntry> fields;
  TorvelGate torvel_enabled;
  bool ran_this_frame = false;
};

// Marks a runtime entity built by the effect.
struct GrassController {
  static constexpr std::string_view type_name = "zub_engine::grass::GrassController";
};

using WantedGrass = std::map<ecs::Entity, std::pair<GrassSettings, GrassSurface>>;

std::optional<GrassSettings> grass_settings(const json::Value& value);
GrassSurface grass_surface(const ecs::World& world, ecs::Entity entity);
std::vector<ecs::Entity> grass_candidates(const ecs::World& world);
WantedGrass collect_grass_fields(const ecs::World& world, const std::vector<ecs::Entity>& candidates);
void prune_grass_fields(GrassState& state, const WantedGrass& wanted, ecs::World& world);
bool grass_surfaces_equal(const GrassSurface& a, const GrassSurface& b);
bool metrics_equal(const GrassMetric& a, const GrassMetric& b);

// System "shader_grass" (PreUpdate, pausable).
void build_grass_field(ecs::World& world);
// System "shader_grass_stop" (Last, not pausable).
void grass_stop_system(ecs::World& world);
// Despawns every runtime entity of the state that still carries GrassController and
// inserts a fresh state.
void stop_grass(ecs::World& world, GrassState state);
// The editor's play stop: take the state out, then undo what it built.
inline std::optional<GrassState> take_grass_runtime(ecs::World& world) { return world.remove_resource<GrassState>(); }
inline void despawn_grass_entities(ecs::World& world, GrassState state) { stop_grass(world, std::move(state)); }

void shader_grass_module_build(core::App& app);
core::Module shader_grass_module();

}  // namespace zub::engine
