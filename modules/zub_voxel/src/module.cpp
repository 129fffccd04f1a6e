/*
 * Connects the voxel world to the engine's update loop and owns its lifetime. Each update,
 * voxel_world looks for an entity configured with a "voxel_world" object, builds or rebuilds the
 * sandbox to match it, then moves the player, streams chunks and places the backdrop. voxel_stop
 * tears the sandbox down once voxel_world has stopped running. The systems share VoxelState, whose
 * ran flag carries the signal from one to the other.
 */
#include "zub/voxel/module.hpp"

#include <algorithm>
#include <cmath>

#include "zub/core/log.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/input/input.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::voxel {

namespace {

// Integers and floats both come back as double. A missing key, another type or a non-finite value
// gives nullopt, so callers see one kind of failure.
std::optional<double> number_of(const json::Object& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || !it->second.is_number()) return std::nullopt;
  const json::Value& v = it->second;
  double d = v.kind() == json::Value::Kind::UInt  ? double(v.as_uint())
             : v.kind() == json::Value::Kind::Int ? double(v.as_int())
                                                  : v.as_float();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Out-of-range values are pulled to the nearest limit, not replaced by the fallback: a
// view_distance of 100 becomes 24, while a missing one becomes 9. This also keeps the narrowing
// casts in read_voxel_world_config within range.
double clamped(const json::Object& o, std::string_view key, double fallback, double lo, double hi) {
  return std::clamp(number_of(o, key).value_or(fallback), lo, hi);
}

// Sorted because callers take the first match; without a fixed order, two configured entities
// could swap roles between updates and force a rebuild.
std::vector<Entity> configured_entities(const ecs::World& store) {
  std::vector<Entity> out = store.query<scene::Transform, gamesys::scene_file::ExtraData>();
  std::sort(out.begin(), out.end(),
            [](Entity a, Entity b) { return a.index != b.index ? a.index < b.index : a.generation < b.generation; });
  return out;
}

}  // namespace

VoxelWorldConfig read_voxel_world_config(const json::Object& o) {
  VoxelWorldConfig c;
  c.seed = static_cast<std::uint32_t>(clamped(o, "seed", 1337, 0, 4294967295.0));
  c.haven_radius = static_cast<float>(clamped(o, "haven_radius", 56, 16, 160));
  c.asteroids = static_cast<std::uint32_t>(clamped(o, "asteroids", 64, 0, 400));
  c.field_radius = static_cast<float>(clamped(o, "field_radius", 240, 64, 1200));
  c.view_distance = static_cast<std::int32_t>(clamped(o, "view_distance", 9, 2, 24));
  c.stars = static_cast<std::uint32_t>(clamped(o, "stars", 700, 0, 4000));
  if (auto it = o.find("backdrop"); it != o.end() && it->second.is_bool()) c.backdrop = it->second.as_bool();
  if (auto it = o.find("spawn"); it != o.end() && it->second.is_array()) {
    std::vector<float> numbers;
    for (const json::Value& v : it->second.as_array()) {
      // Entries that are not numbers are skipped, not rejected, so the count of three below
      // applies to what remains. Any other count leaves spawn unset.
      if (!v.is_number()) continue;
      double d = v.kind() == json::Value::Kind::UInt  ? double(v.as_uint())
                 : v.kind() == json::Value::Kind::Int ? double(v.as_int())
                                                      : v.as_float();
      numbers.push_back(static_cast<float>(d));
    }
    if (numbers.size() == 3 && std::all_of(numbers.begin(), numbers.end(), [](float f) { return std::isfinite(f); }))
      c.spawn = std::array<float, 3>{numbers[0], numbers[1], numbers[2]};
  }
  return c;
}

// Removes what the sandbox put in the store and releases the cursor. The player's and backdrop's
// entities must go before their records are reset, since the records are what identify them.
// Callers still have to reset the sandbox itself.
void shutdown_voxel_world(ecs::World& store, VoxelSandbox& sandbox) {
  release_chunks(sandbox.world, store);
  if (sandbox.player) drop_player_entities(*sandbox.player, store);
  sandbox.player.reset();
  if (sandbox.backdrop) scene::despawn_recursive(store, sandbox.backdrop->root);
  sandbox.backdrop.reset();
  if (auto input = store.get_resource_mut<input::Input>()) input->cursor_locked = false;
}

void voxel_world(ecs::World& store) {
  auto state = store.take_resource<VoxelState>();
  if (!state) return;
  // Set before any early return, so voxel_stop sees that the system ran even when no configuration
  // is found.
  state->ran = true;

  std::optional<std::pair<Entity, VoxelWorldConfig>> config;
  for (Entity e : configured_entities(store)) {
    if (!scene::is_active_in_hierarchy(store, e) || gamesys::feature_disabled(store, e, "voxel_world")) continue;
    auto extra = store.get<gamesys::scene_file::ExtraData>(e);
    auto it = extra->values.find("voxel_world");
    if (it == extra->values.end() || !it->second.is_object()) continue;
    config = std::pair{e, read_voxel_world_config(it->second.as_object())};
    break;
  }

  // Any changed setting, or a different entity carrying it, discards the whole sandbox and builds
  // a new one; nothing is patched in place.
  bool keep = state->sandbox && config && state->sandbox->config_entity == config->first &&
              state->sandbox->config == config->second;
  if (state->sandbox && !keep) {
    shutdown_voxel_world(store, *state->sandbox);
    state->sandbox.reset();
  }
  // Comes after the teardown, so removing or disabling the configured entity also removes the
  // world.
  if (!config) return;

  if (!state->sandbox) {
    const VoxelWorldConfig& c = config->second;
    Vec3 origin;
    if (auto t = store.get<scene::Transform>(config->first)) origin = t->translation;
    store.insert_resource(VoxelOrigin{origin});
    auto plan = std::make_shared<const WorldPlan>(plan_world(c.seed, c.haven_radius, c.asteroids, c.field_radius));
    // Starts from the island's lower bound as used in chunk_meets_haven. The factor 1.4 lies just
    // beyond the 1.35 radii an asteroid can reach.
    float lowest = -8.0f - plan->core_depth;
    for (const Asteroid& a : plan->asteroids) lowest = std::min(lowest, a.center.y - 1.4f * a.radius);
    VoxelSandbox sandbox;
    // Rounds down to a chunk boundary, then goes three chunks lower. With haven_radius 56 and no
    // deeper asteroid, -50 becomes -64 and the limit -112.
    sandbox.fall_limit = 16.0f * std::floor(lowest / 16.0f) - 48.0f;
    sandbox.world = start_voxel_world(plan, c.view_distance, config->first);
    // The default spawn stands on the outpost floor, whose blocks at y = 4 have their top face at
    // 5.
    Vec3 spawn = c.spawn ? Vec3{(*c.spawn)[0], (*c.spawn)[1], (*c.spawn)[2]} : Vec3{0.5f, 5, 3.5f};
    preload_around(sandbox.world, store, spawn, 2);
    // The player drives the entity carrying "voxel_player", else the active camera.
    std::optional<Entity> player_entity;
    json::Value player_settings = json::Object{};
    for (Entity e : configured_entities(store)) {
      auto extra = store.get<gamesys::scene_file::ExtraData>(e);
      if (auto it = extra->values.find("voxel_player"); it != extra->values.end()) {
        player_entity = e;
        player_settings = it->second;
        break;
      }
    }
    if (!player_entity) player_entity = gamesys::find_active_camera(store);
    if (player_entity)
      sandbox.player = make_voxel_player(store, *player_entity, read_voxel_player_config(player_settings), spawn);
    if (c.backdrop) sandbox.backdrop = build_space_backdrop(store, c.seed, c.stars);
    // These two copies are what the keep test compares on the next update.
    sandbox.config_entity = config->first;
    sandbox.config = c;
    state->sandbox = std::move(sandbox);
    log::get("zub_voxel")
        ->info("voxel world: seed {}, {} asteroids — click to look, WASD move, Space jump/jetpack, F fly, LMB mine, "
               "RMB place, 1-9 blocks",
               c.seed, plan->asteroids.size());
  }

  VoxelSandbox& sb = *state->sandbox;
  float dt = 1.0f / 60.0f;
  if (auto time = store.get_resource<core::Time>()) dt = time->delta;
  Vec3 origin;
  if (auto o = store.get_resource<VoxelOrigin>()) origin = o->value;
  Vec3 viewer;
  // The camera entity can be despawned by other code while the player record remains, so it is
  // checked on each update.
  bool has_player = sb.player && store.is_alive(sb.player->camera);
  if (has_player) {
    update_voxel_player(*sb.player, store, sb.world, dt, sb.fall_limit);
    viewer = sb.player->position;
  } else {
    Entity viewer_entity = gamesys::find_active_camera(store).value_or(sb.config_entity);
    // Sandbox positions are relative to the origin, so it is subtracted here and added back for
    // the backdrop below.
    if (auto g = store.get<scene::GlobalTransform>(viewer_entity)) viewer = translation_of(g->matrix) - origin;
  }
  // Runs after the player has moved, so streaming follows this update's position and not the last
  // one.
  update_streaming(sb.world, store, viewer);
  if (sb.backdrop) {
    Vec3 eye = sb.player ? sb.player->position + Vec3{0, 1.62f, 0} : viewer;
    update_space_backdrop(*sb.backdrop, store, origin + eye);
  }
}

void voxel_stop(ecs::World& store) {
  auto state = store.take_resource<VoxelState>();
  if (!state) return;
  // voxel_world sets ran and the end of this function clears it. Finding it false means
  // voxel_world has not run since the previous pass, so the sandbox is removed.
  if (!state->ran && state->sandbox) {
    shutdown_voxel_world(store, *state->sandbox);
    state->sandbox.reset();
  }
  state->ran = false;
}

// Unlike voxel_stop, tears the sandbox down whether or not voxel_world has just run; the next run
// then builds it afresh.
void reset_voxel_world(ecs::World& store) {
  auto state = store.take_resource<VoxelState>();
  if (!state) return;
  if (state->sandbox) {
    shutdown_voxel_world(store, *state->sandbox);
    state->sandbox.reset();
  }
  state->ran = false;
}

void voxel_module_build(core::App& app) {
  // Both systems return at once without this resource, so it has to exist before they first run.
  app.world.insert_resource(VoxelState{});
  core::add_system(app, core::Stage::Update, "voxel_world", voxel_world, true);
  core::add_system(app, core::Stage::Last, "voxel_stop", voxel_stop, false);
}

core::Module voxel_module() { return core::Module{"voxel", {"scene", "input", "gamesys"}, voxel_module_build}; }

}  // namespace zub::voxel
