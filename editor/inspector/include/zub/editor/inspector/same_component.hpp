/*
 * Compares two component values member by member. Each fields() overload ties a struct's members
 * into a tuple of references, same_value() picks a comparison from the type at compile time, and
 * same_tuple() sends each pair of members back into same_value(), so nested structs, variants,
 * containers and optionals are walked down to plain values. A member left out of its fields() list
 * is not compared, so an edit to it alone passes for no change; a new struct member has to be
 * added here as well.
 */
#pragma once
// The write-only-on-change rule of the sections: a working copy is compared with the
// stored component field by field, floats exactly, except that a NaN equals a NaN, as in
// the scene comparison behind undo. Otherwise a stored NaN would make an untouched
// section rewrite its component every frame.

#include <cmath>
#include <concepts>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>

#include "zub/core/math.hpp"
#include "zub/gamesys/components/audio.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/post.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/scene/components.hpp"

namespace zub::editor::inspector {

// The field lists, in declaration order.
inline auto fields(const Vec2& v) { return std::tie(v.x, v.y); }
inline auto fields(const Vec3& v) { return std::tie(v.x, v.y, v.z); }
inline auto fields(const Vec4& v) { return std::tie(v.x, v.y, v.z, v.w); }
// Compared by component, so q and -q count as different although they stand for the same rotation.
inline auto fields(const Quat& q) { return std::tie(q.x, q.y, q.z, q.w); }
inline auto fields(const scene::Transform& t) { return std::tie(t.translation, t.rotation, t.scale); }
inline auto fields(const gamesys::Model& m) {
  return std::tie(m.mesh, m.mesh_asset, m.animation, m.animation_speed, m.animation_loop, m.animation_enabled, m.color,
                  m.texture, m.fragment_shader, m.unlit, m.visible, m.animation_time);
}
inline auto fields(const gamesys::Sprite& s) {
  return std::tie(s.size, s.color, s.texture, s.flip_x, s.flip_y, s.visible);
}
inline auto fields(const gamesys::Perspective& p) { return std::tie(p.fov_y, p.near, p.far); }
inline auto fields(const gamesys::Orthographic& o) { return std::tie(o.height, o.near, o.far); }
inline auto fields(const gamesys::Camera& c) { return std::tie(c.projection, c.clear_color, c.active); }
inline auto fields(const gamesys::SoftShadow& s) { return std::tie(s.enabled, s.light_size, s.samples); }
inline auto fields(const gamesys::LightShadow& s) {
  return std::tie(s.technique, s.intensity, s.max_distance, s.extrusion_distance, s.quality, s.dynamic_updates,
                  s.static_caching, s.caster_layers, s.receiver_layers, s.volume_bias, s.debug, s.soft);
}
inline auto fields(const gamesys::Light& l) {
  return std::tie(l.kind, l.range, l.cone_angle, l.cast_shadows, l.cast_rays, l.cast_volumetric_shadows,
                  l.shadow_bias, l.shadow_strength, l.volumetric_shadow_strength, l.color, l.intensity, l.shadow);
}
inline auto fields(const gamesys::shadow::ShadowCaster& c) { return std::tie(c.cast, c.receive, c.layers); }
inline auto fields(const gamesys::shadow::ShadowSettings& s) {
  return std::tie(s.technique, s.max_volume_lights, s.vertex_budget, s.caster_budget);
}
inline auto fields(const gamesys::physics::BoxShape& s) { return std::tie(s.size); }
inline auto fields(const gamesys::physics::SphereShape& s) { return std::tie(s.radius); }
inline auto fields(const gamesys::physics::CapsuleShape& s) { return std::tie(s.height, s.radius); }
inline auto fields(const gamesys::physics::CylinderShape& s) { return std::tie(s.height, s.radius); }
// The shape is a variant, so its alternative counts as well as its numbers: a capsule and a
// cylinder, both 2 high with radius 0.5, are different shapes.
inline auto fields(const gamesys::physics::Collider& c) {
  return std::tie(c.shape, c.offset, c.trigger, c.friction, c.restitution, c.layer);
}
inline auto fields(const gamesys::physics::RigidBody& b) {
  return std::tie(b.kind, b.mass, b.gravity_scale, b.linear_damping, b.angular_damping, b.lock_rotation, b.lock_2d,
                  b.ccd);
}
inline auto fields(const gamesys::audio::AudioSource& a) {
  return std::tie(a.clip, a.volume, a.pitch, a.looping, a.play_on_start, a.spatial, a.min_distance, a.max_distance,
                  a.rolloff);
}
inline auto fields(const gamesys::physics::PathFollow& p) {
  return std::tie(p.points, p.speed, p.mode, p.playing, p.face_direction, p.smooth);
}
// Size and resolution come before the heights, so a change of either is found without walking the
// grid, which at resolution 129 holds 16641 floats.
inline auto fields(const gamesys::terrain::Terrain& t) {
  return std::tie(t.size, t.resolution, t.heights, t.sand, t.grass, t.rock, t.snow, t.sand_height, t.snow_height,
                  t.collide);
}
inline auto fields(const gamesys::post::ColorFx& f) {
  return std::tie(f.mode, f.saturation, f.contrast, f.temperature);
}
inline auto fields(const gamesys::post::ExposureFx& f) { return std::tie(f.mode, f.ev, f.tonemap); }
inline auto fields(const gamesys::post::GlowFx& f) { return std::tie(f.mode, f.threshold, f.intensity, f.radius); }
inline auto fields(const gamesys::post::FocusFx& f) { return std::tie(f.mode, f.distance, f.range, f.strength); }
inline auto fields(const gamesys::post::AmbientFx& f) { return std::tie(f.mode, f.radius, f.strength, f.quality); }
inline auto fields(const gamesys::post::ImageFx& f) { return std::tie(f.mode, f.fxaa, f.sharpen); }
inline auto fields(const gamesys::post::FogFx& f) {
  return std::tie(f.mode, f.density, f.tint, f.scattering, f.max_distance, f.shadow_samples, f.shadow_strength,
                  f.shadow_density);
}
inline auto fields(const gamesys::post::PostEffects& e) {
  return std::tie(e.color, e.exposure, e.glow, e.focus, e.ambient, e.image, e.fog);
}
// The effects recurse through PostEffects into each group's own list, so one changed fog value
// makes the whole volume differ.
inline auto fields(const gamesys::post::PostVolume& v) {
  return std::tie(v.shape, v.affect, v.priority, v.blend_distance, v.weight, v.effects);
}

// Declared ahead because same_tuple calls it with plain types such as float, for which
// argument-dependent lookup finds nothing at instantiation.
template <class T>
bool same_value(const T& a, const T& b);

namespace detail {
template <class Tuple, std::size_t... I>
bool same_tuple(const Tuple& a, const Tuple& b, std::index_sequence<I...>) {
  // The && fold stops at the first pair that differs.
  return (same_value(std::get<I>(a), std::get<I>(b)) && ...);
}
}  // namespace detail

// The first matching branch wins. A fields() overload for a component type has to be declared
// above this template: the components live in other namespaces, so a later overload would not be
// found and the type would drop to a branch further down.
template <class T>
bool same_value(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    return a == b || (std::isnan(a) && std::isnan(b));
  } else if constexpr (requires { fields(a); }) {
    // The tuples hold references, so strings and height grids are not copied for the comparison.
    auto fa = fields(a), fb = fields(b);
    return detail::same_tuple(fa, fb, std::make_index_sequence<std::tuple_size_v<decltype(fa)>>{});
  } else if constexpr (requires { std::variant_size<T>::value; }) {
    // Must come before the visit: std::get throws when b holds another alternative than a.
    if (a.index() != b.index()) return false;
    return std::visit([&](const auto& x) { return same_value(x, std::get<std::decay_t<decltype(x)>>(b)); }, a);
  } else if constexpr (requires { a.size(); a[0]; typename T::value_type; } && !std::is_same_v<T, std::string>) {
    // The size check also keeps b[i] in range. Strings are kept out of this branch and compared
    // whole with ==.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_value(a[i], b[i])) return false;
    return true;
  } else if constexpr (requires { a.has_value(); *a; }) {
    if (a.has_value() != b.has_value()) return false;
    // Two empty optionals are equal; the values are read only once both are known to exist.
    return !a.has_value() || same_value(*a, *b);
  } else {
    // Bools, integers, enums and strings end here, as does a type none of the branches above
    // recognises, which then needs its own operator==.
    return a == b;
  }
}

}  // namespace zub::editor::inspector
