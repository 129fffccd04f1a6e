// The grass effect: one runtime entity per source, rebuilt only when the source's
// settings, surface or runtime entity change.
#include "zub/engine/grass.hpp"

#include <algorithm>
#include <cmath>

#include "zub/core/log.hpp"
#include "zub/engine/grass_surface.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/render/effects.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::engine {
namespace {

using gamesys::scene_file::ExtraData;

// Either form of a script satisfies torvel_files_present; build_field takes the .zx form of the
// field script when it exists and the .x form otherwise.
constexpr std::string_view kFieldScript = "torvels/zub.shader/grass/GrassField.zx";
constexpr std::string_view kFieldScriptX = "torvels/zub.shader/grass/GrassField.x";
constexpr std::string_view kWindScript = "torvels/zub.shader/grass/GrassWind.zx";
constexpr std::string_view kWindScriptX = "torvels/zub.shader/grass/GrassWind.x";

// A missing key or a value that is not a number gives the fallback; numbers outside the range are
// clamped, so a spacing of 50 becomes 10.
double float_key(const json::Value& v, std::string_view key, double fallback, double low, double high) {
  double x = fallback;
  if (const json::Value* f = v.find(key); f && f->is_number()) x = f->number();
  return std::min(std::max(x, low), high);
}

// Takes integers only: 12 stays 12 and 40 becomes 16, but 12.5 or a string is ignored and leaves
// 8. An unsigned value above INT64_MAX also leaves 8, since it would not fit the signed result.
std::int64_t int_key(const json::Value& v, std::string_view key) {
  std::int64_t x = 8;
  if (const json::Value* f = v.find(key)) {
    if (f->kind() == json::Value::Kind::Int) x = f->as_int();
    else if (f->kind() == json::Value::Kind::UInt && f->as_uint() <= std::uint64_t(INT64_MAX))
      x = static_cast<std::int64_t>(f->as_uint());
  }
  return std::min<std::int64_t>(std::max<std::int64_t>(x, 1), 16);
}

// Squared lengths and pairwise dot products of the matrix's three basis columns. Translation is
// not read and a pure rotation leaves all six numbers as they are, so moving or turning a source
// does not rebuild its grass. Doubling the x scale does, as the first entry goes from 1 to 4.
GrassMetric metric_of(const ecs::World& world, ecs::Entity e) {
  Mat4 m;
  if (auto g = world.get<scene::GlobalTransform>(e)) m = g->matrix;
  Vec3 x{m.m[0], m.m[1], m.m[2]}, y{m.m[4], m.m[5], m.m[6]}, z{m.m[8], m.m[9], m.m[10]};
  return {dot(x, x), dot(y, y), dot(z, z), dot(x, y), dot(x, z), dot(y, z)};
}

bool torvel_files_present(const ecs::World& world) {
  auto res = world.get_resource<resource::Resources>();
  if (!res) return false;
  auto has = [&](std::string_view p) { return resource::resource_exists(*res, p); };
  return is_torvel_enabled(*res) && has(kGrassClumpPrefab) && has(kGrassShader) &&
         (has(kFieldScript) || has(kFieldScriptX)) && (has(kWindScript) || has(kWindScriptX));
}

// An entity that lives on without its GrassController no longer counts as ours: its entry is
// dropped, but the entity is not despawned.
bool alive_controller(const ecs::World& world, ecs::Entity e) {
  return world.is_alive(e) && world.has<GrassController>(e);
}

void report(ecs::World& world, const Error& error) {
  std::string text = "Cannot cover surface with grass: " + error.chain();
  if (auto console = world.get_resource_mut<core::Console>()) console->push(core::console_level::warning, "grass", text);
  else log::get("zub_core")->warn("[grass] {}", text);
}

// Fills the already spawned runtime entity according to the surface kind: a script for a plain
// field, a TerrainGrass component for terrain, spawned clumps for a model.
void build_field(ecs::World& world, ecs::Entity source, const GrassSettings& settings, const GrassSurface& surface,
                 ecs::Entity runtime) {
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, GrassSurface::Field>) {
          auto res = world.get_resource<resource::Resources>();
          bool zx = res && resource::resource_exists(*res, kFieldScript);
          // Lets go of the resource handle before the insert below changes the world.
          res = {};
          gamesys::Script script;
          script.path = std::string(zx ? kFieldScript : kFieldScriptX);
          script.values = {{"Rows", settings.rows},
                           {"Columns", settings.columns},
                           {"Spacing", settings.spacing},
                           {"Length", settings.length}};
          world.insert(runtime, std::move(script));
        } else if constexpr (std::is_same_v<S, GrassSurface::Terrain>) {
          world.insert(runtime, render::TerrainGrass{std::string(kGrassShader), source,
                                                     static_cast<float>(settings.spacing),
                                                     static_cast<float>(settings.length)});
        } else {
          // A failure leaves the runtime entity without clumps, yet build_grass_field still
          // records it. The warning therefore appears once per change of the source and not on
          // every frame.
          if (auto done = cover_model_surface(world, source, runtime, settings); !done) report(world, done.error());
        }
      },
      surface.kind);
}

}  // namespace

// Anything but an object means no grass. An empty object is valid and gives spacing 0.8, length 1
// and 8 by 8 clumps.
std::optional<GrassSettings> grass_settings(const json::Value& value) {
  if (!value.is_object()) return std::nullopt;
  GrassSettings s;
  s.spacing = float_key(value, "spacing", 0.8, 0.1, 10);
  s.length = float_key(value, "length", 1.0, 0.1, 5);
  s.rows = int_key(value, "rows");
  s.columns = int_key(value, "columns");
  return s;
}

GrassSurface grass_surface(const ecs::World& world, ecs::Entity entity) {
  // Terrain is tested first, so an entity that has both a Terrain and a Model is treated as
  // terrain.
  if (auto t = world.get<gamesys::terrain::Terrain>(entity))
    return {GrassSurface::Terrain{gamesys::terrain::terrain_hash(*t), metric_of(world, entity)}};
  if (auto m = world.get<gamesys::Model>(entity))
    return {GrassSurface::Model{m->mesh_asset, metric_of(world, entity), m->mesh}};
  return {GrassSurface::Field{}};
}

std::vector<ecs::Entity> grass_candidates(const ecs::World& world) { return world.entities_with<ExtraData>(); }

WantedGrass collect_grass_fields(const ecs::World& world, const std::vector<ecs::Entity>& candidates) {
  WantedGrass out;
  for (ecs::Entity e : candidates) {
    if (!scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, "grass")) continue;
    std::optional<GrassSettings> settings;
    {
      // The inner scope ends this component handle before grass_surface reads the world again.
      auto extra = world.get<ExtraData>(e);
      if (!extra) continue;
      auto found = extra->values.find("grass");
      if (found == extra->values.end()) continue;
      settings = grass_settings(found->second);
    }
    if (!settings) continue;
    out.insert_or_assign(e, std::pair{*settings, grass_surface(world, e)});
  }
  return out;
}

// The tolerance is relative for large values and absolute below 1: 4.0 and 4.0003 match because
// the limit there is about 0.0004. The negated comparison makes a NaN count as a difference.
bool metrics_equal(const GrassMetric& a, const GrassMetric& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(std::fabs(a[i] - b[i]) <= std::max({std::fabs(a[i]), std::fabs(b[i]), 1.0f}) * 0.0001f)) return false;
  return true;
}

bool grass_surfaces_equal(const GrassSurface& a, const GrassSurface& b) {
  if (a.kind.index() != b.kind.index()) return false;
  if (const auto* t = std::get_if<GrassSurface::Terrain>(&a.kind)) {
    const auto& u = std::get<GrassSurface::Terrain>(b.kind);
    return t->terrain_hash == u.terrain_hash && metrics_equal(t->metric, u.metric);
  }
  if (const auto* m = std::get_if<GrassSurface::Model>(&a.kind)) {
    const auto& n = std::get<GrassSurface::Model>(b.kind);
    return m->mesh == n.mesh && m->mesh_asset == n.mesh_asset && metrics_equal(m->metric, n.metric);
  }
  // Two plain fields carry no surface data, so they are equal here; their settings are compared in
  // prune_grass_fields.
  return true;
}

// Keeps an entry only while its settings, surface and runtime entity all still match. Erasing the
// others is what makes build_grass_field rebuild them, since it skips sources that still have an
// entry.
void prune_grass_fields(GrassState& state, const WantedGrass& wanted, ecs::World& world) {
  for (auto it = state.fields.begin(); it != state.fields.end();) {
    const GrassFieldEntry& entry = it->second;
    auto want = wanted.find(it->first);
    bool current = want != wanted.end() && want->second.first == entry.settings &&
                   grass_surfaces_equal(entry.surface, want->second.second) && alive_controller(world, entry.runtime);
    if (current) {
      ++it;
      continue;
    }
    if (alive_controller(world, entry.runtime)) scene::despawn_recursive(world, entry.runtime);
    it = state.fields.erase(it);
  }
}

void build_grass_field(ecs::World& world) {
  // The state is taken out of the world so that entities can be spawned and despawned while it is
  // in use. It has to be put back at the end, because both grass systems do nothing when it is
  // missing.
  std::optional<GrassState> taken = world.remove_resource<GrassState>();
  if (!taken) return;
  GrassState state = std::move(*taken);
  // Tells grass_stop_system, later in the same frame, that the effect is still running.
  state.ran_this_frame = true;
  // The files are looked up once and the answer is kept until stop_grass resets the state.
  if (!state.torvel_enabled) state.torvel_enabled = torvel_files_present(world);
  WantedGrass wanted;
  // When the torvel is off, wanted stays empty and the prune below removes all the grass.
  if (*state.torvel_enabled) wanted = collect_grass_fields(world, grass_candidates(world));
  prune_grass_fields(state, wanted, world);
  for (const auto& [source, want] : wanted) {
    // A source without a Transform gets no entry, so it is tried again on the next frame.
    if (state.fields.contains(source) || !world.has<scene::Transform>(source)) continue;
    ecs::Entity runtime = scene::spawn_with_transform(world, "Grass (runtime)", scene::Transform{});
    world.insert(runtime, GrassController{});
    // As a child of the source, the runtime entity follows it, which is why clumps can be placed
    // in the model's own space.
    scene::set_parent(world, runtime, source, scene::append_position);
    build_field(world, source, want.first, want.second, runtime);
    state.fields.insert_or_assign(source, GrassFieldEntry{want.first, runtime, want.second});
  }
  world.insert_resource(std::move(state));
}

// Clears the flag that build_grass_field sets. Finding it already clear means the build did not
// run since the last check, so the grass is torn down.
void grass_stop_system(ecs::World& world) {
  std::optional<GrassState> taken = world.remove_resource<GrassState>();
  if (!taken) return;
  if (taken->ran_this_frame) {
    taken->ran_this_frame = false;
    world.insert_resource(std::move(*taken));
    return;
  }
  stop_grass(world, std::move(*taken));
}

void stop_grass(ecs::World& world, GrassState state) {
  for (const auto& [source, entry] : state.fields)
    if (alive_controller(world, entry.runtime)) scene::despawn_recursive(world, entry.runtime);
  // A fresh state also forgets torvel_enabled, so the files are checked again when the effect next
  // runs.
  world.insert_resource(GrassState{});
}

void shader_grass_module_build(core::App& app) {
  app.world.insert_resource(GrassState{});
  core::add_system(app, core::Stage::PreUpdate, "shader_grass", build_grass_field, true);
  core::add_system(app, core::Stage::Last, "shader_grass_stop", grass_stop_system, false);
}

core::Module shader_grass_module() {
  return core::Module{.name = "shader_grass", .requires_ = {"gamesys", "scene"}, .build = shader_grass_module_build};
}

}  // namespace zub::engine
