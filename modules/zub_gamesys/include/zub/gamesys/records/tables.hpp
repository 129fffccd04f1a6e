#pragma once
// The field tables of every component record: names in errors, keys in declaration
// order, encodings and omission rules. One generic reader and writer (zub/json/record.hpp)
// walk them; the defaults are the components' default member values.

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "zub/gamesys/components/all.hpp"
#include "zub/json/record.hpp"
#include "zub/scene/components.hpp"

namespace zub::gamesys::records {

// A terrain whose size is not positive, or whose heights lie so far out that its
// slopes and normals pass the f32 range, is not drawn at all. No scene may hold one:
// the text writer refuses it with what is wrong, and the scene readers refuse it with
// where it stands. A million units is far beyond any ground a camera shows.
inline constexpr float max_terrain_height = 1.0e6f;
inline std::optional<std::string> terrain_size_fault(float size) {
  if (size > 0.0f || !std::isfinite(size)) return std::nullopt;  // an infinity is the writer's own refusal
  return fmt::format("a terrain's size must be more than 0, not {}", size);
}
inline std::optional<std::string> terrain_heights_fault(const std::vector<float>& heights) {
  for (std::size_t i = 0; i < heights.size(); ++i)
    if (std::isfinite(heights[i]) && std::fabs(heights[i]) > max_terrain_height)
      return fmt::format("height {} of {} is {}, beyond the limit of ±{:.0f}", i + 1, heights.size(), heights[i],
                         max_terrain_height);
  return std::nullopt;
}

struct TerrainSize {
  static constexpr std::string_view expected = json::Codec<float>::expected;
  static Result<void> read(json::Reader& r, float& out) { return json::Codec<float>::read(r, out); }
  static Result<void> read_value(const json::Value& v, float& out);
  static void write(json::Writer& w, float size) {
    // A tree is only a copy in memory (undo, duplication): it keeps what it is given.
    if (auto fault = terrain_size_fault(size); fault && !w.exact() && !w.failed()) w.set_error(Error(*fault));
    json::Codec<float>::write(w, size);
  }
};

// Terrain heights are written rounded to thousandths (halves away from zero, in single
// precision) to keep scene files small; reading takes them as they stand. A tree
// keeps them exact.
struct RoundedHeights {
  static constexpr std::string_view expected = "a sequence";
  static Result<void> read(json::Reader& r, std::vector<float>& out) {
    return json::Codec<std::vector<float>>::read(r, out);
  }
  static Result<void> read_value(const json::Value& v, std::vector<float>& out);
  static void write(json::Writer& w, const std::vector<float>& v) {
    if (!w.exact() && !w.failed())
      if (auto fault = terrain_heights_fault(v)) w.set_error(Error(*fault));
    w.begin_array(v.size());
    for (float h : v) {
      float scaled = h * 1000.0f;
      // A height too large to scale is already far coarser than a thousandth.
      w.f32(std::isfinite(scaled) && !w.exact() ? std::round(scaled) / 1000.0f : h);
      if (w.failed()) return;
    }
    w.end_array();
  }
};

// A key's rotation is normalised whenever a clip is sampled, in single precision: one
// whose squared length is zero there, or passes the f32 range, has no direction the
// sampler can find and would pose as NaNs or as no rotation at all. No scene may hold
// one: the text writer refuses it with one of these messages, and the scene readers
// refuse it with where it stands.
inline constexpr std::string_view zero_key_rotation = "a key rotation of length zero has no direction";
inline constexpr std::string_view overlong_key_rotation =
    "a key rotation whose squared length passes the f32 range cannot be normalised";
inline std::optional<std::string_view> key_rotation_fault(const Quat& q) {
  const float squared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (squared == 0.0f) return zero_key_rotation;
  if (std::isinf(squared)) return overlong_key_rotation;
  return std::nullopt;
}

struct KeyRotation {
  static constexpr std::string_view expected = json::Codec<Quat>::expected;
  static Result<void> read(json::Reader& r, Quat& out) { return json::Codec<Quat>::read(r, out); }
  static Result<void> read_value(const json::Value& v, Quat& out);
  static void write(json::Writer& w, const Quat& q) {
    // A tree is only a copy in memory (undo, duplication): it keeps what it is given.
    if (auto fault = key_rotation_fault(q); fault && !w.exact() && !w.failed()) w.set_error(Error(std::string(*fault)));
    json::Codec<Quat>::write(w, q);
  }
};

// A Transform's rotation is a unit quaternion. One written far from unit length (whose
// square may pass or fall below the f32 range) is kept as written and poses as the
// rotation it stands for (scene::rotation_matrix normalises it); one of length zero has
// no direction, and no scene may hold it.
inline constexpr std::string_view zero_rotation = "a rotation of length zero has no direction";
inline std::optional<std::string_view> rotation_fault(const Quat& q) {
  if (q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 0.0f) return zero_rotation;
  return std::nullopt;
}
// A scale past this on any axis puts even a unit shape beyond what drawing and physics
// hold in single precision (a terrain's heights beyond the f32 range). No scene may
// hold one, on a Transform or a rig key.
inline constexpr float max_scale = 1.0e12f;
inline std::optional<std::string> scale_fault(const Vec3& s) {
  for (float v : {s.x, s.y, s.z})
    if (std::isfinite(v) && std::fabs(v) > max_scale)
      return fmt::format("a scale of {:g} passes the limit of \u00b1{:g}", v, max_scale);
  return std::nullopt;
}

struct TransformRotation {
  static constexpr std::string_view expected = json::Codec<Quat>::expected;
  static Result<void> read(json::Reader& r, Quat& out) { return json::Codec<Quat>::read(r, out); }
  static Result<void> read_value(const json::Value& v, Quat& out);
  static void write(json::Writer& w, const Quat& q) {
    // A tree is only a copy in memory (undo, duplication): it keeps what it is given.
    if (auto fault = rotation_fault(q); fault && !w.exact() && !w.failed()) w.set_error(Error(std::string(*fault)));
    json::Codec<Quat>::write(w, q);
  }
};

struct Scale {
  static constexpr std::string_view expected = json::Codec<Vec3>::expected;
  static Result<void> read(json::Reader& r, Vec3& out) { return json::Codec<Vec3>::read(r, out); }
  static Result<void> read_value(const json::Value& v, Vec3& out);
  static void write(json::Writer& w, const Vec3& s) {
    if (auto fault = scale_fault(s); fault && !w.exact() && !w.failed()) w.set_error(Error(*fault));
    json::Codec<Vec3>::write(w, s);
  }
};

}  // namespace zub::gamesys::records

namespace zub::json {

#define ZUB_ENUM_NAMES(Type, ...)                                                    \
  template <>                                                                       \
  struct Enum<Type> {                                                               \
    static constexpr std::string_view list[] = {__VA_ARGS__};                       \
    static constexpr std::array<std::string_view, std::size(list)> names = [] {     \
      std::array<std::string_view, std::size(list)> a{};                            \
      for (std::size_t i = 0; i < a.size(); ++i) a[i] = list[i];                    \
      return a;                                                                     \
    }();                                                                            \
  }

ZUB_ENUM_NAMES(gamesys::MeshShape, "Cube", "Sphere", "Plane", "Quad", "Cylinder", "Torus", "Pyramid");
ZUB_ENUM_NAMES(gamesys::LightKind, "directional", "point", "spot");
ZUB_ENUM_NAMES(gamesys::ShadowTechnique, "inherit", "disabled", "shadow_map", "volume", "ray_traced");
ZUB_ENUM_NAMES(gamesys::SceneShadowTechnique, "per_light", "disabled", "shadow_map", "volume", "ray_traced");
ZUB_ENUM_NAMES(gamesys::ShadowQuality, "low", "medium", "high");
ZUB_ENUM_NAMES(gamesys::ShadowDebug, "off", "volumes", "wireframe", "silhouettes", "front_faces", "back_faces",
               "extrusion", "stencil", "bounds", "influence");
ZUB_ENUM_NAMES(gamesys::physics::BodyKind, "Dynamic", "Kinematic", "Static");
ZUB_ENUM_NAMES(gamesys::physics::PathLoop, "Once", "Loop", "PingPong");
ZUB_ENUM_NAMES(gamesys::audio::Rolloff, "Linear", "Inverse", "Smooth");
ZUB_ENUM_NAMES(gamesys::fog::FogKind, "Mist", "Dust", "Smog", "Ghost", "Radiance");
ZUB_ENUM_NAMES(gamesys::post::VolumeShape, "Box", "Sphere", "Global");
ZUB_ENUM_NAMES(gamesys::post::VolumeAffect, "Camera", "Objects");
ZUB_ENUM_NAMES(gamesys::post::Override, "Inherit", "On", "Off");
ZUB_ENUM_NAMES(gamesys::post::Tonemap, "None", "Filmic");
ZUB_ENUM_NAMES(gamesys::post::AoQuality, "Low", "Medium", "High");

#undef ZUB_ENUM_NAMES

// A record: its name in errors and its fields in declaration order.
#define ZUB_RECORD(Type, Name, ...)                                        \
  template <>                                                              \
  struct Record<Type> {                                                    \
    using T = Type;                                                        \
    static constexpr std::string_view name = Name;                         \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__);           \
  }
// A record whose fields are all required (a variant of a tagged union, or a nested
// record without defaults).
#define ZUB_RECORD_REQUIRED(Type, Name, IsVariant, ...)                    \
  template <>                                                              \
  struct Record<Type> {                                                    \
    using T = Type;                                                        \
    static constexpr std::string_view name = Name;                         \
    static constexpr bool required = true;                                 \
    static constexpr bool variant = IsVariant;                             \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__);           \
  }

// --- hierarchy ---
ZUB_RECORD(scene::Transform, "Transform",
           field("translation", &T::translation),
           field<gamesys::records::TransformRotation>("rotation", &T::rotation),
           field<gamesys::records::Scale>("scale", &T::scale));

// --- camera ---
ZUB_RECORD_REQUIRED(gamesys::Perspective, "Projection::Perspective", true,
                    field("fov_y", &T::fov_y), field("near", &T::near), field("far", &T::far));
ZUB_RECORD_REQUIRED(gamesys::Orthographic, "Projection::Orthographic", true,
                    field("height", &T::height), field("near", &T::near), field("far", &T::far));
template <>
struct Tagged<gamesys::Projection> {
  static constexpr std::string_view name = "Projection";
  static constexpr std::string_view tag = "kind";
  static constexpr std::array<std::string_view, 2> names = {"Perspective", "Orthographic"};
};
ZUB_RECORD(gamesys::Camera, "Camera",
           field("projection", &T::projection), field("clear_color", &T::clear_color), field("active", &T::active));

// --- model, sprite, interface ---
ZUB_RECORD(gamesys::Model, "Model",
           field("mesh", &T::mesh), field("mesh_asset", &T::mesh_asset).omit_empty(),
           field("animation", &T::animation).omit_empty(), field("animation_speed", &T::animation_speed),
           field("animation_loop", &T::animation_loop), field("animation_enabled", &T::animation_enabled),
           field("color", &T::color), field("texture", &T::texture),
           field("fragment_shader", &T::fragment_shader).omit_empty(), field("unlit", &T::unlit),
           field("visible", &T::visible));
ZUB_RECORD(gamesys::Sprite, "Sprite",
           field("size", &T::size), field("color", &T::color), field("texture", &T::texture),
           field("flip_x", &T::flip_x), field("flip_y", &T::flip_y), field("visible", &T::visible));
ZUB_RECORD(gamesys::InterfaceAttachment, "InterfaceAttachment", field("asset", &T::asset));

// --- script, diagram ---
// FieldValue is untagged: the variant follows from the JSON value (Bool, Int, Float,
// Vector, String, tried in that order).
template <>
struct Codec<gamesys::FieldValue> {
  static constexpr std::string_view expected = "untagged enum FieldValue";
  static Result<void> read(Reader& r, gamesys::FieldValue& out);
  static Result<void> read_value(const Value& v, gamesys::FieldValue& out);
  static void write(Writer& w, const gamesys::FieldValue& v);
};
ZUB_RECORD(gamesys::Script, "Script", field("path", &T::path), field("values", &T::values).omit_empty());
ZUB_RECORD(gamesys::bridge::Diagram, "Diagram", field("graph", &T::graph));

// --- lights and shadows ---
ZUB_RECORD(gamesys::SoftShadow, "SoftShadow",
           field("enabled", &T::enabled), field("light_size", &T::light_size), field("samples", &T::samples));
ZUB_RECORD(gamesys::LightShadow, "LightShadow",
           field("technique", &T::technique), field("intensity", &T::intensity),
           field("max_distance", &T::max_distance), field("extrusion_distance", &T::extrusion_distance),
           field("quality", &T::quality), field("dynamic_updates", &T::dynamic_updates),
           field("static_caching", &T::static_caching), field("caster_layers", &T::caster_layers),
           field("receiver_layers", &T::receiver_layers), field("volume_bias", &T::volume_bias),
           field("debug", &T::debug), field("soft", &T::soft));
ZUB_RECORD(gamesys::Light, "Light",
           field("kind", &T::kind), field("range", &T::range), field("cone_angle", &T::cone_angle),
           field("cast_shadows", &T::cast_shadows), field("cast_rays", &T::cast_rays),
           field("cast_volumetric_shadows", &T::cast_volumetric_shadows), field("shadow_bias", &T::shadow_bias),
           field("shadow_strength", &T::shadow_strength),
           field("volumetric_shadow_strength", &T::volumetric_shadow_strength), field("color", &T::color),
           field("intensity", &T::intensity), field("shadow", &T::shadow));
ZUB_RECORD(gamesys::shadow::ShadowCaster, "ShadowCaster",
           field("cast", &T::cast), field("receive", &T::receive), field("layers", &T::layers));
ZUB_RECORD(gamesys::shadow::ShadowSettings, "ShadowSettings",
           field("technique", &T::technique), field("max_volume_lights", &T::max_volume_lights),
           field("vertex_budget", &T::vertex_budget), field("caster_budget", &T::caster_budget));

// --- physics, paths, audio ---
ZUB_RECORD_REQUIRED(gamesys::physics::BoxShape, "ColliderShape::Box", true, field("size", &T::size));
ZUB_RECORD_REQUIRED(gamesys::physics::SphereShape, "ColliderShape::Sphere", true, field("radius", &T::radius));
ZUB_RECORD_REQUIRED(gamesys::physics::CapsuleShape, "ColliderShape::Capsule", true,
                    field("height", &T::height), field("radius", &T::radius));
ZUB_RECORD_REQUIRED(gamesys::physics::CylinderShape, "ColliderShape::Cylinder", true,
                    field("height", &T::height), field("radius", &T::radius));
template <>
struct Tagged<gamesys::physics::ColliderShape> {
  static constexpr std::string_view name = "ColliderShape";
  static constexpr std::string_view tag = "kind";
  static constexpr std::array<std::string_view, 4> names = {"Box", "Sphere", "Capsule", "Cylinder"};
};
template <>
struct Record<gamesys::physics::Collider> {
  using T = gamesys::physics::Collider;
  static constexpr std::string_view name = "Collider";
  static constexpr auto fields =
      std::make_tuple(field("shape", &T::shape), field("offset", &T::offset), field("trigger", &T::trigger),
                      field("friction", &T::friction), field("restitution", &T::restitution),
                      field("layer", &T::layer));
  // The physics bridge has 32 collision layers; a larger number from a file would
  // address none of them.
  static void after_read(T& c) {
    if (c.layer > gamesys::physics::max_collider_layer) c.layer = gamesys::physics::max_collider_layer;
  }
};
ZUB_RECORD(gamesys::physics::RigidBody, "RigidBody",
           field("kind", &T::kind), field("mass", &T::mass), field("gravity_scale", &T::gravity_scale),
           field("linear_damping", &T::linear_damping), field("angular_damping", &T::angular_damping),
           field("lock_rotation", &T::lock_rotation), field("lock_2d", &T::lock_2d), field("ccd", &T::ccd));
ZUB_RECORD(gamesys::physics::PathFollow, "PathFollow",
           field("points", &T::points), field("speed", &T::speed), field("mode", &T::mode),
           field("playing", &T::playing), field("face_direction", &T::face_direction), field("smooth", &T::smooth));
ZUB_RECORD(gamesys::audio::AudioSource, "AudioSource",
           field("clip", &T::clip), field("volume", &T::volume), field("pitch", &T::pitch),
           field("looping", &T::looping), field("play_on_start", &T::play_on_start), field("spatial", &T::spatial),
           field("min_distance", &T::min_distance), field("max_distance", &T::max_distance),
           field("rolloff", &T::rolloff));

// --- terrain and emitters ---
template <>
struct Record<gamesys::terrain::Terrain> {
  using T = gamesys::terrain::Terrain;
  static constexpr std::string_view name = "Terrain";
  static constexpr auto fields = std::make_tuple(
      field<gamesys::records::TerrainSize>("size", &T::size), field("resolution", &T::resolution),
      field<gamesys::records::RoundedHeights>("heights", &T::heights), field("sand", &T::sand),
      field("grass", &T::grass), field("rock", &T::rock), field("snow", &T::snow),
      field("sand_height", &T::sand_height), field("snow_height", &T::snow_height), field("collide", &T::collide));
  // Everything that uses a terrain addresses heights[row * resolution + column]; the
  // resolution is brought into its valid range and the list to exactly that many
  // entries (missing heights are 0) so nothing reads past its end.
  static void after_read(T& t);
};
ZUB_RECORD(gamesys::particles::ParticleEmitter, "ParticleEmitter",
           field("enabled", &T::enabled), field("rate", &T::rate), field("burst", &T::burst),
           field("lifetime", &T::lifetime), field("speed", &T::speed), field("direction", &T::direction),
           field("spread_degrees", &T::spread_degrees), field("gravity", &T::gravity), field("size", &T::size),
           field("color", &T::color), field("texture", &T::texture));
ZUB_RECORD(gamesys::fog::FogEmitter, "FogEmitter",
           field("enabled", &T::enabled), field("kind", &T::kind), field("rate", &T::rate),
           field("burst", &T::burst), field("lifetime", &T::lifetime), field("size", &T::size),
           field("size_variation", &T::size_variation), field("drift", &T::drift),
           field("turbulence", &T::turbulence), field("density", &T::density),
           field("shadow_samples", &T::shadow_samples), field("shadow_softness", &T::shadow_softness),
           field("color", &T::color), field("texture", &T::texture));

// --- rigs ---
ZUB_RECORD_REQUIRED(gamesys::rig::RigKey, "RigKey", false,
                    field("time", &T::time), field("translation", &T::translation),
                    field<gamesys::records::KeyRotation>("rotation", &T::rotation),
                    field<gamesys::records::Scale>("scale", &T::scale));
ZUB_RECORD_REQUIRED(gamesys::rig::RigTrack, "RigTrack", false, field("volume", &T::volume), field("keys", &T::keys));
ZUB_RECORD_REQUIRED(gamesys::rig::RigPose, "RigPose", false, field("name", &T::name), field("volumes", &T::volumes));
ZUB_RECORD(gamesys::rig::RigClip, "RigClip",
           field("name", &T::name), field("length", &T::length), field("looping", &T::looping),
           field("tracks", &T::tracks));
ZUB_RECORD(gamesys::rig::Rig, "Rig",
           field("enabled", &T::enabled), field("preserve_volume", &T::preserve_volume),
           field("clips", &T::clips).omit_empty(), field("autoplay", &T::autoplay).omit_empty(),
           field("poses", &T::poses).omit_empty());
ZUB_RECORD_REQUIRED(gamesys::rig::RigSphere, "RigShape::Sphere", true, field("radius", &T::radius));
template <>
struct Record<gamesys::rig::RigCapsule> {
  using T = gamesys::rig::RigCapsule;
  static constexpr std::string_view name = "RigShape::Capsule";
  static constexpr bool required = true;
  static constexpr bool variant = true;
  static constexpr auto fields = std::make_tuple(field("radius", &T::radius), field("length", &T::length));
  // The segment runs from -length/2 to +length/2: a negative or NaN length has none,
  // so the capsule becomes a sphere of its radius rather than stopping the program.
  static void after_read(T& c) {
    if (!(c.length >= 0.0f)) c.length = 0.0f;
  }
};
ZUB_RECORD_REQUIRED(gamesys::rig::RigBox, "RigShape::Box", true, field("size", &T::size));
template <>
struct Tagged<gamesys::rig::RigShape> {
  static constexpr std::string_view name = "RigShape";
  static constexpr std::string_view tag = "shape";
  static constexpr std::array<std::string_view, 3> names = {"Sphere", "Capsule", "Box"};
};
ZUB_RECORD(gamesys::rig::RigVolume, "RigVolume",
           field("shape", &T::shape), field("influence", &T::influence), field("falloff", &T::falloff),
           field("rest", &T::rest).omit_empty(), field("links", &T::links).omit_empty());

// --- post-processing volumes ---
ZUB_RECORD(gamesys::post::ColorFx, "ColorFx",
           field("mode", &T::mode), field("saturation", &T::saturation), field("contrast", &T::contrast),
           field("temperature", &T::temperature));
ZUB_RECORD(gamesys::post::ExposureFx, "ExposureFx",
           field("mode", &T::mode), field("ev", &T::ev), field("tonemap", &T::tonemap));
ZUB_RECORD(gamesys::post::GlowFx, "GlowFx",
           field("mode", &T::mode), field("threshold", &T::threshold), field("intensity", &T::intensity),
           field("radius", &T::radius));
ZUB_RECORD(gamesys::post::FocusFx, "FocusFx",
           field("mode", &T::mode), field("distance", &T::distance), field("range", &T::range),
           field("strength", &T::strength));
ZUB_RECORD(gamesys::post::AmbientFx, "AmbientFx",
           field("mode", &T::mode), field("radius", &T::radius), field("strength", &T::strength),
           field("quality", &T::quality));
ZUB_RECORD(gamesys::post::ImageFx, "ImageFx",
           field("mode", &T::mode), field("fxaa", &T::fxaa), field("sharpen", &T::sharpen));
ZUB_RECORD(gamesys::post::FogFx, "FogFx",
           field("mode", &T::mode), field("density", &T::density), field("tint", &T::tint),
           field("scattering", &T::scattering), field("max_distance", &T::max_distance),
           field("shadow_samples", &T::shadow_samples), field("shadow_strength", &T::shadow_strength),
           field("shadow_density", &T::shadow_density));
ZUB_RECORD(gamesys::post::PostEffects, "PostEffects",
           field("color", &T::color), field("exposure", &T::exposure), field("glow", &T::glow),
           field("focus", &T::focus), field("ambient", &T::ambient), field("image", &T::image),
           field("fog", &T::fog));
ZUB_RECORD(gamesys::post::PostVolume, "PostVolume",
           field("shape", &T::shape), field("affect", &T::affect), field("priority", &T::priority),
           field("blend_distance", &T::blend_distance), field("weight", &T::weight),
           field("effects", &T::effects));

#undef ZUB_RECORD
#undef ZUB_RECORD_REQUIRED

}  // namespace zub::json
