// The Frame uniform block: matrices, lights, sky and shadow switches.
#include "zub/render/draw/frame_lights.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "zub/core/log.hpp"

#include "zub/gamesys/features.hpp"
#include "zub/render/frame.hpp"
#include "zub/sky/sky.hpp"

namespace zub::render {
namespace {

// Shared by the whole process: the exchange in frame_lights lets one caller see false, so a view
// that stays singular warns once rather than every frame.
std::atomic<bool> singular_view_logged{false};

using lights::SceneLight;
using gamesys::LightKind;

float largest(Vec3 c) { return std::max({c.x, c.y, c.z}); }

// The light's layers as the volume mask tests them against receivers.
float light_layers(const SceneLight& l) { return static_cast<float>(l.shadow.receiver_layers); }

// The w of color_kind carries two facts: its whole part is the kind (1 directional, 2 point, 3
// otherwise) and an added half marks rays, so a spot light casting rays gives 3.5 and flooring
// recovers 3. The -1 in shadow_params.z means no volume channel until apply_volume_channels sets
// one.
ExtraLight extra_light(const SceneLight& l) {
  ExtraLight x;
  x.position_range = {l.position.x, l.position.y, l.position.z, l.range};
  // cone_angle is the full cone in degrees, halved here: 60 becomes 30 degrees and a stored cosine
  // of about 0.866.
  float outer = l.kind == LightKind::Spot ? std::cos(l.cone_angle * 0.017453292f * 0.5f) : 0.0f;
  x.direction_outer = {l.direction.x, l.direction.y, l.direction.z, outer};
  float kind = l.kind == LightKind::Directional ? 1.0f : l.kind == LightKind::Point ? 2.0f : 3.0f;
  if (l.casts_rays) kind += 0.5f;
  x.color_kind = {l.color.x, l.color.y, l.color.z, kind};
  x.shadow_params = {l.shadow_bias, l.shadow_strength, -1.0f, 0.0f};
  return x;
}

// The list positions of the extra slots, main light skipped, at most eight.
template <class F>
void for_each_slot(const std::vector<SceneLight>& list, std::optional<std::size_t> main, F f) {
  // Advances only for lights taken, so slots have no gaps: with four lights and main at 2,
  // positions 0, 1 and 3 fill slots 0, 1 and 2.
  std::size_t slot = 0;
  for (std::size_t i = 0; i < list.size() && slot < 8; ++i) {
    if (main && *main == i) continue;
    f(slot++, list[i]);
  }
}

}  // namespace

std::vector<SceneLight> frame_light_list(const ecs::World& world) {
  if (!world.storage<gamesys::Light>()) return {};
  return lights::collect_lights(world, gamesys::find_scene_shadow_settings(world));
}

// A lit, shadow-casting directional light wins over an earlier one that lacks either; failing
// that, the first directional light is taken, even a black one. Ties go to list order.
std::optional<std::size_t> main_light_index(const std::vector<SceneLight>& list) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].kind == LightKind::Directional && list[i].casts_shadows && largest(list[i].color) > 0) return i;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].kind == LightKind::Directional) return i;
  return std::nullopt;
}

Frame frame_lights(const ecs::World& world, const SceneView& view) {
  Frame f{};
  f.view_proj = view.projection * view.view;
  if (!invert(f.view_proj, f.inv_view_proj)) {
    // A singular or non-finite view would put NaN into every shader; draw the
    // default view instead.
    if (!singular_view_logged.exchange(true))
      log::get("zub_render")->warn("the view's matrices cannot be inverted; drawing the default view");
    SceneView fallback = default_scene_view(1.0f);
    // Matrices and camera position must come from the same view, so the fallback replaces all
    // three together.
    f.view_proj = mat4_mul(fallback);
    f.inv_view_proj = inverse_of(f.view_proj);
    f.camera_pos = {fallback.camera_position.x, fallback.camera_position.y, fallback.camera_position.z, 1.0f};
  } else {
    f.camera_pos = {view.camera_position.x, view.camera_position.y, view.camera_position.z, 1.0f};
  }
  f.params = {view.lighting ? 1.0f : 0.0f, view.time, view.grid_mode == 1 ? 1.0f : 0.0f, view.grid_fade};

  std::vector<SceneLight> list = frame_light_list(world);
  std::optional<std::size_t> main = main_light_index(list);
  if (main) {
    const SceneLight& l = list[*main];
    f.light_dir = {l.direction.x, l.direction.y, l.direction.z, 0};
    f.light_color = {l.color.x, l.color.y, l.color.z, 1.0f};
    f.ray_flags = {l.casts_rays ? 1.0f : 0.0f, 0, l.shadow_bias, l.shadow_strength};
    f.volumetric_flags = {l.cast_volumetric_shadows ? 1.0f : 0.0f, l.volumetric_shadow_strength, 0, 0};
  } else {
    f.light_dir = {-0.44943854f, -0.79900187f, -0.39950094f, 0};
    f.ray_flags = {0, 0, 0.02f, 1.0f};
    f.volumetric_flags = {0, 1.0f, 0, 0};
    // With no lights at all the scene gets a slightly overbright white from the default direction;
    // with only point or spot lights the main colour is black, so they alone light it.
    f.light_color = list.empty() ? Vec4{1.05f, 1.05f, 1.05f, 1.0f} : Vec4{0, 0, 0, 1.0f};
  }
  // Slots left unfilled keep the zeros of the initial Frame, and kind 0 reads as no light.
  for_each_slot(list, main, [&](std::size_t slot, const SceneLight& l) { f.lights[slot] = extra_light(l); });

  if (auto sky = world.get_resource<sky::SkyFrame>()) {
    f.sky_top = {sky->top.x, sky->top.y, sky->top.z, sky->active ? 1.0f : 0.0f};
    f.sky_horizon = {sky->horizon.x, sky->horizon.y, sky->horizon.z, sky->stars};
    f.sky_bottom = {sky->bottom.x, sky->bottom.y, sky->bottom.z, sky->intensity};
    f.sky_sun = {sky->sun_direction.x, sky->sun_direction.y, sky->sun_direction.z, static_cast<float>(sky->mode)};
  } else {
    f.sky_top = {0.08f, 0.16f, 0.35f, 0};
    f.sky_horizon = {0.55f, 0.7f, 0.95f, 0};
    f.sky_bottom = {0.03f, 0.04f, 0.08f, 1.0f};
    f.sky_sun = {0.3f, 0.8f, 0.2f, 0};
  }
  // Shadows start switched off: volume.x is 0 and the main channel in volume.y is -1.
  f.shadow_view_proj = Mat4{{0}};
  f.volume = {0, -1.0f, 0, 0};
  return f;
}

ShadeNeeds shade_needs(const Frame& frame) {
  // The shader's own tests, NaN included: uses_volume, the ray branch and the light
  // numbers shadow_visibility compares with the shadow map's (1 the main, 2 to 9 extra).
  bool shadow_map = false;
  for (int light = 1; light <= 9; ++light) shadow_map = shadow_map || frame.light_dir.w == static_cast<float>(light);
  ShadeNeeds needs;
  needs.shadows = frame.volume.x > 0.5f || frame.ray_flags.y > 0.5f || shadow_map;
  // Slots fill from 0, so the first one tells whether there are any. The negated comparison makes
  // a NaN count as needed, which a plain >= would not.
  needs.extra_lights = !(std::floor(frame.lights[0].color_kind.w) < 0.5f);
  return needs;
}

// Runs on a Frame already filled by frame_lights, with the world's lights unchanged since: the
// list is collected again and slots are matched purely by position, so a differing list would give
// channels to the wrong lights.
void apply_volume_channels(Frame& frame, const ecs::World& world, std::span<const VolumeChannel> channels) {
  // The volume is switched on even when channels is empty, which alone makes shade_needs report
  // shadows.
  frame.volume = {1.0f, -1.0f, 0, 0};
  std::vector<SceneLight> list = frame_light_list(world);
  std::optional<std::size_t> main = main_light_index(list);
  auto channel_of = [&](Entity e) -> const VolumeChannel* {
    for (const VolumeChannel& c : channels)
      if (c.entity == e) return &c;
    return nullptr;
  };
  if (main)
    if (const VolumeChannel* c = channel_of(list[*main].entity)) {
      frame.volume.y = static_cast<float>(c->channel);
      frame.volume.z = light_layers(list[*main]);
    }
  for_each_slot(list, main, [&](std::size_t slot, const SceneLight& l) {
    // A light without a channel keeps the -1 that extra_light wrote.
    if (const VolumeChannel* c = channel_of(l.entity)) {
      frame.lights[slot].shadow_params.z = static_cast<float>(c->channel);
      frame.lights[slot].shadow_params.w = light_layers(l);
    }
  });
}

}  // namespace zub::render
