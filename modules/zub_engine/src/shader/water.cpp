// The water effect: a Water component per qualifying entity, rebuilt every frame.
#include "zub/engine/water.hpp"

#include <algorithm>
#include <cmath>

#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::engine {
namespace {

using gamesys::scene_file::ExtraData;

// A missing, non-numeric, infinite or NaN value gives the fallback. Finite values are clamped, so
// a wave_height of 5 becomes 2.
float number_field(const json::Value& water, std::string_view key, double fallback, double low, double high) {
  double v = fallback;
  if (const json::Value* f = water.find(key); f && f->is_number() && std::isfinite(f->number())) v = f->number();
  return static_cast<float>(std::min(std::max(v, low), high));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only "#" with six hex digits is accepted, in either case; the rest gives the fallback colour.
// "#80ff00" becomes about 0.502, 1 and 0.
Vec3 shore_color(const json::Value* v) {
  const Vec3 fallback{0.85f, 1.0f, 0.95f};
  if (!v || !v->is_string()) return fallback;
  const std::string& s = v->as_string();
  if (s.size() != 7 || s[0] != '#') return fallback;
  std::uint32_t rgb = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    int d = hex_digit(s[i]);
    if (d < 0) return fallback;
    rgb = rgb << 4 | static_cast<std::uint32_t>(d);
  }
  return {float((rgb >> 16) & 0xff) / 255.0f, float((rgb >> 8) & 0xff) / 255.0f, float(rgb & 0xff) / 255.0f};
}

}  // namespace

// No result unless the entity's extra data has a "water" object. An empty object is enough and
// gives water with the default values.
std::optional<render::Water> water_settings(const ecs::World& world, ecs::Entity entity) {
  auto extra = world.get<ExtraData>(entity);
  if (!extra) return std::nullopt;
  auto found = extra->values.find("water");
  if (found == extra->values.end() || !found->second.is_object()) return std::nullopt;
  const json::Value& w = found->second;
  render::Water out;
  out.width = number_field(w, "width", 10, 0.1, 1000);
  out.depth = number_field(w, "depth", 10, 0.1, 1000);
  out.wave_height = number_field(w, "wave_height", 0.15, 0, 2);
  out.wave_speed = number_field(w, "wave_speed", 1, 0, 5);
  out.opacity = number_field(w, "opacity", 0.75, 0, 1);
  out.shore_width = number_field(w, "shore_width", 1, 0, 20);
  out.shore_strength = number_field(w, "shore_strength", 0.8, 0, 1);
  out.shore_color = shore_color(w.find("shore_color"));
  return out;
}

std::vector<ecs::Entity> water_candidates(const ecs::World& world) {
  return world.query<ExtraData, scene::Transform>();
}

void water_system(ecs::World& world) {
  // Taken out of the world while components are added and removed, and put back at the end;
  // without it both water systems do nothing.
  std::optional<WaterState> taken = world.remove_resource<WaterState>();
  if (!taken) return;
  WaterState state = std::move(*taken);
  state.ran_this_frame = true;
  // Checked once and kept until stop_water resets the state. Without project resources the answer
  // is false, and that is kept too.
  if (!state.torvel_enabled) {
    auto res = world.get_resource<resource::Resources>();
    state.torvel_enabled = res ? is_torvel_enabled(*res) : false;
  }
  // Settings are gathered first and inserted later, so the world does not change while the
  // candidates are being read.
  std::vector<std::pair<ecs::Entity, render::Water>> surfaces;
  if (*state.torvel_enabled)
    for (ecs::Entity e : water_candidates(world)) {
      if (!scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, "water")) continue;
      if (auto w = water_settings(world, e)) surfaces.emplace_back(e, *w);
    }
  std::set<ecs::Entity> fresh;
  for (const auto& [e, w] : surfaces) fresh.insert(e);
  // Entities that had water from the previous run but no longer qualify lose the component. With
  // the torvel off, fresh is empty and all of them do.
  for (ecs::Entity old : state.entities)
    if (!fresh.contains(old)) world.remove<render::Water>(old);
  // Inserted again for unchanged entities too, so edited settings show on the next run without any
  // comparison.
  for (const auto& [e, w] : surfaces) world.insert(e, w);
  state.entities = std::move(fresh);
  world.insert_resource(std::move(state));
}

// Clears the flag that water_system sets each time it runs. If it is already clear, water_system
// did not run since the last check and the water is removed.
void water_stop_system(ecs::World& world) {
  std::optional<WaterState> taken = world.remove_resource<WaterState>();
  if (!taken) return;
  if (taken->ran_this_frame) {
    taken->ran_this_frame = false;
    world.insert_resource(std::move(*taken));
    return;
  }
  stop_water(world, std::move(*taken));
}

void stop_water(ecs::World& world, WaterState state) {
  // Only entities recorded by water_system are touched; the fresh state below makes the next run
  // check the torvel again.
  for (ecs::Entity e : state.entities) world.remove<render::Water>(e);
  world.insert_resource(WaterState{});
}

void shader_water_module_build(core::App& app) {
  // Both systems return at once without this resource, so it is there before they are added.
  app.world.insert_resource(WaterState{});
  core::add_system(app, core::Stage::PreUpdate, "shader_water", water_system, true);
  core::add_system(app, core::Stage::Last, "shader_water_stop", water_stop_system, false);
}

core::Module shader_water_module() {
  return core::Module{.name = "shader_water", .requires_ = {"gamesys", "scene"}, .build = shader_water_module_build};
}

}  // namespace zub::engine
