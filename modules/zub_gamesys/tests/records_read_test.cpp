// Reading component records: the errors a broken record gives (with their position)
// and what the accepted forms read as.

#include <gtest/gtest.h>

#include <string>

#include "zub/gamesys/records/records.hpp"

namespace {

using namespace zub;
using namespace zub::gamesys;

// Calls finish() after a successful read, because reading a record takes one value and what
// follows it would otherwise go unnoticed. Gives "ok" or the message with its position, so a
// single comparison covers both outcomes.
template <class T>
std::string read_message(std::string_view text) {
  json::Reader r(text);
  T out{};
  auto res = records::read(r, out);
  if (res) res = r.finish();
  return res ? "ok" : res.error().message();
}

// For texts that must be accepted. It does not call finish(), so a test that cares about what
// follows the record has to use read_message.
template <class T>
T read_ok(std::string_view text) {
  json::Reader r(text);
  T out{};
  auto res = records::read(r, out);
  EXPECT_TRUE(res) << text << ": " << res.error().message();
  return out;
}

// The reader is held as a plain function pointer, so instantiations of read_message for different
// component types can share one table.
struct Row {
  std::string (*read)(std::string_view);
  const char* input;
  const char* message;
};

// The column is that of the last character taken when the fault was found, counted from 1. In
// `{"rotation": [0, 0, 1]}` the list is known to be short at its closing bracket, column 22; a
// bare `null` is reported at its last letter, column 4; a missing field is reported at the brace
// that closes its object. When the text simply ends, as after `{"shape": "Box",`, the last
// character counts, here column 16.
TEST(RecordsRead, BrokenRecordsNameTheProblemAndWhere) {
  // Some refusals are easy to loosen by mistake. Names of variants are matched by exact case, so
  // `sphere` is not `Sphere`. An integer field refuses 1.0 for its type, and a u8 refuses 256 for
  // its value. The value of an unknown key is skipped but still parsed, so `[1, }` fails there. A
  // list that is too long gives "trailing characters" for a record or a vector, but "invalid
  // length" for the fields of a projection. Rig keys and tracks need all their elements, while
  // many other records may stop early.
  const Row rows[] = {
      // transform
      {read_message<scene::Transform>, "null", "invalid type: null, expected struct Transform at line 1 column 4"},
      {read_message<scene::Transform>, R"({"rotation": [0, 0, 1]})",
       "invalid length 3, expected a sequence of 4 f32 values at line 1 column 22"},
      // camera and projection
      {read_message<Camera>, R"({"projection": {"kind": "perspective", "fov_y": 1}})",
       "unknown variant `perspective`, expected `Perspective` or `Orthographic` at line 1 column 37"},
      {read_message<Camera>, R"({"projection": {"kind": "Perspective", "fov_y": 50, "near": 0.1}})",
       "missing field `far` at line 1 column 64"},
      {read_message<Camera>, R"({"projection": null})",
       "invalid type: null, expected internally tagged enum Projection at line 1 column 19"},
      {read_message<Camera>, R"({"projection": {"kind": "Perspective", "kind": "Perspective"}})",
       "duplicate field `kind` at line 1 column 45"},
      {read_message<Camera>, R"({"projection": ["Orthographic", 1, 2]})",
       "invalid length 2, expected struct variant Projection::Orthographic with 3 elements at line 1 column 37"},
      {read_message<Camera>, R"({"projection": ["Orthographic", 1, 2, 3, 4]})",
       "invalid length 4, expected 3 elements in sequence at line 1 column 43"},
      {read_message<Camera>, R"({"projection": []})", "missing field `kind` at line 1 column 17"},
      {read_message<Camera>, R"({"projection": {"kind": 5}})",
       "invalid type: integer `5`, expected variant identifier at line 1 column 25"},
      {read_message<Camera>, "null", "invalid type: null, expected struct Camera at line 1 column 4"},
      {read_message<Camera>, R"({"clear_color": {"x": 1}})",
       "invalid type: map, expected a sequence of 4 f32 values at line 1 column 16"},
      // model, script
      {read_message<Model>, R"({"mesh": "sphere"})",
       "unknown variant `sphere`, expected one of `Cube`, `Sphere`, `Plane`, `Quad`, `Cylinder`, `Torus`, "
       "`Pyramid` at line 1 column 17"},
      {read_message<Model>, R"({"texture": null})", "invalid type: null, expected a string at line 1 column 16"},
      {read_message<Model>, R"({"mesh": 1})", "expected value at line 1 column 10"},
      {read_message<Model>, R"({"mesh": {"Cube": 1}})", "invalid type: integer `1`, expected unit at line 1 column 19"},
      {read_message<Model>, R"({"unknown": [1, }, "mesh": "Cube"})", "expected value at line 1 column 17"},
      {read_message<Script>, R"({"values": {"a": [1, 2]}})",
       "data did not match any variant of untagged enum FieldValue at line 1 column 23"},
      {read_message<Script>, R"({"values": {"a": null}})",
       "data did not match any variant of untagged enum FieldValue at line 1 column 21"},
      {read_message<Script>, R"({"values": {"a": [1, "x", 3]}})",
       "data did not match any variant of untagged enum FieldValue at line 1 column 28"},
      // lights and shadows
      {read_message<Light>, R"({"shadow": null})", "invalid type: null, expected struct LightShadow at line 1 column 15"},
      {read_message<Light>, R"({"kind": "Spot"})",
       "unknown variant `Spot`, expected one of `directional`, `point`, `spot` at line 1 column 15"},
      {read_message<Light>, R"({"shadow": {"technique": "per_light"}})",
       "unknown variant `per_light`, expected one of `inherit`, `disabled`, `shadow_map`, `volume`, `ray_traced` "
       "at line 1 column 36"},
      {read_message<Light>, R"({"shadow": {"quality": "ultra"}})",
       "unknown variant `ultra`, expected one of `low`, `medium`, `high` at line 1 column 30"},
      {read_message<Light>, R"({"range": 1, "range": 2})", "duplicate field `range` at line 1 column 20"},
      {read_message<shadow::ShadowSettings>, R"({"technique": "inherit"})",
       "unknown variant `inherit`, expected one of `per_light`, `disabled`, `shadow_map`, `volume`, `ray_traced` "
       "at line 1 column 23"},
      {read_message<shadow::ShadowCaster>, R"({"layers": -1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 13"},
      {read_message<shadow::ShadowCaster>, R"({"layers": 1.5})",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 14"},
      // collider, body, path, audio
      {read_message<physics::Collider>, R"({"shape": null})",
       "invalid type: null, expected internally tagged enum ColliderShape at line 1 column 14"},
      {read_message<physics::Collider>, R"({"shape": {"kind": "Sphere"}})", "missing field `radius` at line 1 column 28"},
      {read_message<physics::Collider>, R"({"shape": {"kind": "sphere", "radius": 1}})",
       "unknown variant `sphere`, expected one of `Box`, `Sphere`, `Capsule`, `Cylinder` at line 1 column 27"},
      {read_message<physics::Collider>, R"({"shape": ["Capsule", 2]})",
       "invalid length 1, expected struct variant ColliderShape::Capsule with 2 elements at line 1 column 24"},
      {read_message<physics::Collider>, R"({"shape": {"kind": "Capsule"}})", "missing field `height` at line 1 column 29"},
      {read_message<physics::Collider>, R"({"shape": {"kind": "Sphere", "radius": 1, "radius": 2}})",
       "duplicate field `radius` at line 1 column 54"},
      {read_message<physics::Collider>, R"({"shape": {"kind": "Box", "size": [1, 2]}})",
       "invalid length 2, expected a sequence of 3 f32 values at line 1 column 40"},
      {read_message<physics::Collider>, R"({"shape": {"kind": "Sphere", "radius": "1"}})",
       "invalid type: string \"1\", expected f32 at line 1 column 42"},
      {read_message<physics::Collider>, R"({"layer": 256})", "invalid value: integer `256`, expected u8 at line 1 column 13"},
      {read_message<physics::Collider>, R"({"layer": 1.0})",
       "invalid type: floating point `1.0`, expected u8 at line 1 column 13"},
      {read_message<physics::RigidBody>, R"({"kind": "static"})",
       "unknown variant `static`, expected one of `Dynamic`, `Kinematic`, `Static` at line 1 column 17"},
      {read_message<physics::PathFollow>, R"({"mode": "Pingpong"})",
       "unknown variant `Pingpong`, expected one of `Once`, `Loop`, `PingPong` at line 1 column 19"},
      {read_message<physics::PathFollow>, R"({"points": [[0, 0]]})",
       "invalid length 2, expected a sequence of 3 f32 values at line 1 column 18"},
      {read_message<audio::AudioSource>, R"({"clip": null})", "invalid type: null, expected a string at line 1 column 13"},
      // terrain and emitters
      {read_message<terrain::Terrain>, "5", "invalid type: integer `5`, expected struct Terrain at line 1 column 1"},
      {read_message<terrain::Terrain>, R"({"heights": [1, true]})",
       "invalid type: boolean `true`, expected f32 at line 1 column 20"},
      {read_message<particles::ParticleEmitter>, R"({"burst": 2.5})",
       "invalid type: floating point `2.5`, expected u32 at line 1 column 13"},
      {read_message<fog::FogEmitter>, R"({"shadow_samples": -1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 21"},
      {read_message<fog::FogEmitter>, R"({"kind": "mist"})",
       "unknown variant `mist`, expected one of `Mist`, `Dust`, `Smog`, `Ghost`, `Radiance` at line 1 column 15"},
      // rigs
      {read_message<rig::Rig>,
       R"({"clips": [{"tracks": [{"volume": "a", "keys": [{"time": 0, "translation": [0, 0, 0], "rotation": [0, 0, 0, 1]}]}]}]})",
       "missing field `scale` at line 1 column 111"},
      {read_message<rig::Rig>, R"({"clips": [{"tracks": [{"volume": "a", "keys": [[0.5, [0, 0, 0], [0, 0, 0, 1]]]}]}]})",
       "invalid length 3, expected struct RigKey with 4 elements at line 1 column 78"},
      {read_message<rig::Rig>, R"({"clips": [{"tracks": [[]]}]})",
       "invalid length 0, expected struct RigTrack with 2 elements at line 1 column 25"},
      {read_message<rig::Rig>, R"({"poses": [{"name": "p", "volumes": [["Hips", [1, 2, 3]]]}]})",
       "invalid length 3, expected an array of length 10 at line 1 column 55"},
      {read_message<rig::Rig>, R"({"poses": [{"name": "p", "volumes": [["Hips"]]}]})",
       "invalid length 1, expected a tuple of size 2 at line 1 column 45"},
      {read_message<rig::Rig>, R"({"poses": [{"volumes": []}]})", "missing field `name` at line 1 column 26"},
      {read_message<rig::RigVolume>, R"({"shape": {"radius": 0.2}})", "missing field `shape` at line 1 column 25"},
      {read_message<rig::RigVolume>, R"({"shape": {"kind": "Sphere", "radius": 1}})",
       "missing field `shape` at line 1 column 41"},
      {read_message<rig::RigVolume>, R"({"shape": {"shape": "Cone"}})",
       "unknown variant `Cone`, expected one of `Sphere`, `Capsule`, `Box` at line 1 column 26"},
      {read_message<rig::RigVolume>, R"({"shape": {"shape": "Capsule", "radius": 0.1}})",
       "missing field `length` at line 1 column 45"},
      {read_message<rig::RigVolume>, R"({"rest": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]})",
       "invalid length 15, expected a sequence of 16 f32 values at line 1 column 60"},
      // post-processing volumes
      {read_message<post::PostVolume>, "5", "invalid type: integer `5`, expected struct PostVolume at line 1 column 1"},
      {read_message<post::PostVolume>, R"({"effects": null})",
       "invalid type: null, expected struct PostEffects at line 1 column 16"},
      {read_message<post::PostVolume>, R"({"effects": {"glow": true}})",
       "invalid type: boolean `true`, expected struct GlowFx at line 1 column 25"},
      {read_message<post::PostVolume>, R"({"affect": "x"})",
       "unknown variant `x`, expected `Camera` or `Objects` at line 1 column 14"},
      {read_message<post::PostVolume>, R"({"effects": {"color": {"mode": "on"}}})",
       "unknown variant `on`, expected one of `Inherit`, `On`, `Off` at line 1 column 35"},
      {read_message<post::PostVolume>, R"({"effects": {"color": {"mode": 1}}})", "expected value at line 1 column 32"},
      {read_message<post::PostVolume>, R"({"effects": {"exposure": {"tonemap": "ACES"}}})",
       "unknown variant `ACES`, expected `None` or `Filmic` at line 1 column 43"},
      {read_message<post::PostVolume>, R"({"priority": 2.0})",
       "invalid type: floating point `2.0`, expected i32 at line 1 column 16"},
      {read_message<post::PostVolume>, R"({"priority": 2147483648})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 23"},
      {read_message<post::PostVolume>, R"({"effects": {"fog": {"tint": [1, 0.5]}}})",
       "invalid length 2, expected a sequence of 3 f32 values at line 1 column 37"},
      {read_message<post::PostVolume>, R"({"effects": {"fog": {"tint": [1, 0.5, 0.25, 1]}}})",
       "trailing characters at line 1 column 45"},
      {read_message<post::PostVolume>, R"(["Sphere", "Objects", 2, 0.5, 0.25, {}, 7])",
       "trailing characters at line 1 column 41"},
      {read_message<post::PostVolume>, R"({"shape": "Box",)", "EOF while parsing a value at line 1 column 16"},
  };
  // The whole message is compared, so a change in wording or position fails the row. EXPECT lets
  // the remaining rows run, and the input is printed because the rows share this one line.
  for (const Row& row : rows) EXPECT_EQ(row.read(row.input), row.message) << row.input;
}

// Skipping an unknown value must count its levels just as reading a known one does; otherwise text
// under a key that nobody uses could nest without limit.
TEST(RecordsRead, NestingIsLimitedInsideSkippedValuesToo) {
  // The record object is level 1; its unknown key's value may go 126 levels deeper.
  std::string ok = R"({"deep": )" + std::string(126, '[') + std::string(126, ']') + "}";
  // One object and 126 lists make 127 levels, the deepest text that is accepted.
  EXPECT_EQ(read_message<Light>(ok), "ok");
  // One list more makes 128 levels. The text before the lists is 9 characters long, so the 127th
  // bracket, where the limit is passed, stands at column 136.
  std::string deep = R"({"deep": )" + std::string(127, '[') + std::string(127, ']') + "}";
  EXPECT_EQ(read_message<Light>(deep), "recursion limit exceeded at line 1 column 136");
}

TEST(RecordsRead, DefaultsAndAcceptedForms) {
  EXPECT_EQ(read_ok<scene::Transform>("{}"), scene::Transform{});
  // Keys are matched by exact case: `Translation` is an unknown key and is skipped, which leaves
  // the default translation.
  EXPECT_EQ(read_ok<scene::Transform>(R"({"Translation": [1, 2, 3]})"), scene::Transform{});
  EXPECT_EQ(read_ok<Camera>("{}"), Camera{});
  // A record may also be written as a list of its fields in order. An empty list gives none of
  // them, so all keep their defaults.
  EXPECT_EQ(read_ok<Model>("[]"), Model{});
  // `asset` is not a key of this record, so it is passed over without an error.
  EXPECT_EQ(read_ok<Sprite>(R"({"asset": "x.png"})"), Sprite{});
  // A variant without fields may be written as its name or as an object with that name and null.
  // Any other value there is refused, as the `{"Cube": 1}` row above shows.
  EXPECT_EQ(read_ok<Light>(R"({"kind": {"spot": null}})").kind, LightKind::Spot);
  EXPECT_EQ(read_ok<shadow::ShadowSettings>(R"({"max_volume_light": 8})"), shadow::ShadowSettings{});
  EXPECT_EQ(read_ok<post::PostVolume>("[]"), post::PostVolume{});

  // The list form fills fields from the front: the first element is the kind, the second the
  // range. Whatever comes after the end of the list, such as the shadow, keeps its default.
  Light point = read_ok<Light>(R"(["point", 5.0])");
  EXPECT_EQ(point.kind, LightKind::Point);
  EXPECT_EQ(point.range, 5.0f);
  EXPECT_EQ(point.shadow, LightShadow{});
  EXPECT_TRUE(read_ok<Light>(R"({"shadow": {"soft": {"enabled": true}}})").shadow.soft.enabled);

  // The numbers stand before `kind`, so the reader cannot count on knowing the variant when it
  // meets them. The order of keys must make no difference to the result.
  auto camera = read_ok<Camera>(R"({"projection": {"far": 9, "near": 1, "height": 4, "kind": "Orthographic"}})");
  EXPECT_EQ(camera.projection, (Projection{Orthographic{4, 1, 9}}));

  // Within a tagged shape, unknown keys are skipped too. `Radius` differs from `radius` by case,
  // so it neither replaces 0.5 nor counts as a duplicate, and `size` has no meaning for a sphere.
  auto sphere = read_ok<physics::Collider>(R"({"shape": {"radius": 0.5, "kind": "Sphere", "Radius": 3, "size": 1}})");
  EXPECT_EQ(sphere.shape, (physics::ColliderShape{physics::SphereShape{0.5f}}));
  // In the list form the tag comes first and the shape's own numbers follow in their fixed order.
  auto capsule = read_ok<physics::Collider>(R"({"shape": ["Capsule", 2, 0.5]})");
  EXPECT_EQ(capsule.shape, (physics::ColliderShape{physics::CapsuleShape{2, 0.5f}}));
  // The object form of a variant works here as well, and the unknown `Mass` does not disturb the
  // kind read before it.
  EXPECT_EQ(read_ok<physics::RigidBody>(R"({"kind": {"Static": null}, "Mass": 5})").kind, physics::BodyKind::Static);

  // In a rig capsule the radius comes first and the length second, so the order must not be copied
  // from the collider's capsule.
  auto rig_capsule = read_ok<rig::RigVolume>(R"({"shape": ["Capsule", 0.08, 0.3]})");
  EXPECT_EQ(rig_capsule.shape, (rig::RigShape{rig::RigCapsule{0.08f, 0.3f}}));
  // Null stands for an absent rest matrix. A matrix that is given needs all 16 numbers, as the row
  // with 15 shows.
  EXPECT_FALSE(read_ok<rig::RigVolume>(R"({"rest": null})").rest.has_value());
  // The single element sets `enabled`; the next field, preserve_volume, keeps its default of true
  // rather than turning false.
  rig::Rig off = read_ok<rig::Rig>("[false]");
  EXPECT_FALSE(off.enabled);
  EXPECT_TRUE(off.preserve_volume);

  // Five elements reach as far as the weight, so 0.25 is the weight, not the 0.5 before it. A
  // sixth element would be the effects, and a seventh is refused in the table above.
  auto sphere_volume = read_ok<post::PostVolume>(R"(["Sphere", "Objects", 2, 0.5, 0.25])");
  EXPECT_EQ(sphere_volume.shape, post::VolumeShape::Sphere);
  EXPECT_EQ(sphere_volume.affect, post::VolumeAffect::Objects);
  EXPECT_EQ(sphere_volume.priority, 2);
  EXPECT_EQ(sphere_volume.weight, 0.25f);
  // The two forms may be mixed: an effect in list form inside an object with keys. `["On", 0.05]`
  // sets mode and density, and max_distance keeps its default of 100.
  auto fog = read_ok<post::PostVolume>(R"({"effects": {"fog": ["On", 0.05], "image": {"vignette": 1}}})");
  EXPECT_EQ(fog.effects.fog.mode, post::Override::On);
  EXPECT_EQ(fog.effects.fog.density, 0.05f);
  EXPECT_EQ(fog.effects.fog.max_distance, 100.0f);
  // Switching an effect on does not reset its other settings: the tonemap left out here is the
  // default, Filmic.
  EXPECT_EQ(read_ok<post::PostVolume>(R"({"effects": {"exposure": {"mode": "On"}}})").effects.exposure.tonemap,
            post::Tonemap::Filmic);
  EXPECT_EQ(read_ok<fog::FogEmitter>(R"({"kind": {"Radiance": null}})").kind, fog::FogKind::Radiance);

  // A projection far plane beyond the single-precision range reads as an infinity.
  auto far = read_ok<Camera>(R"({"projection": ["Perspective", 50, 0.1, 1e39]})");
  EXPECT_TRUE(std::isinf(std::get<Perspective>(far.projection).far));
}

// A script value carries no type of its own, so the reader picks one from how the text is written.
// The tests compare whole variants, so an integer 3 and a double 3.0 count as different results.
TEST(RecordsRead, ScriptValuesTakeTheFirstVariantThatFits) {
  auto script = read_ok<Script>(
      R"({"path": "a.zx", "values": {"i": 3, "f": 3.0, "n": -7, "e": 1e3, "big": 9223372036854775808,
          "z": -0, "v": [1, 2, 3], "s": "x", "b": true, "i": 4}})");
  const auto& v = script.values;
  EXPECT_EQ(v.at("i"), FieldValue{std::int64_t{4}});  // the later of two keeps
  // A decimal point makes the value a double even though it is a whole number; a script could
  // otherwise see its type change after a save.
  EXPECT_EQ(v.at("f"), FieldValue{3.0});
  EXPECT_EQ(v.at("n"), FieldValue{std::int64_t{-7}});
  // An exponent does the same: 1e3 is a double, not the integer 1000.
  EXPECT_EQ(v.at("e"), FieldValue{1000.0});
  // This is 2 to the power 63, one more than the largest 64-bit signed integer, so the integer
  // variant does not fit and the double takes it. As a power of two it is held exactly.
  EXPECT_EQ(v.at("big"), FieldValue{9223372036854775808.0});
  // A 64-bit integer has no negative zero, so `-0` must become a double to keep its sign. The sign
  // bit is tested directly because -0.0 == 0.0 would hide its loss.
  ASSERT_TRUE(std::holds_alternative<double>(v.at("z")));
  EXPECT_TRUE(std::signbit(std::get<double>(v.at("z"))));
  // A list of exactly three numbers is a vector, and whole numbers are taken as its floats. A list
  // of two, or one with a string in it, fits no variant and is an error.
  EXPECT_EQ(v.at("v"), (FieldValue{FieldVector{1, 2, 3}}));
  EXPECT_EQ(v.at("s"), FieldValue{std::string("x")});
  EXPECT_EQ(v.at("b"), FieldValue{true});
}

}  // namespace
