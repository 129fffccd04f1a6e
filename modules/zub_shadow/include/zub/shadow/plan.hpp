#pragma once
// Which lights of a view get stencil shadow volumes, which casters each needs,
// whether a caster's volume must be capped, and which caster groups can be kept
// on the GPU from earlier frames. Plain records in, a plan out; no GPU.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/entity.hpp"
#include "zub/gamesys/components/light.hpp"

namespace zub::shadow {

using ecs::Entity;

struct ShadowView {
  Mat4 view_projection;
  Vec3 camera_position;
  float orthographic_length = 0;  // fallback volume length of an orthographic camera
  uint32_t width = 0;
  uint32_t height = 0;
  bool perspective = true;
  bool near_depth_one = false;
  // The world box of everything the view draws that reads the mask; absent: unknown.
  std::optional<std::array<Vec3, 2>> receivers;
};

enum class VolumeLightKind : uint8_t { Directional = 0, Point = 1, Spot = 2 };

struct VolumeLight {
  Entity entity;
  float brightness = 0;  // largest colour channel, above 0
  Vec3 position;
  Vec3 direction{0, 0, -1};  // where the light travels
  float range = 0;
  float cone_angle = 0;  // full angle, degrees
  VolumeLightKind kind = VolumeLightKind::Directional;
  gamesys::LightShadow shadow;
  bool main_light = false;
};

struct GeometryKey {
  uint64_t a = 0, b = 0;
};

struct VolumeCaster {
  Mat4 world;
  Entity entity;
  GeometryKey geometry_key;
  Vec3 bounds_min;
  Vec3 bounds_max;
  uint32_t triangle_count = 0;
  uint32_t edge_count = 0;
  uint32_t layers = 1;
  bool closed = true;
  bool double_sided = false;
  bool dynamic = false;
};

struct CasterChange {
  Mat4 last_world;
  uint64_t changed_frame = 0;  // 0: no change recorded
  uint64_t seen_frame = 0;
};

struct EntityHash {
  size_t operator()(Entity e) const { return (uint64_t{e.generation} << 32 | e.index) * 0x9E3779B97F4A7C15ull >> 7; }
};

// What the planner reads of the shadow-volume pass state.
struct PlanHistory {
  std::unordered_map<Entity, CasterChange, EntityHash> caster_changes;
  uint64_t frame_number = 0;
};

struct ScissorRect {
  int32_t x = 0, y = 0;
  uint32_t width = 0, height = 0;
  friend bool operator==(const ScissorRect&, const ScissorRect&) = default;
};

struct Plane {
  Vec3 n;
  float d = 0;
};

struct LightVector {
  uint32_t kind = 0;  // 0 directional (travel direction), 1 positional (world position)
  Vec3 value;
};

struct CasterRef {
  uint64_t index = 0;
  bool caps = false;
  bool two_sided = false;
};

struct CasterGroup {
  std::vector<CasterRef> casters;
  uint64_t key = 0;
  bool cacheable = false;
};

struct SamplePlan {
  CasterGroup cached;
  CasterGroup regenerated;
  LightVector light;
  float weight = 0;
};

struct LightPlan {
  std::vector<SamplePlan> samples;
  std::vector<uint64_t> casters;  // nearest first, within the budget
  Entity entity;
  std::optional<ScissorRect> scissor;
  gamesys::LightShadow shadow;
  Vec3 position;
  Vec3 direction;
  float range = 0;
  float cone_angle = 0;
  VolumeLightKind kind = VolumeLightKind::Directional;
  uint32_t channel = 0;
  float extrusion_length = 0;  // 0: to infinity
  float bias = 0;
  // A directional light's infinite volumes may end past this plane: the view's
  // receivers and its near plane lie inside it (n.p + d >= 0), so no line of sight to
  // a receiver reaches the part of a volume beyond it.
  std::optional<Plane> far_plane;
};

struct ShadowPlan {
  std::vector<LightPlan> light_plans;
  std::vector<Entity> skipped_lights;
};

struct ShadowVolumeStats {
  uint64_t triangles = 0;
  uint64_t gpu_bytes = 0;
  uint32_t lights = 0, casters = 0, volumes = 0, regenerated = 0, cached = 0, dispatches = 0, draw_calls = 0;
  float gpu_ms = 0;
  uint32_t culled_layer = 0, culled_range = 0, culled_distance = 0, culled_frustum = 0, culled_small = 0,
           static_only = 0;
  uint32_t fallback_transparent = 0, fallback_alpha_tested = 0, fallback_budget = 0, fallback_invalid = 0,
           over_light_budget = 0;
};

using FrustumPlanes = std::array<Plane, 6>;
using NearRect = std::array<Vec3, 4>;

ShadowPlan plan_shadow_volumes(const ShadowView& view, std::span<const VolumeLight> lights,
                               std::span<const VolumeCaster> casters, const gamesys::shadow::ShadowSettings& settings,
                               const PlanHistory& history, ShadowVolumeStats& stats);

// Left, right, bottom, top, near, far; normalised, inside where n.p + d >= 0.
FrustumPlanes frustum_planes(const Mat4& view_projection);
NearRect near_rectangle(const Mat4& view_projection, bool near_depth_one);

// A face of the receivers' box that a directional light travelling along `direction`
// leaves through, pushed out to a coarse step so that small moves keep it, with the
// camera's near rectangle inside; of those the one that ends the casters' volumes
// soonest. None without a box or such a face.
struct Sphere {
  Vec3 center;
  float radius = 0;
};
std::optional<Plane> volume_far_plane(const ShadowView& view, const NearRect& near, Vec3 direction,
                                      std::span<const Sphere> casters);

// The extrusion length of a caster (bounding sphere in world space) for one light
// sample: the light's own, or with a far plane the least length that carries the
// whole sphere past it; 0 extrudes to infinity.
float volume_length(const LightPlan& light, const LightVector& sample, Vec3 center, float radius);

bool swept_sphere_visible(const FrustumPlanes& planes, Vec3 a, float ra, Vec3 b, float rb);
bool needs_caps(const NearRect& near, const LightVector& light, Vec3 center, float radius, float bias);
std::optional<ScissorRect> light_scissor(const ShadowView& view, Vec3 position, float range, VolumeLightKind kind);

}  // namespace zub::shadow
