#pragma once
// The post-processing plan of a frame: which full-screen passes run, in which
// order and between which targets, and the uniform blocks the passes share.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/post/settings.hpp"

namespace zub::post {

struct PostCamera {
  Mat4 view_proj;
  Vec3 position;
  Vec3 forward{0, 0, -1};
  bool orthographic = false;
  bool flip_y = false;
};

struct PostTargetInfo {
  std::string_view name;
  uint32_t divisor;
};
inline constexpr std::array<PostTargetInfo, 15> post_targets{{
    {"ao", 1}, {"ao_blur", 1}, {"color_a", 1}, {"color_b", 1}, {"bloom_down_1", 2}, {"bloom_down_2", 4},
    {"bloom_down_3", 8}, {"bloom_down_4", 16}, {"bloom_down_5", 32}, {"bloom_down_6", 64}, {"bloom_up_1", 2},
    {"bloom_up_2", 4}, {"bloom_up_3", 8}, {"bloom_up_4", 16}, {"bloom_up_5", 32},
}};
enum TargetIndex : uint32_t {
  T_AO = 0, T_AO_BLUR = 1, T_COLOR_A = 2, T_COLOR_B = 3, T_BLOOM_DOWN_1 = 4, T_BLOOM_UP_1 = 10,
};
struct Extent {
  uint32_t width = 1, height = 1;
  friend bool operator==(const Extent&, const Extent&) = default;
};
Extent target_extent(uint32_t index, uint32_t width, uint32_t height);

struct PostSlot {
  enum class Kind : uint8_t { None, Scene, Output, Target } kind = Kind::None;
  uint32_t target = 0;
  static PostSlot none() { return {}; }
  static PostSlot scene() { return {Kind::Scene, 0}; }
  static PostSlot output() { return {Kind::Output, 0}; }
  static PostSlot of(uint32_t index) { return {Kind::Target, index}; }
  friend bool operator==(const PostSlot&, const PostSlot&) = default;
};

// std140 blocks shared with the post shader.
struct alignas(16) Params {
  Vec4 color, exposure, glow, focus, ambient, image, fog, fog_extra;
};
struct alignas(16) VolumeBlock {
  Mat4 to_local;
  Vec4 shape, half, modes_a, modes_b;
  Params p;
};
struct alignas(16) PostBlock {
  Mat4 view_proj;
  Mat4 inv_view_proj;
  Vec4 camera_pos, camera_fwd, screen, info;
  Params base;
  VolumeBlock objects[8];
  Vec4 light_dir, light_color;
  Mat4 shadow_view_proj;
  Vec4 light_shadow;
};
struct PassBlock {
  Vec4 dst, a;
  uint8_t pad[224] = {};
};
static_assert(sizeof(Params) == 128);
static_assert(sizeof(VolumeBlock) == 256);
static_assert(offsetof(PostBlock, objects) == 320);
static_assert(offsetof(PostBlock, light_dir) == 2368);
static_assert(offsetof(PostBlock, shadow_view_proj) == 2400);
static_assert(sizeof(PostBlock) == 2480);
static_assert(sizeof(PassBlock) == 256);

struct PostPass {
  PostSlot target;
  PostSlot input_a;
  PostSlot input_b;
  std::string_view entry;
  PassBlock block;
};

struct PostPlan {
  std::vector<PostPass> passes;
  Settings camera;
  PostBlock post;
};

// The fog light as the post block takes it.
struct PostLight {
  Vec3 direction;
  Vec3 color;
  float shadow_strength = 1;
  float volumetric_shadow_strength = 1;
  bool volumetric = false;
};

// Gathers the world's post volumes; nothing when no effect is active.
std::optional<PostPlan> plan(const ecs::World& world, const PostCamera& camera, uint32_t width, uint32_t height);

// The same from volumes already gathered and sorted by hierarchy position.
std::optional<PostPlan> plan_from_volumes(std::vector<VolumeEntry> entries, const PostCamera& camera,
                                          const PostLight& light, uint32_t width, uint32_t height);

}  // namespace zub::post
