// Scene documents written into JSON value trees and read back: the scene writer's keys
// and omissions, exact f32 widening, null for a float that is not finite, every record,
// shape variant and enum spelling coming back equal.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "zub/gamesys/records/records.hpp"
#include "zub/gamesys/records/tables.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/value_reader.hpp"

namespace {

using namespace zub;
using namespace zub::gamesys;

// Loads one record from a JSON file under the test data's records folder. The whole file is copied
// into `text`, then read over a record that starts at its defaults. The check is an EXPECT, so a
// failed read is reported with its file name and the caller still gets `out` as the reader left
// it. A file that does not open is not reported as such: it reaches the reader as empty text.
template <class T>
T fixture(const std::string& name) {
  std::ifstream in(std::string(ZUB_TEST_DATA) + "/records/" + name);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  json::Reader r(text);
  T out{};
  auto read = records::read(r, out);
  EXPECT_TRUE(read) << name << ": " << (read ? "" : read.error().chain());
  return out;
}

// Writes the record to a tree, reads the tree back and compares the two. T needs an equality
// operator. The ASSERTs return from this helper only, so a caller that checks twenty records goes
// on to the next one after a failure.
template <class T>
void expect_round_trip(const T& record, const char* what) {
  json::Value tree = json::to_value(record);
  ASSERT_TRUE(tree.is_object()) << what;
  auto back = json::from_value<T>(tree);
  ASSERT_TRUE(back) << what << ": " << back.error().chain();
  // Equality alone cannot tell a field that was written from one that was dropped and refilled
  // with its default. The fixtures and the explicit key checks in this suite cover that gap.
  EXPECT_EQ(*back, record) << what;
}

// The keys of an object node, in the tree's (byte) order.
std::vector<std::string> keys(const json::Value& v) {
  std::vector<std::string> out;
  // A node that is not an object gives an empty list, so a wrong kind shows up as a mismatch of
  // keys in the caller's EXPECT_EQ.
  if (v.is_object())
    for (const auto& [k, _] : v.as_object()) out.push_back(k);
  return out;
}

// Follows the keys down from `v`, for example light, then color. The result points into the
// caller's tree, so with a temporary tree it may be used only inside the same full expression.
const json::Value& at(const json::Value& v, std::initializer_list<std::string_view> path) {
  // Static because it is returned by reference. A path that breaks off yields this default value,
  // so the caller's comparison fails with a message and no null pointer is followed.
  static const json::Value missing;
  const json::Value* node = &v;
  for (std::string_view key : path) {
    node = node->find(key);
    if (!node) return missing;
  }
  return *node;
}

// Every component record of the scene file, each with values other than its defaults.
EntityData everything() {
  // The id and parent are chosen together: 7 is a child of 3, and the document test below adds an
  // entity with id 3 to go with it.
  EntityData e;
  e.id = 7;
  e.name = "Everything";
  e.parent = 3;
  e.enabled = false;
  e.disabled = {"shadows"};
  e.transform = fixture<scene::Transform>("transform.json");
  e.camera = fixture<Camera>("camera.json");
  e.interface = fixture<InterfaceAttachment>("interface.json");
  e.model = fixture<Model>("model.json");
  e.sprite = fixture<Sprite>("sprite.json");
  e.particle_emitter = fixture<particles::ParticleEmitter>("particle_emitter.json");
  e.fog_emitter = fixture<fog::FogEmitter>("fog_emitter.json");
  e.light = fixture<Light>("light.json");
  e.script = fixture<Script>("script.json");
  e.collider = fixture<physics::Collider>("collider.json");
  e.rigid_body = fixture<physics::RigidBody>("rigid_body.json");
  e.path = fixture<physics::PathFollow>("path.json");
  e.terrain = fixture<terrain::Terrain>("terrain.json");
  e.audio = fixture<audio::AudioSource>("audio.json");
  e.post_volume = fixture<post::PostVolume>("post_volume.json");
  e.diagram = fixture<bridge::Diagram>("diagram.json");
  e.rig = fixture<rig::Rig>("rig.json");
  e.rig_volume = fixture<rig::RigVolume>("rig_volume.json");
  e.shadow_caster = fixture<shadow::ShadowCaster>("shadow_caster.json");
  e.shadow_settings = fixture<shadow::ShadowSettings>("shadow_settings.json");
  e.tags = {"enemy", "boss"};
  // Keys the entity has no field for live in `extra`. One is a plain string, the other an array
  // mixing a positive and a negative integer, a fraction, a string and a null, so each of these
  // forms has to survive the trip inside a whole document.
  e.extra.values["terrain_stitch_group"] = "north";
  e.extra.values["zz_note"] = json::Value(json::Array{1, -2, 2.5, "x", nullptr});
  return e;
}

TEST(SceneToValue, EveryRecordComesBackEqual) {
  // The components are dereferenced below without a check because everything() assigns each of
  // them. A component newly added to this list must be set there first.
  EntityData e = everything();
  expect_round_trip(e.transform, "transform");
  expect_round_trip(*e.camera, "camera");
  expect_round_trip(*e.interface, "interface");
  expect_round_trip(*e.model, "model");
  expect_round_trip(*e.sprite, "sprite");
  expect_round_trip(*e.particle_emitter, "particle_emitter");
  expect_round_trip(*e.fog_emitter, "fog_emitter");
  expect_round_trip(*e.light, "light");
  expect_round_trip(*e.script, "script");
  expect_round_trip(*e.collider, "collider");
  expect_round_trip(*e.rigid_body, "rigid_body");
  expect_round_trip(*e.path, "path");
  expect_round_trip(*e.terrain, "terrain");
  expect_round_trip(*e.audio, "audio");
  expect_round_trip(*e.post_volume, "post_volume");
  expect_round_trip(*e.diagram, "diagram");
  expect_round_trip(*e.rig, "rig");
  expect_round_trip(*e.rig_volume, "rig_volume");
  expect_round_trip(*e.shadow_caster, "shadow_caster");
  expect_round_trip(*e.shadow_settings, "shadow_settings");

  // The defaults too: every omission reads back as what was left out.
  expect_round_trip(Model{}, "default model");
  expect_round_trip(rig::Rig{}, "default rig");
  expect_round_trip(rig::RigVolume{}, "default rig volume");
  expect_round_trip(Script{}, "default script");

  // The two entities are opposite extremes: one has its components filled, the other is a default
  // entity with only its id changed. Reading back equal therefore also shows that nothing leaks
  // from one entity into the next.
  SceneFile doc;
  doc.entities = {e, EntityData{}};
  doc.entities[1].id = 3;
  json::Value tree = scene_file_to_value(doc);
  // The exact list means that the document object has no further keys. They compare in byte order,
  // not in the order the writer adds them.
  EXPECT_EQ(keys(tree), (std::vector<std::string>{"entities", "version"}));
  auto back = scene_file_from_value(tree);
  ASSERT_TRUE(back) << back.error().chain();
  EXPECT_EQ(*back, doc);
}

// One expected case: the shape to store, the string its tag must carry, and the complete key list
// of the written object with the tag's own key included. A box under the tag `kind` thus lists
// kind and size.
template <class S>
struct Variant {
  S shape;
  const char* name;
  std::vector<std::string> keys;  // of the shape object, in byte order
};

// Each variant of a tagged shape in its record: its keys, the tag's string, and the
// record read back.
template <class R, class S>
void every_variant(S R::*member, std::string_view field, std::string_view tag, const std::vector<Variant<S>>& cases) {
  // The member pointer lets one loop serve records with differently typed shape fields. Each case
  // starts from a fresh default record, so only the shape differs between cases.
  for (const Variant<S>& c : cases) {
    R record{};
    record.*member = c.shape;
    json::Value tree = json::to_value(record);
    // The key list is compared in full, so a field belonging to another variant, such as a height
    // on a sphere, fails here even though the round trip might ignore it.
    EXPECT_EQ(keys(tree[field]), c.keys) << c.name;
    EXPECT_EQ(at(tree, {field, tag}), json::Value(c.name));
    expect_round_trip(record, c.name);
  }
}

TEST(SceneToValue, EveryShapeVariantUnderItsTag) {
  // Capsule and Cylinder write the same three keys, so the tag is all that separates them on the
  // way back. They get different numbers, 2 and 0.25 against 3 and 0.75.
  every_variant<physics::Collider, physics::ColliderShape>(
      &physics::Collider::shape, "shape", "kind",
      {{physics::BoxShape{{1, 2, 3}}, "Box", {"kind", "size"}},
       {physics::SphereShape{2}, "Sphere", {"kind", "radius"}},
       {physics::CapsuleShape{2, 0.25f}, "Capsule", {"height", "kind", "radius"}},
       {physics::CylinderShape{3, 0.75f}, "Cylinder", {"height", "kind", "radius"}}});
  // Here the tag has the same name as the field that holds the shape, so its path is shape, then
  // shape. As a key it sorts after length and radius but before size, which is why its place in
  // the lists changes.
  every_variant<rig::RigVolume, rig::RigShape>(&rig::RigVolume::shape, "shape", "shape",
                                               {{rig::RigSphere{0.5f}, "Sphere", {"radius", "shape"}},
                                                {rig::RigCapsule{0.25f, 2}, "Capsule", {"length", "radius", "shape"}},
                                                {rig::RigBox{{1, 2, 3}}, "Box", {"shape", "size"}}});
  // Both projections share far and near. The third number is written as fov_y for one and as
  // height for the other, so mixing up the variants changes the key list.
  every_variant<Camera, Projection>(&Camera::projection, "projection", "kind",
                                    {{Perspective{40, 0.5f, 80}, "Perspective", {"far", "fov_y", "kind", "near"}},
                                     {Orthographic{12, 0.5f, 80}, "Orthographic", {"far", "height", "kind", "near"}}});
}

// Sets each variant of E in turn through `set`, checks the string at `path` and reads
// the record back.
template <class E, class R, class Set>
void every_spelling(const char* what, Set set, std::initializer_list<std::string_view> path,
                    std::vector<std::string_view> want) {
  // The table of names is compared with the literal list first. Adding, renaming or reordering an
  // entry therefore fails here until the list in the test is changed as well. It is an ASSERT
  // because the loop below relies on this table.
  const auto& names = json::Enum<E>::names;
  ASSERT_EQ(std::vector<std::string_view>(names.begin(), names.end()), want) << what;
  // The index is cast straight to the enum, so the enumerators must count up from 0 without gaps
  // and in the order of the names. For LightKind, i = 1 gives the second enumerator, which must be
  // written as "point".
  for (std::size_t i = 0; i < names.size(); ++i) {
    R record{};
    set(record, static_cast<E>(i));
    json::Value tree = json::to_value(record);
    EXPECT_EQ(at(tree, path), json::Value(std::string(names[i]))) << what << " " << names[i];
    // The string check covers the writer only. This one shows that the reader turns the same
    // spelling back into the same enumerator.
    expect_round_trip(record, what);
  }
}

TEST(SceneToValue, EveryEnumSpelling) {
  every_spelling<MeshShape, Model>("mesh", [](Model& m, MeshShape v) { m.mesh = v; }, {"mesh"},
                                   {"Cube", "Sphere", "Plane", "Quad", "Cylinder", "Torus", "Pyramid"});
  every_spelling<LightKind, Light>("light kind", [](Light& l, LightKind v) { l.kind = v; }, {"kind"},
                                   {"directional", "point", "spot"});
  // The setter and the path must name the same field: `l.shadow.technique` is found in the tree
  // under shadow, then technique. If they differ, the tree shows the default's name for each
  // value.
  every_spelling<ShadowTechnique, Light>(
      "shadow technique", [](Light& l, ShadowTechnique v) { l.shadow.technique = v; }, {"shadow", "technique"},
      {"inherit", "disabled", "shadow_map", "volume", "ray_traced"});
  every_spelling<ShadowQuality, Light>("shadow quality", [](Light& l, ShadowQuality v) { l.shadow.quality = v; },
                                       {"shadow", "quality"}, {"low", "medium", "high"});
  every_spelling<ShadowDebug, Light>("shadow debug", [](Light& l, ShadowDebug v) { l.shadow.debug = v; },
                                     {"shadow", "debug"},
                                     {"off", "volumes", "wireframe", "silhouettes", "front_faces", "back_faces",
                                      "extrusion", "stencil", "bounds", "influence"});
  // This enum is separate from the light's own ShadowTechnique. Their lists differ in the first
  // entry only, "per_light" here and "inherit" there, so both are spelled out.
  every_spelling<SceneShadowTechnique, shadow::ShadowSettings>(
      "scene shadow technique", [](shadow::ShadowSettings& s, SceneShadowTechnique v) { s.technique = v; },
      {"technique"}, {"per_light", "disabled", "shadow_map", "volume", "ray_traced"});
  every_spelling<physics::BodyKind, physics::RigidBody>(
      "body kind", [](physics::RigidBody& b, physics::BodyKind v) { b.kind = v; }, {"kind"},
      {"Dynamic", "Kinematic", "Static"});
  every_spelling<physics::PathLoop, physics::PathFollow>(
      "path loop", [](physics::PathFollow& p, physics::PathLoop v) { p.mode = v; }, {"mode"},
      {"Once", "Loop", "PingPong"});
  every_spelling<audio::Rolloff, audio::AudioSource>(
      "rolloff", [](audio::AudioSource& a, audio::Rolloff v) { a.rolloff = v; }, {"rolloff"},
      {"Linear", "Inverse", "Smooth"});
  every_spelling<fog::FogKind, fog::FogEmitter>("fog kind", [](fog::FogEmitter& f, fog::FogKind v) { f.kind = v; },
                                                {"kind"}, {"Mist", "Dust", "Smog", "Ghost", "Radiance"});
  every_spelling<post::VolumeShape, post::PostVolume>(
      "volume shape", [](post::PostVolume& p, post::VolumeShape v) { p.shape = v; }, {"shape"},
      {"Box", "Sphere", "Global"});
  every_spelling<post::VolumeAffect, post::PostVolume>(
      "volume affect", [](post::PostVolume& p, post::VolumeAffect v) { p.affect = v; }, {"affect"},
      {"Camera", "Objects"});
  // The path goes three levels deep, through effects and fog to mode. The fog effect alone stands
  // for the Override enum here.
  every_spelling<post::Override, post::PostVolume>(
      "override", [](post::PostVolume& p, post::Override v) { p.effects.fog.mode = v; }, {"effects", "fog", "mode"},
      {"Inherit", "On", "Off"});
  every_spelling<post::Tonemap, post::PostVolume>(
      "tonemap", [](post::PostVolume& p, post::Tonemap v) { p.effects.exposure.tonemap = v; },
      {"effects", "exposure", "tonemap"}, {"None", "Filmic"});
  every_spelling<post::AoQuality, post::PostVolume>(
      "ao quality", [](post::PostVolume& p, post::AoQuality v) { p.effects.ambient.quality = v; },
      {"effects", "ambient", "quality"}, {"Low", "Medium", "High"});
}

TEST(SceneToValue, FloatsAreWidenedExactlyAndNonFiniteOnesBecomeNull) {
  scene::Transform t;
  // One value with no exact binary form, the largest finite f32, and the smallest positive one,
  // which would become zero if subnormal numbers were flushed.
  t.translation = {0.1f, std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()};
  json::Value tree = json::to_value(t);
  const json::Value& x = tree["translation"].as_array()[0];
  ASSERT_EQ(x.kind(), json::Value::Kind::Float);
  // This is the exact value of 0.1f as a double. A writer that went through the short text "0.1"
  // would store a different double and fail here.
  EXPECT_EQ(x.as_float(), 0.100000001490116119384765625);
  auto back = json::from_value<scene::Transform>(tree);
  ASSERT_TRUE(back);
  // The bits are compared, so not even the last one may change. For denorm_min the pattern is 1,
  // and a value flushed to zero would give 0.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(back->translation.x), std::bit_cast<std::uint32_t>(0.1f));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(back->translation.y), std::bit_cast<std::uint32_t>(t.translation.y));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(back->translation.z), std::bit_cast<std::uint32_t>(t.translation.z));

  // Terrain heights are rounded in text only.
  terrain::Terrain ground;
  // A resolution of 2 goes with 2 x 2 = 4 heights.
  ground.resolution = 2;
  ground.heights = {0.12345f, 1.0f, 2.0004f, -0.0005f};
  EXPECT_EQ(json::from_value<terrain::Terrain>(json::to_value(ground))->heights, ground.heights);

  // One NaN component is one null in place; the document does not read back.
  for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
    SceneFile doc;
    EntityData e;
    e.light = Light{};
    e.light->color = {1.0f, bad, 0.5f};
    doc.entities.push_back(e);
    // Writing reports no error for a bad float. The loss shows only when the tree is read, where
    // the single null makes the whole document fail.
    json::Value written = scene_file_to_value(doc);
    const json::Value& color = at(written["entities"].as_array()[0], {"light", "color"});
    ASSERT_TRUE(color.is_array());
    EXPECT_EQ(color.as_array()[0].kind(), json::Value::Kind::Float);
    EXPECT_TRUE(color.as_array()[1].is_null());
    auto read = scene_file_from_value(written);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().chain(), "invalid type: null, expected f32");
  }
}

TEST(SceneToValue, TheSceneWritersOmissionsAndNumberForms) {
  SceneFile doc;
  EntityData bare;
  bare.id = 2;
  bare.name = "Bare";
  bare.extra.values["terrain_stitch_group"] = "north";
  doc.entities.push_back(bare);
  json::Value tree = scene_file_to_value(doc);
  const json::Value& entity = tree["entities"].as_array()[0];
  // Components that are not set are left out, as are parent, enabled and tags at their defaults,
  // while the transform is written even when it is the default. The extra key stands beside the
  // entity's own keys, not in an object of its own.
  EXPECT_EQ(keys(entity), (std::vector<std::string>{"id", "name", "terrain_stitch_group", "transform"}));
  EXPECT_EQ(entity.find("terrain_stitch_group")->as_string(), "north");
  EXPECT_EQ(entity.find("id")->kind(), json::Value::Kind::UInt);
  EXPECT_EQ(tree.find("version")->kind(), json::Value::Kind::UInt);

  json::Value model = json::to_value(Model{});
  // A null pointer from find means the key is absent, which differs from a key holding null. The
  // empty texture below is the opposite case: it is written, as an empty string.
  EXPECT_EQ(model.find("mesh_asset"), nullptr);
  EXPECT_EQ(model.find("animation"), nullptr);
  EXPECT_EQ(model.find("fragment_shader"), nullptr);
  EXPECT_EQ(at(model, {"texture"}), json::Value(""));
  EXPECT_EQ(at(json::to_value(Sprite{}), {"texture"}), json::Value(""));

  Script script;
  script.path = "scripts/a.x";
  // With no values set, the "values" key is left out too, and the path stands alone.
  EXPECT_EQ(keys(json::to_value(script)), (std::vector<std::string>{"path"}));
  // Both integers are stored as int64, but the kind in the tree follows the sign: -3 becomes Int
  // and 4 becomes UInt. The round trip at the end shows that 4 still comes back as the same signed
  // field value.
  script.values["i"] = std::int64_t{-3};
  script.values["n"] = std::int64_t{4};
  script.values["f"] = 2.5;
  script.values["v"] = FieldVector{1, 2, 3};
  json::Value values = json::to_value(script)["values"];
  EXPECT_EQ(values["i"].kind(), json::Value::Kind::Int);
  EXPECT_EQ(values["i"].as_int(), -3);
  EXPECT_EQ(values["n"].kind(), json::Value::Kind::UInt);
  EXPECT_EQ(values["f"], json::Value(2.5));
  // Whole components of a vector are written as floats, 1.0 and not 1. The kind is checked
  // separately below so that this does not rest on how values of different number kinds compare.
  EXPECT_EQ(values["v"], json::Value(json::Array{1.0, 2.0, 3.0}));
  EXPECT_EQ(values["v"].as_array()[0].kind(), json::Value::Kind::Float);
  expect_round_trip(script, "script values");

  json::Value rig = json::to_value(rig::Rig{});
  for (const char* omitted : {"clips", "autoplay", "poses"}) EXPECT_EQ(rig.find(omitted), nullptr) << omitted;
  json::Value volume = json::to_value(rig::RigVolume{});
  EXPECT_EQ(volume.find("rest"), nullptr);
  EXPECT_EQ(volume.find("links"), nullptr);

  // A pose entry is a pair: the volume's name and its 10 numbers.
  rig::Rig posed;
  // The entry is written as ["leg", [1, ..., 10]], an array of two, not as an object with named
  // fields.
  posed.poses.push_back({"Rest", {{"leg", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}}});
  json::Value posed_tree = json::to_value(posed);
  // The reference points into `posed_tree`, so the tree is kept in a named variable for as long as
  // `entry` is used.
  const json::Value& entry = posed_tree["poses"].as_array()[0]["volumes"].as_array()[0];
  ASSERT_TRUE(entry.is_array());
  EXPECT_EQ(entry.as_array()[0], json::Value("leg"));
  EXPECT_EQ(entry.as_array()[1].as_array().size(), 10u);
}

}  // namespace
