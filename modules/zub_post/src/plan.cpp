// Gathering post volumes, the camera settings, the uniform blocks and the pass list.
#include "zub/post/plan.hpp"

#include <algorithm>
#include <cmath>

#include "zub/core/matrix.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/lights/lights.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::post {

using gamesys::post::Override;
using gamesys::post::VolumeAffect;
using gamesys::post::VolumeShape;
using ecs::Entity;

// Turns the post volumes of a world into one frame's work: blended camera settings, a filled
// uniform block and an ordered pass list. plan() collects the active volumes with their hierarchy
// positions and hands them to plan_from_volumes(), which splits them in two groups. Camera volumes
// are folded into one Settings value at the camera position; object volumes are copied one by one
// into the block. The passes then form a chain in which each colour pass reads the slot the one
// before it wrote. Nothing is drawn here: passes only name slots and shader entries.
Extent target_extent(uint32_t index, uint32_t width, uint32_t height) {
  const uint32_t d = post_targets[index].divisor;
  return {std::max(width / d, 1u), std::max(height / d, 1u)};
}

namespace {

// Packs the mode into a float because modes_a and modes_b are Vec4: 1 for On, 2 for Off, 0 for
// anything else.
float mode_value(Override mode) { return mode == Override::On ? 1.0f : (mode == Override::Off ? 2.0f : 0.0f); }

// Settings::fog_shadow_density has no place in Params; plan_from_volumes() puts it into
// light_shadow.w instead.
Params params_of(const Settings& s) {
  Params p;
  p.color = {s.saturation, s.contrast, s.temperature, 0};
  p.exposure = {s.ev, s.tonemap == Tonemap::Filmic ? 1.0f : 0.0f, 0, 0};
  p.glow = {s.glow_threshold, s.glow_intensity, s.glow_radius, 0};
  p.focus = {s.focus_distance, s.focus_range, s.focus_strength, 0};
  p.ambient = {s.ambient_radius, s.ambient_strength, float(ao_samples(s.ambient_quality)), 0};
  p.image = {s.fxaa, s.sharpen, 0, 0};
  p.fog = {s.fog_density, s.fog_tint.x, s.fog_tint.y, s.fog_tint.z};
  p.fog_extra = {s.fog_scattering, s.fog_max_distance, s.fog_shadow_samples, s.fog_shadow_strength};
  return p;
}

// A volume's own values, as stored.
Params params_of(const PostEffects& e) {
  // The slots must match the Settings overload one for one, since both fill the same Params
  // layout: a value moved in one has to move in the other and in the shader.
  Params p;
  p.color = {e.color.saturation, e.color.contrast, e.color.temperature, 0};
  p.exposure = {e.exposure.ev, e.exposure.tonemap == Tonemap::Filmic ? 1.0f : 0.0f, 0, 0};
  p.glow = {e.glow.threshold, e.glow.intensity, e.glow.radius, 0};
  p.focus = {e.focus.distance, e.focus.range, e.focus.strength, 0};
  p.ambient = {e.ambient.radius, e.ambient.strength, float(ao_samples(e.ambient.quality)), 0};
  p.image = {e.image.fxaa ? 1.0f : 0.0f, e.image.sharpen, 0, 0};
  p.fog = {e.fog.density, e.fog.tint.x, e.fog.tint.y, e.fog.tint.z};
  p.fog_extra = {e.fog.scattering, e.fog.max_distance, float(e.fog.shadow_samples), e.fog.shadow_strength};
  return p;
}

bool away(float v, float from) { return std::fabs(v - from) > 0.001f; }

}  // namespace

std::optional<PostPlan> plan(const ecs::World& world, const PostCamera& camera, uint32_t width, uint32_t height) {
  std::vector<VolumeEntry> entries;
  {
    auto storage = world.storage_ref<PostVolume>();
    if (!storage) return std::nullopt;
    std::vector<Entity> listing;
    for (Entity root : scene::root_entities(world)) {
      auto subtree = scene::collect_subtree(world, root);
      listing.insert(listing.end(), subtree.begin(), subtree.end());
    }
    // Pairs of entity and listing index, sorted by entity, so each volume finds its position by
    // binary search instead of a walk through the listing. A listing C, A, B becomes (A,1), (B,2),
    // (C,0).
    std::vector<std::pair<Entity, uint64_t>> order;
    order.reserve(listing.size());
    for (size_t i = 0; i < listing.size(); ++i) order.emplace_back(listing[i], i);
    std::sort(order.begin(), order.end());
    auto entities = storage->dense();
    auto values = storage->values();
    const size_t n = std::min(entities.size(), values.size());
    for (size_t k = 0; k < n; ++k) {
      Entity e = entities[k];
      if (!scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, "PostVolume")) continue;
      Mat4 matrix;
      if (auto g = world.get<scene::GlobalTransform>(e)) matrix = g->matrix;
      // Stays at the maximum for an entity that no root leads to, which sorts it behind every
      // listed one.
      uint64_t position = UINT64_MAX;
      // Index 0 is the smallest possible, so the search stops at the entity's own pair if there is
      // one; otherwise it stops at a later entity or the end, hence the check that follows.
      auto it = std::lower_bound(order.begin(), order.end(), std::pair{e, uint64_t{0}});
      if (it != order.end() && it->first == e) position = it->second;
      entries.push_back(VolumeEntry::make(values[k], matrix, position));
    }
  }
  if (entries.empty()) return std::nullopt;
  // Storage order says nothing about the hierarchy, so the order plan_from_volumes() expects is
  // made here.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const VolumeEntry& a, const VolumeEntry& b) { return a.position < b.position; });
  const lights::SunLight sun = lights::main_directional_light(world);
  // The light is built by position, so these values must follow the field order of PostLight.
  return plan_from_volumes(std::move(entries), camera,
                           {sun.direction, sun.color, sun.shadow_strength, sun.volumetric_shadow_strength,
                            sun.volumetric},
                           width, height);
}

std::optional<PostPlan> plan_from_volumes(std::vector<VolumeEntry> entries, const PostCamera& camera,
                                          const PostLight& light, uint32_t width, uint32_t height) {
  std::vector<VolumeEntry> camera_volumes, object_volumes;
  for (VolumeEntry& e : entries) {
    // A Global volume belongs to the camera group even when it is set to affect objects.
    bool object = e.volume.shape != VolumeShape::Global && e.volume.affect == VolumeAffect::Objects;
    (object ? object_volumes : camera_volumes).push_back(std::move(e));
  }
  std::stable_sort(camera_volumes.begin(), camera_volumes.end(), applied_before);
  std::stable_sort(object_volumes.begin(), object_volumes.end(), applied_before);
  // PostBlock::objects has 8 elements and the loop that fills it has no bounds check of its own,
  // so the cut must come before it.
  if (object_volumes.size() > 8) object_volumes.resize(8);

  Settings s;
  // The order matters because each volume blends over the result so far. With ev 0 at the start, a
  // volume of ev 1 at influence 1 and then one of ev 3 at 0.5 give 2; the other way round they
  // give 1.
  for (const VolumeEntry& e : camera_volumes) s.apply(e.volume.effects, influence(e, camera.position));

  // An object volume can need a pass while the camera settings are neutral, so its effects are
  // flagged separately. Only On raises a flag, and glow, focus, ambient and fog also need a
  // strength above zero.
  bool f_color = false, f_exposure = false, f_glow = false, f_focus = false, f_ambient = false, f_image = false,
       f_fog = false;
  for (const VolumeEntry& e : object_volumes) {
    const PostEffects& fx = e.volume.effects;
    f_color |= fx.color.mode == Override::On;
    f_exposure |= fx.exposure.mode == Override::On;
    f_glow |= fx.glow.mode == Override::On && fx.glow.intensity > 0;
    f_focus |= fx.focus.mode == Override::On && fx.focus.strength > 0;
    f_ambient |= fx.ambient.mode == Override::On && fx.ambient.strength > 0;
    f_image |= fx.image.mode == Override::On;
    f_fog |= fx.fog.mode == Override::On && fx.fog.density > 0;
  }
  const bool any_flag = f_color || f_exposure || f_glow || f_focus || f_ambient || f_image || f_fog;
  // Filmic counts by itself, as it is a choice and not an amount that could be compared with a
  // neutral value.
  const bool active = away(s.saturation, 1) || away(s.contrast, 1) || away(s.temperature, 0) || away(s.ev, 0) ||
                      s.glow_intensity > 0.001f || s.focus_strength > 0.001f || s.ambient_strength > 0.001f ||
                      s.fxaa > 0.001f || s.sharpen > 0.001f || s.fog_density > 0.001f ||
                      s.tonemap == Tonemap::Filmic || any_flag;
  if (!active) return std::nullopt;

  PostPlan out;
  out.camera = s;
  // At least one pixel each way, because the sizes are divided by below.
  const uint32_t w = std::max(width, 1u), h = std::max(height, 1u);
  PostBlock& post = out.post;
  post = PostBlock{};
  post.view_proj = camera.view_proj;
  post.inv_view_proj = general_inverse(camera.view_proj);
  post.camera_pos = {camera.position.x, camera.position.y, camera.position.z, camera.orthographic ? 1.0f : 0.0f};
  // Kept when the camera's forward has zero, infinite or NaN length, where normalising would put
  // unusable numbers into the block.
  Vec3 fwd{0, 0, -1};
  const float fl = length(camera.forward);
  if (fl > 0 && std::isfinite(fl)) fwd = camera.forward / fl;
  post.camera_fwd = {fwd.x, fwd.y, fwd.z, 0};
  post.screen = {float(w), float(h), 1.0f / float(w), 1.0f / float(h)};
  // The last value scales with the height, 14 at 1080 rows and 28 at 2160, so it stays the same
  // share of the picture.
  post.info = {float(object_volumes.size()), float(ao_samples(s.ambient_quality)), camera.flip_y ? 1.0f : 0.0f,
               14.0f * float(h) / 1080.0f};
  post.base = params_of(s);
  for (size_t i = 0; i < object_volumes.size(); ++i) {
    const VolumeEntry& e = object_volumes[i];
    const PostEffects& fx = e.volume.effects;
    VolumeBlock& v = post.objects[i];
    v.to_local = e.to_local;
    // Blend distance and weight get the same limits as in influence().
    v.shape = {e.volume.shape == VolumeShape::Sphere ? 1.0f : 0.0f, std::max(e.volume.blend_distance, 0.0f),
               std::clamp(e.volume.weight, 0.0f, 1.0f), e.radius};
    v.half = {e.half.x, e.half.y, e.half.z, 0};
    v.modes_a = {mode_value(fx.color.mode), mode_value(fx.exposure.mode), mode_value(fx.glow.mode),
                 mode_value(fx.focus.mode)};
    v.modes_b = {mode_value(fx.ambient.mode), mode_value(fx.image.mode), mode_value(fx.fog.mode), 0};
    v.p = params_of(fx);
  }
  post.light_dir = {light.direction.x, light.direction.y, light.direction.z, 0};
  post.light_color = {light.color.x, light.color.y, light.color.z, 1};
  post.shadow_view_proj = Mat4::identity();
  post.light_shadow = {light.volumetric ? 1.0f : 0.0f, std::clamp(light.shadow_strength, 0.0f, 4.0f),
                       std::clamp(light.volumetric_shadow_strength, 0.0f, 8.0f),
                       std::clamp(s.fog_shadow_density, 0.0f, 8.0f)};

  // The pass list.
  const bool ao = f_ambient || s.ambient_strength > 0.001f;
  // These tests use the same limits as the check for activity above. Colour and exposure are
  // missing because they add no pass of their own; fs_final is in every plan.
  const bool focus = f_focus || s.focus_strength > 0.001f;
  const bool fog = f_fog || s.fog_density > 0.001f;
  const bool bloom = f_glow || s.glow_intensity > 0.001f;
  const bool image = f_image || s.fxaa > 0.001f || s.sharpen > 0.001f;

  auto extent_of = [&](PostSlot slot) -> Extent {
    if (slot.kind == PostSlot::Kind::Target) return target_extent(slot.target, w, h);
    return {w, h};
  };
  // Appends a pass with the sizes it needs: dst holds the target's size and its inverse, a.xy the
  // inverse size of the first input. At 1920x1080, bloom_down_2 gets 480x270 in dst and 1/960,
  // 1/540 in a.xy.
  auto add = [&](PostSlot target, PostSlot a, PostSlot b, std::string_view entry, bool final_pass = false) {
    PostPass pass{target, a, b, entry, {}};
    Extent d = extent_of(target);
    pass.block.dst = {float(d.width), float(d.height), 1.0f / float(d.width), 1.0f / float(d.height)};
    if (a.kind != PostSlot::Kind::None) {
      Extent ea = extent_of(a);
      pass.block.a.x = 1.0f / float(ea.width);
      pass.block.a.y = 1.0f / float(ea.height);
    }
    if (final_pass) {
      pass.block.a.z = bloom ? 1.0f : 0.0f;
      pass.block.a.w = 1.0f;
    }
    out.passes.push_back(pass);
  };
  PostSlot current = PostSlot::scene();
  // Alternates between the two colour targets so that no pass reads the target it writes.
  auto next_color = [&] {
    return current == PostSlot::of(T_COLOR_A) ? PostSlot::of(T_COLOR_B) : PostSlot::of(T_COLOR_A);
  };
  if (ao) {
    add(PostSlot::of(T_AO), PostSlot::none(), PostSlot::none(), "fs_ao");
    add(PostSlot::of(T_AO_BLUR), PostSlot::of(T_AO), PostSlot::none(), "fs_ao_blur");
    add(PostSlot::of(T_COLOR_A), PostSlot::scene(), PostSlot::of(T_AO_BLUR), "fs_ao_apply");
    current = PostSlot::of(T_COLOR_A);
  }
  // Focus runs before fog, so fog is laid over the blurred picture. With ambient on as well, the
  // results go to color_a, color_b and color_a again.
  for (auto [on, entry] : {std::pair{focus, "fs_dof"}, {fog, "fs_fog"}}) {
    if (!on) continue;
    PostSlot dst = next_color();
    add(dst, current, PostSlot::none(), entry);
    current = dst;
  }
  if (bloom) {
    // Bloom branches off: it reads current but leaves it unchanged, and its result joins the
    // picture only as the second input of fs_final.
    add(PostSlot::of(T_BLOOM_DOWN_1), current, PostSlot::none(), "fs_bloom_prefilter");
    for (uint32_t i = 1; i < 6; ++i)
      add(PostSlot::of(T_BLOOM_DOWN_1 + i), PostSlot::of(T_BLOOM_DOWN_1 + i - 1), PostSlot::none(), "fs_bloom_down");
    PostSlot previous = PostSlot::of(T_BLOOM_DOWN_1 + 5);
    // Climbs back from the smallest level: bloom_up_5 combines bloom_down_6 with bloom_down_5, and
    // bloom_up_1 comes last. The unsigned counter ends at 0, before it could wrap.
    for (uint32_t level = 5; level >= 1; --level) {
      PostSlot up = PostSlot::of(T_BLOOM_UP_1 + level - 1);
      add(up, previous, PostSlot::of(T_BLOOM_DOWN_1 + level - 1), "fs_bloom_up");
      previous = up;
    }
  }
  // The image pass needs the finished picture as input, so fs_final then writes to the free colour
  // target and fs_image writes the output.
  PostSlot final_target = image ? next_color() : PostSlot::output();
  add(final_target, current, bloom ? PostSlot::of(T_BLOOM_UP_1) : PostSlot::none(), "fs_final", true);
  if (image) add(PostSlot::output(), final_target, PostSlot::none(), "fs_image");
  return out;
}

}  // namespace zub::post
