// Shadow-volume planning: light priority, caster culling and budget, light
// samples, caps and the cache keys of the caster groups.
#include "zub/shadow/plan.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "zub/core/matrix.hpp"
#include "zub/shadow/siphash.hpp"

namespace zub::shadow {

namespace {

// Serves as the main light's priority, above any ordinary brightness ratio, and as the starting
// extent of the empty screen rectangle in light_scissor.
constexpr float kMaxF32 = std::numeric_limits<float>::max();

// Positive on the side the normal points to. The result is a length only while the normal is a
// unit vector, so code that builds a plane divides by the normal's length first.
float plane_distance(const Plane& p, Vec3 v) { return p.n.x * v.x + p.n.y * v.y + p.n.z * v.z + p.d; }

// IEEE-754 total order as a signed integer key.
int32_t total_order_key(float f) {
  // The shift gives all ones for a negative float and zero otherwise; halved as unsigned, it flips
  // every bit but the sign. So -2.0f (0xC0000000) becomes 0xBFFFFFFF and -1.0f (0xBF800000)
  // becomes 0xC07FFFFF, which compare in the right order as integers. NaN gets a fixed place too,
  // so the sorts below keep a valid ordering.
  int32_t bits = std::bit_cast<int32_t>(f);
  return bits ^ static_cast<int32_t>(static_cast<uint32_t>(bits >> 31) >> 1);
}

// Normalised, or nothing when the length is zero or not finite.
std::optional<Vec3> try_normalize(Vec3 v) {
  float len = length(v);
  // Written as a negated comparison so that a NaN length is rejected along with zero.
  if (!(len > 0) || !std::isfinite(len)) return std::nullopt;
  Vec3 n = v / len;
  if (!is_finite(n)) return std::nullopt;
  return n;
}

// Gives the factor that turns a local radius into a world radius: axis scales of 1, 3 and 2 give
// 3. A NaN column is passed over, while an infinite one comes through and is rejected by the
// caller's finite test.
float largest_axis_length(const Mat4& m) {
  float best = 0;
  for (int c = 0; c < 3; ++c) {
    float len = std::sqrt(m.m[4 * c] * m.m[4 * c] + m.m[4 * c + 1] * m.m[4 * c + 1] + m.m[4 * c + 2] * m.m[4 * c + 2]);
    if (!std::isnan(len)) best = std::max(best, len);
  }
  return best;
}

// A caster that moved in frame 100 counts as settled again from frame 130. A changed_frame of 0
// means no move since it was first seen, and an unknown entity is settled as well. The view test
// and the choice of group both ask this, and their answers must agree.
bool settled(const PlanHistory& history, Entity entity) {
  auto it = history.caster_changes.find(entity);
  if (it == history.caster_changes.end() || it->second.changed_frame == 0) return true;
  return history.frame_number >= it->second.changed_frame + 30;
}

// A caster that passed the tests for one light, with its world-space sphere. The index refers to
// the caller's caster span, so it stays usable after sorting and cutting.
struct Candidate {
  uint64_t index;
  Vec3 center;
  float radius;
  float camera_distance;
};

// Saturating float to i32 with NaN as 0.
int64_t to_int(float v) {
  if (std::isnan(v)) return 0;
  // As a float this constant is 2147483648, so the comparison catches every value that would not
  // fit before the cast is reached.
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483648LL;
  return static_cast<int64_t>(v);
}

}  // namespace

// Each plane is a sum or difference of matrix rows, from the clip rules -w <= x <= w, -w <= y <= w
// and 0 <= z <= w. Depth starts at 0 here, which is why the fifth plane is the third row alone.
// Normals point into the view.
FrustumPlanes frustum_planes(const Mat4& m) {
  auto row = [&](int r) { return Vec4{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; };
  Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  auto add = [](Vec4 a, Vec4 b) { return Vec4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; };
  auto sub = [](Vec4 a, Vec4 b) { return Vec4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; };
  std::array<Vec4, 6> raw{add(r3, r0), sub(r3, r0), add(r3, r1), sub(r3, r1), r2, sub(r3, r2)};
  FrustumPlanes out;
  for (int i = 0; i < 6; ++i) {
    Vec3 n{raw[i].x, raw[i].y, raw[i].z};
    // A row without a normal, as an infinite far plane gives, would divide by zero. With the floor
    // its normal stays zero and the sign of w alone decides the test.
    float len = std::max(length(n), 1e-20f);
    out[i] = {n / len, raw[i].w / len};
  }
  return out;
}

// Takes four clip-space corners back through the inverse matrix. They run round the rectangle, so
// that q[i] and q[i + 1] always share an edge; needs_caps builds its side planes on that order.
NearRect near_rectangle(const Mat4& view_projection, bool near_depth_one) {
  Mat4 inv = general_inverse(view_projection);
  const float depth = near_depth_one ? 1.0f : 0.0f;
  const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  NearRect out;
  for (int i = 0; i < 4; ++i) {
    Vec4 h = transform4(inv, {corners[i][0], corners[i][1], depth, 1});
    out[i] = Vec3{h.x, h.y, h.z} / h.w;
  }
  return out;
}

// Distance plus radius changes linearly between the two ends, so if both spheres are outside the
// same plane, everything swept between them is too. Ends outside different planes are kept, which
// may let an unseen caster through but drops none that is seen.
bool swept_sphere_visible(const FrustumPlanes& planes, Vec3 a, float ra, Vec3 b, float rb) {
  for (const Plane& p : planes) {
    bool a_in = plane_distance(p, a) >= -ra;
    bool b_in = plane_distance(p, b) >= -rb;
    if (!a_in && !b_in) return false;
  }
  return true;
}

// Encloses the space between the light and the near rectangle in planes. A caster sphere wholly
// outside one of them cannot throw shadow on the near rectangle, so its volume can be counted
// without caps. Every doubtful case answers true, the costlier choice.
bool needs_caps(const NearRect& q, const LightVector& light, Vec3 center, float radius, float bias) {
  Plane planes[6];
  int count = 0;
  const Vec3 P = (q[0] + q[1] + q[2] + q[3]) * 0.25f;
  auto degenerate = [](Vec3 e) {
    float len = length(e);
    return !(len >= 1e-8f) || !std::isfinite(len);
  };
  if (light.kind == 1) {
    const Vec3 L = light.value;
    // The mean of the pyramid's five corners, a point inside it. Comparing each plane with this
    // point tells which way its normal has to be turned to face inwards.
    const Vec3 T = (P * 4.0f + L) / 5.0f;
    for (int i = 0; i < 4; ++i) {
      Vec3 e = cross(q[i] - L, q[(i + 1) % 4] - L);
      // The light lies in line with this edge, so the pyramid has no usable side here and caps are
      // taken.
      if (degenerate(e)) return true;
      Vec3 n = e / length(e);
      if (dot(n, L) <= dot(n, T)) planes[count++] = {n, -dot(n, L)};
      else planes[count++] = {-n, dot(n, L)};
    }
    // The near plane itself, turned towards the light: a caster beyond the rectangle as seen from
    // the light cannot shadow it.
    Vec3 e = cross(q[1] - q[0], q[2] - q[0]);
    if (degenerate(e)) return true;
    Vec3 n = e / length(e);
    if (dot(n, q[0]) <= dot(n, L)) planes[count++] = {n, -dot(n, q[0])};
    else planes[count++] = {-n, dot(n, q[0])};
    // A plane through the light facing the rectangle excludes casters behind the light. It is used
    // only when all four corners lie ahead of it, since otherwise it would cut away part of the
    // pyramid.
    if (auto u = try_normalize(P - L)) {
      bool all = true;
      for (int i = 0; i < 4; ++i) all = all && dot(q[i] - L, *u) > 0;
      if (all) planes[count++] = {*u, -dot(*u, L)};
    }
  } else {
    auto D = try_normalize(light.value);
    if (!D) return true;
    // For a directional light the space is a prism running from the rectangle against the light,
    // and one unit upstream of the centre is a point inside it.
    const Vec3 T = P - *D;
    for (int i = 0; i < 4; ++i) {
      Vec3 e = cross(q[(i + 1) % 4] - q[i], -*D);
      // An edge parallel to the light spans no side plane. Leaving a plane out only makes the
      // enclosed space larger, so caps may be asked for more often but not missed.
      if (degenerate(e)) continue;
      Vec3 n = e / length(e);
      if (dot(n, q[i]) <= dot(n, T)) planes[count++] = {n, -dot(n, q[i])};
      else planes[count++] = {-n, dot(n, q[i])};
    }
    Vec3 e = cross(q[1] - q[0], q[2] - q[0]);
    if (!degenerate(e)) {
      Vec3 n = e / length(e);
      // With the light nearly within the near plane, the reference point lies almost on that plane
      // and could not reliably tell its two sides apart.
      if (std::fabs(dot(n, *D)) > 1e-4f) {
        if (dot(n, T) < dot(n, q[0])) planes[count++] = {-n, dot(n, q[0])};
        else planes[count++] = {n, -dot(n, q[0])};
      }
    }
  }
  if (count == 0) return true;
  // The sphere is widened by the bias and a small margin: radius 1 and bias 0.02 must be more than
  // 1.021 outside a plane. A NaN distance fails the comparison below and leaves the answer at
  // caps.
  const float limit = -(radius + std::fabs(bias) + 0.001f);
  for (int i = 0; i < count; ++i)
    if (plane_distance(planes[i], center) < limit) return false;
  return true;
}

namespace {

// Below this a face is too nearly along the light for its plane to shorten anything.
constexpr float least_exit_cosine = 0.1f;

// How far along `direction` the sphere travels until it is wholly past the plane; 0
// when it already is or never will be.
float length_past(const Plane& plane, Vec3 direction, const Sphere& s) {
  const float toward = -dot(plane.n, direction);
  // Half the cosine demanded when the plane was chosen, because a soft light's samples lean away
  // from the main direction and may meet the plane at a flatter angle.
  if (!(toward >= least_exit_cosine * 0.5f)) return 0;
  // With the centre 4 units before the plane, radius 1 and a closing rate of 0.5, the sphere has
  // to travel (4 + 1) / 0.5 = 10 units. Callers read 0 as an endless volume.
  const float length = (dot(plane.n, s.center) + plane.d + s.radius) / toward;
  return length > 0 && std::isfinite(length) ? length : 0;
}

}  // namespace

// Picks one face of the receivers' box through which the light leaves, as nothing beyond it can
// show a shadow. Of the faces the camera allows, the one with the smallest total volume length
// over the casters wins; with no such face the volumes stay infinite.
std::optional<Plane> volume_far_plane(const ShadowView& view, const NearRect& near, Vec3 direction,
                                      std::span<const Sphere> casters) {
  if (!view.receivers || !view.perspective) return std::nullopt;
  const auto u = try_normalize(direction);
  const Vec3 lo = (*view.receivers)[0], hi = (*view.receivers)[1];
  if (!u || !is_finite(lo) || !is_finite(hi) || !(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)) return std::nullopt;
  // A power of two near a 256th of the box: the plane moves only when the box grows
  // past a step, so kept volumes stay kept while things move inside it.
  const float size = std::max(length(hi - lo), 1e-3f);
  // A box diagonal of 100 gives 100 / 256 = 0.39, rounded up to a step of 0.5.
  const float step = std::exp2(std::ceil(std::log2(size / 256)));
  std::optional<Plane> best;
  float best_cost = 0, best_cosine = 0;
  for (int axis = 0; axis < 3; ++axis)
    for (float sign : {-1.0f, 1.0f}) {
      Vec3 out{};
      out[axis] = sign;
      if (!(dot(out, *u) >= least_exit_cosine)) continue;
      // Measured along the outward direction, so that low and high faces share the same arithmetic
      // below.
      const float face = sign > 0 ? hi[axis] : -lo[axis];
      // Outside the box by up to a step.
      const Plane plane{-out, (std::floor(face / step) + 1) * step};
      // needs_caps treats volumes as endless. Requiring the eye and all near corners strictly
      // inside the plane keeps the cut end of a volume away from them, so its answer still holds.
      bool holds_view = std::isfinite(plane.d) && dot(plane.n, view.camera_position) + plane.d > 0;
      for (const Vec3& q : near) holds_view = holds_view && dot(plane.n, q) + plane.d > 0;
      if (!holds_view) continue;
      // What stays infinite counts as crossing the whole box.
      float cost = 0;
      for (const Sphere& s : casters) {
        const float length = length_past(plane, *u, s);
        cost += length > 0 ? length : size / dot(out, *u);
      }
      // Alike, the face the light meets most squarely.
      const float cosine = dot(out, *u);
      if (!best || cost < best_cost || (cost == best_cost && cosine > best_cosine))
        best = plane, best_cost = cost, best_cosine = cosine;
    }
  return best;
}

// The length differs from caster to caster when a far plane is set, since each sphere has its own
// distance to it. The sample's own direction is used, not the light's. Zero means the volume runs
// to infinity.
float volume_length(const LightPlan& light, const LightVector& sample, Vec3 center, float radius) {
  if (!light.far_plane || light.extrusion_length > 0 || sample.kind != 0) return light.extrusion_length;
  const auto u = try_normalize(sample.value);
  return u ? length_past(*light.far_plane, *u, {center, radius}) : 0.0f;
}

// Projects the eight corners of the cube around the light's range and takes their bounds. No value
// means the whole view has to be drawn.
std::optional<ScissorRect> light_scissor(const ShadowView& view, Vec3 position, float range, VolumeLightKind kind) {
  if (kind == VolumeLightKind::Directional) return std::nullopt;
  float min_x = kMaxF32, min_y = kMaxF32, max_x = -kMaxF32, max_y = -kMaxF32;
  for (int n = 0; n < 8; ++n) {
    Vec3 c{position.x + ((n & 1) ? range : -range), position.y + ((n & 2) ? range : -range),
           position.z + ((n & 4) ? range : -range)};
    Vec4 clip = transform4(view.view_projection, {c.x, c.y, c.z, 1});
    // A corner at or behind the eye has no meaningful projection, and bounds taken from the rest
    // could be too small.
    if (!(clip.w > 1e-4f)) return std::nullopt;
    float x = clip.x / clip.w, y = clip.y / clip.w;
    min_x = std::min(min_x, x), max_x = std::max(max_x, x);
    min_y = std::min(min_y, y), max_y = std::max(max_y, y);
  }
  // Maps -1 to 0 and 1 to the full size, so 0 on a width of 1920 gives 960. Because of the clamp,
  // a light wholly to one side ends with both edges equal and a size of zero, which the recording
  // skips.
  auto px = [](float v, uint32_t size) { return (std::clamp(v, -1.0f, 1.0f) * 0.5f + 0.5f) * float(size); };
  int64_t x0 = std::max<int64_t>(to_int(std::floor(px(min_x, view.width))), 0);
  int64_t y0 = std::max<int64_t>(to_int(std::floor(px(min_y, view.height))), 0);
  int64_t x1 = std::min<int64_t>(to_int(std::ceil(px(max_x, view.width))), view.width);
  int64_t y1 = std::min<int64_t>(to_int(std::ceil(px(max_y, view.height))), view.height);
  return ScissorRect{static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                     static_cast<uint32_t>(std::max<int64_t>(x1 - x0, 0)),
                     static_cast<uint32_t>(std::max<int64_t>(y1 - y0, 0))};
}

// Ranks the lights, then for each one culls its casters, cuts them to the budget and divides them
// into a cached and a regenerated group per light sample. The group keys must cover whatever
// changes the built geometry, as the recording reuses volumes on the key alone. Most statistics
// are added to the given values, not reset.
ShadowPlan plan_shadow_volumes(const ShadowView& view, std::span<const VolumeLight> lights,
                               std::span<const VolumeCaster> casters, const gamesys::shadow::ShadowSettings& settings,
                               const PlanHistory& history, ShadowVolumeStats& stats) {
  ShadowPlan plan;
  const FrustumPlanes planes = frustum_planes(view.view_projection);
  const NearRect near = near_rectangle(view.view_projection, view.near_depth_one);

  // 3. Light priority.
  struct Ranked {
    size_t index;
    float priority;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(lights.size());
  for (size_t i = 0; i < lights.size(); ++i) {
    const VolumeLight& l = lights[i];
    float factor = 1;
    if (l.kind != VolumeLightKind::Directional) {
      bool inside = true;
      for (const Plane& p : planes) inside = inside && plane_distance(p, l.position) >= -l.range;
      // A light whose reach misses the view is dropped outright and is not reported among the
      // skipped lights.
      if (!inside) continue;
      // Priority falls by distance beyond the light's reach: brightness 10 at distance 25 with
      // range 5 gives a factor of 3 and a priority of 3.33.
      factor = 1 + 0.1f * std::max(length(view.camera_position - l.position) - l.range, 0.0f);
    }
    ranked.push_back({i, l.main_light ? kMaxF32 : l.brightness / factor});
  }
  // A stable sort keeps equal lights in the caller's order, so they do not trade mask channels;
  // the channel is the rank.
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    return total_order_key(a.priority) > total_order_key(b.priority);
  });
  // Zero is taken as one light, and four is the ceiling because each light gets one of the mask's
  // four channels.
  const size_t limit = settings.max_volume_lights == 0 ? 1 : std::min<uint32_t>(settings.max_volume_lights, 4);
  for (size_t r = limit; r < ranked.size(); ++r) plan.skipped_lights.push_back(lights[ranked[r].index].entity);
  if (ranked.size() > limit) ranked.resize(limit);

  std::vector<Candidate> candidates;
  candidates.reserve(casters.size());
  std::vector<Sphere> spheres;
  for (size_t channel = 0; channel < ranked.size(); ++channel) {
    const VolumeLight& light = lights[ranked[channel].index];
    const gamesys::LightShadow& sh = light.shadow;

    // 4. Light constants.
    const bool infinite = sh.extrusion_distance <= 0 && view.perspective;
    const float extrusion_length =
        infinite ? 0.0f : (sh.extrusion_distance > 0 ? sh.extrusion_distance : std::max(view.orthographic_length, 1.0f));
    // The culling sweep needs a finite end point even for an endless volume.
    const float test_length = infinite ? 100000.0f : extrusion_length;
    const uint32_t sample_count =
        (sh.soft.enabled && sh.soft.light_size > 0) ? std::clamp<uint32_t>(sh.soft.samples, 2, 8) : 1;
    const float pad = sample_count >= 2 ? sh.soft.light_size : 0.0f;
    const float bias = std::clamp(sh.volume_bias, 0.0f, 1.0f);
    // The samples share the intensity: 0.8 over four samples gives each 0.2.
    const float weight = std::clamp(sh.intensity, 0.0f, 1.0f) / float(sample_count);
    const bool positional = light.kind != VolumeLightKind::Directional;
    // The smallest radius kept per unit of camera distance: at 100 units, Low drops casters under
    // 1.2 and Medium those under 0.4.
    const float small_factor =
        sh.quality == gamesys::ShadowQuality::Low ? 0.012f : (sh.quality == gamesys::ShadowQuality::Medium ? 0.004f : 0);

    // 5. Caster candidates.
    candidates.clear();
    for (size_t ci = 0; ci < casters.size(); ++ci) {
      const VolumeCaster& c = casters[ci];
      if ((c.layers & sh.caster_layers) == 0 || c.triangle_count == 0) {
        ++stats.culled_layer;
        continue;
      }
      if (c.dynamic && !sh.dynamic_updates) {
        ++stats.static_only;
        continue;
      }
      const Vec3 center = transform_point(c.world, (c.bounds_min + c.bounds_max) * 0.5f);
      const float radius = length(c.bounds_max - c.bounds_min) * 0.5f * largest_axis_length(c.world);
      if (!is_finite(center) || !std::isfinite(radius)) {
        ++stats.fallback_invalid;
        continue;
      }
      const float rp = radius + pad;
      const float dist = length(center - light.position);
      bool reached = true;
      if (light.kind == VolumeLightKind::Point) {
        reached = light.range + rp >= dist;
      } else if (light.kind == VolumeLightKind::Spot) {
        if (!(dist <= light.range + rp)) {
          reached = false;
        } else if (rp < dist) {
          // The caster is seen from the light as a disc of half-angle alpha, beta off the axis.
          // With a 60 degree cone, radius 1 at distance 10 adds about 5.7 degrees, so it is
          // reached up to about 35.7. A sphere containing the light skips this test and counts as
          // reached.
          float alpha = std::asin(std::clamp(rp / dist, -1.0f, 1.0f));
          float beta = std::acos(std::clamp(dot(light.direction, center - light.position) / dist, -1.0f, 1.0f));
          float half = std::min(light.cone_angle * 0.017453292f * 0.5f, 1.5707964f);
          reached = half >= beta - alpha;
        }
      }
      if (!reached) {
        ++stats.culled_range;
        continue;
      }
      const float camera_distance = length(view.camera_position - center);
      if (sh.max_distance > 0 && sh.max_distance < camera_distance - radius) {
        ++stats.culled_distance;
        continue;
      }
      if (small_factor > 0 && radius < small_factor * camera_distance) {
        ++stats.culled_small;
        continue;
      }
      // A caster bound for the cached group is kept even when out of view. If it were tested,
      // turning the camera would change the group's members and its key, and the volumes would be
      // built again.
      const bool skip_visibility = !c.dynamic && sh.static_caching && settled(history, c.entity);
      if (!skip_visibility) {
        Vec3 far_point = center;
        float far_radius;
        if (positional) {
          if (rp >= dist) {
            // The light is inside the padded sphere, so the shadow can spread in every direction
            // and the caster is kept without a test.
            far_radius = std::numeric_limits<float>::infinity();
          } else {
            float inv = 1.0f / dist;
            Vec3 u = std::isnormal(inv) && inv > 0 ? (center - light.position) * inv : Vec3{};
            far_point = center + u * test_length;
            // The shadow widens with distance from the light. Distance 10, radius 1 and length 90
            // give 100 / 9 = 11.1, slightly more than the true cone needs, so the test errs
            // towards keeping.
            far_radius = (test_length + dist) * rp / std::max(dist - rp, 1e-4f);
          }
        } else {
          Vec3 u = try_normalize(light.direction).value_or(Vec3{});
          far_point = center + u * test_length;
          far_radius = rp;
        }
        if (std::isfinite(far_radius) && !swept_sphere_visible(planes, center, rp, far_point, far_radius)) {
          ++stats.culled_frustum;
          continue;
        }
      }
      candidates.push_back({ci, center, radius, camera_distance});
    }

    // 6. Order and budget.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      return total_order_key(a.camera_distance) < total_order_key(b.camera_distance);
    });
    const size_t budget = std::max<uint32_t>(settings.caster_budget, 1);
    if (candidates.size() > budget) {
      stats.fallback_budget += static_cast<uint32_t>(candidates.size() - budget);
      candidates.resize(budget);
    }
    stats.casters += static_cast<uint32_t>(candidates.size());

    LightPlan lp;
    lp.casters.reserve(candidates.size());
    for (const Candidate& c : candidates) lp.casters.push_back(c.index);
    lp.entity = light.entity;
    lp.shadow = sh;
    lp.position = light.position;
    lp.direction = light.direction;
    lp.range = light.range;
    lp.cone_angle = light.cone_angle;
    lp.kind = light.kind;
    lp.channel = static_cast<uint32_t>(channel);
    lp.extrusion_length = extrusion_length;
    lp.bias = bias;
    if (infinite && light.kind == VolumeLightKind::Directional && view.receivers) {
      spheres.clear();
      for (const Candidate& c : candidates) spheres.push_back({c.center, c.radius});
      lp.far_plane = volume_far_plane(view, near, light.direction, spheres);
    }

    // 7. and 8. Samples and their groups.
    Vec3 axis{0, 1, 0};
    // The sample disc is laid out square to this axis; a point light has no direction and keeps
    // the upright one.
    if (sample_count > 1 && light.kind != VolumeLightKind::Point)
      axis = try_normalize(light.direction).value_or(Vec3{0, -1, 0});
    lp.samples.reserve(sample_count);
    for (uint32_t i = 0; i < sample_count; ++i) {
      SamplePlan sample;
      Vec3 key_position = light.position, key_direction = light.direction;
      if (sample_count == 1) {
        sample.light = positional ? LightVector{1, light.position} : LightVector{0, light.direction};
      } else {
        const Vec3 n = axis;
        // Builds two unit vectors square to n without a branch on its direction. Since s has the
        // sign of n.z, the sum s + n.z cannot be zero. For n = (0, 0, 1) the result is (1, 0, 0)
        // and (0, 1, 0).
        const float s = std::copysign(1.0f, n.z);
        const float a = -1.0f / (s + n.z);
        const float b = n.x * n.y * a;
        const Vec3 t1{1 + s * n.x * n.x * a, s * b, -s * n.x};
        const Vec3 t2{b, s + n.y * n.y * a, -n.y};
        const float angle = float(i) * 2.399963f;
        // The square root spreads samples evenly by area: four samples lie at 0.35, 0.61, 0.79 and
        // 0.94 of the radius, each turned by about 137.5 degrees from the last.
        const float rho = std::sqrt((float(i) + 0.5f) / float(sample_count));
        const Vec3 offset = t1 * (rho * std::cos(angle)) + t2 * (rho * std::sin(angle));
        if (positional) {
          sample.light = {1, light.position + offset * (sh.soft.light_size * 0.5f)};
          key_position = sample.light.value;
        } else {
          // For a directional light the size is an angle in degrees, so the offset is scaled by
          // the tangent of its half.
          Vec3 d = n + offset * std::tan(sh.soft.light_size * 0.017453292f * 0.5f);
          sample.light = {0, try_normalize(d).value_or(d)};
          key_direction = sample.light.value;
        }
      }
      sample.weight = weight;
      sample.cached.cacheable = true;

      // The key starts with what all casters of the sample share. The sample's own position or
      // direction goes in, so two samples of one light do not share volumes.
      SipHasher13 head;
      for (float v : {key_position.x, key_position.y, key_position.z, key_direction.x, key_direction.y,
                      key_direction.z, extrusion_length, bias})
        head.write_f32(v);
      head.write_u8(static_cast<uint8_t>(light.kind));
      // The plane sets every volume's length.
      if (lp.far_plane)
        for (float v : {lp.far_plane->n.x, lp.far_plane->n.y, lp.far_plane->n.z, lp.far_plane->d}) head.write_f32(v);
      // Both hashes continue from a copy of the common state, so the light part is hashed once.
      SipHasher13 cached_hash = head, regenerated_hash = head;

      for (const Candidate& cand : candidates) {
        const VolumeCaster& c = casters[cand.index];
        // Caps depend on the camera's near rectangle and are hashed below, so a kept volume is
        // rebuilt when the answer changes.
        CasterRef ref{cand.index, needs_caps(near, sample.light, cand.center, cand.radius, bias),
                      c.double_sided || !c.closed};
        const bool to_cache = !c.dynamic && sh.static_caching && settled(history, c.entity);
        CasterGroup& group = to_cache ? sample.cached : sample.regenerated;
        SipHasher13& hash = to_cache ? cached_hash : regenerated_hash;
        group.casters.push_back(ref);
        hash.write_u32(c.entity.index);
        // The generation tells a new entity from an earlier one that had the same index.
        hash.write_u32(c.entity.generation);
        hash.write_u64(c.geometry_key.a);
        hash.write_u64(c.geometry_key.b);
        hash.write(c.world.m, sizeof(c.world.m));
        hash.write_u8(ref.caps ? 1 : 0);
        hash.write_u8(ref.two_sided ? 1 : 0);
      }
      sample.cached.key = cached_hash.finish();
      sample.regenerated.key = regenerated_hash.finish();
      lp.samples.push_back(std::move(sample));
    }

    // 9. Scissor.
    lp.scissor = light_scissor(view, light.position, light.range, light.kind);
    plan.light_plans.push_back(std::move(lp));
  }
  stats.lights = static_cast<uint32_t>(plan.light_plans.size());
  return plan;
}

}  // namespace zub::shadow
