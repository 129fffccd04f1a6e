// Scene documents and component records read out of JSON value trees: the same
// records as the text reader, the tree's own messages (no position), and a document
// written and read back coming back equal.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "zub/gamesys/records/tables.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/value_reader.hpp"

namespace {

using namespace zub;
using namespace zub::gamesys;

// Parses a literal of the test into a tree. Text that is not valid JSON is reported here, and a
// default value is returned so the caller can carry on. The streamed error() is evaluated only
// when the check fails, so it is not called on a good result.
json::Value tree(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text << ": " << v.error().chain();
  return v ? std::move(*v) : json::Value();
}

// Turns the outcome of a read into one string, "ok" or the error chain, so that accepted and
// refused inputs can share a table. The record itself is thrown away.
template <class T>
std::string message_of(std::string_view text) {
  auto read = json::from_value<T>(tree(text));
  return read ? "ok" : read.error().chain();
}

// The same for a whole scene document. It goes through scene_file_from_value, the path on which a
// version newer than the supported one is refused.
std::string scene_message(std::string_view text) {
  auto read = scene_file_from_value(tree(text));
  return read ? "ok" : read.error().chain();
}

// For inputs that must be accepted. After a failure it reports the text and returns a default T,
// so later checks on the result may fail as well; the first message is the one to look at. The
// record is returned by value, so a field may be taken directly from the call.
template <class T>
T read_ok(std::string_view text) {
  auto read = json::from_value<T>(tree(text));
  EXPECT_TRUE(read) << text << ": " << read.error().chain();
  return read ? std::move(*read) : T{};
}

// One case of the table. `read` is a plain function pointer, which lets scene_message and each
// instance of message_of<T> stand in the same array. `message` is the complete expected text, not
// a part of it.
struct Row {
  std::string (*read)(std::string_view);
  const char* input;
  const char* message;
};

TEST(SceneFromValue, MessagesOfBrokenDocumentsAndRecords) {
  // The limits are tested from both sides where it matters: 4294967295 fits a u32 and 4294967296
  // does not, and a u8 layer refuses 256 and -1. A float is refused for an integer even when it is
  // whole, as 1.0 is. Arrays that are too short name the length they needed, while those that are
  // too long say "fewer elements". An error deep inside a component comes out as the bare message,
  // with no path or position.
  const Row rows[] = {
      {scene_message, R"({"version": 1, "entities": []})", "ok"},
      {scene_message, R"([1, []])", "ok"},
      {scene_message, R"([1])", "invalid length 1, expected struct SceneFile with 2 elements"},
      {scene_message, R"([1, [], 3])", "invalid length 3, expected fewer elements in array"},
      {scene_message, R"({"entities": []})", "missing field `version`"},
      {scene_message, R"({"version": 1})", "missing field `entities`"},
      {scene_message, R"({"version": 1.0, "entities": []})", "invalid type: floating point `1.0`, expected u32"},
      {scene_message, R"({"version": -1, "entities": []})", "invalid value: integer `-1`, expected u32"},
      {scene_message, R"({"version": 4294967296, "entities": []})",
       "invalid value: integer `4294967296`, expected u32"},
      // Newer documents are refused, so a rename never rewrites them with an older writer.
      {scene_message, R"({"version": 7, "entities": []})", "scene file version 7 is newer than this Zub (1)"},
      {scene_message, R"({"version": 2, "entities": []})", "scene file version 2 is newer than this Zub (1)"},
      {scene_message, R"({"version": 1, "entities": [[]]})", "invalid type: sequence, expected struct EntityData"},
      {scene_message, R"("scene")", "invalid type: string \"scene\", expected struct SceneFile"},
      {scene_message, R"({"version": 1, "entities": {}})", "invalid type: map, expected a sequence"},
      {scene_message, R"({"version": 1, "entities": [{"sprite": {"size": [1]}}]})",
       "invalid length 1, expected a sequence of 2 f32 values"},
      {scene_message, R"({"version": 1, "entities": [{"rigid_body": {"kind": {"Static": 1}}}]})",
       "invalid type: integer `1`, expected unit variant"},
      {scene_message, R"({"version": 1, "entities": [{"rigid_body": {"kind": {}}}]})",
       "invalid value: map, expected map with a single key"},
      {scene_message, R"({"version": 1, "entities": [{"rigid_body": {"kind": "Floaty"}}]})",
       "unknown variant `Floaty`, expected one of `Dynamic`, `Kinematic`, `Static`"},
      {scene_message, R"({"version": 1, "entities": [{"rigid_body": {"kind": 3}}]})",
       "invalid type: integer `3`, expected string or map"},
      {scene_message, R"({"version": 1, "entities": [{"collider": {"shape": {"radius": 1}}}]})",
       "missing field `kind`"},
      {scene_message, R"({"version": 1, "entities": [{"collider": {"shape": 5}}]})",
       "invalid type: integer `5`, expected internally tagged enum ColliderShape"},
      {scene_message, R"({"version": 1, "entities": [{"shadow_settings": {"max_volume_lights": 4294967296}}]})",
       "invalid value: integer `4294967296`, expected u32"},
      {scene_message, R"({"version": 1, "entities": [{"shadow_settings": {"max_volume_lights": 4294967295}}]})", "ok"},
      // A key twice in the text counts once in the tree, with its last value.
      {scene_message, R"({"version": 9, "version": 1, "entities": []})", "ok"},
      // A component of the wrong kind fails the whole document.
      {scene_message, R"({"version": 1, "entities": [{"id": 0}, {"sprite": 5}]})",
       "invalid type: integer `5`, expected struct Sprite"},
      {scene_message, R"({"version": 1, "entities": [{"terrain": {"resolution": 2.0}}]})",
       "invalid type: floating point `2.0`, expected u32"},
      {message_of<scene::Transform>, R"({"translation": [1, 2]})",
       "invalid length 2, expected a sequence of 3 f32 values"},
      {message_of<scene::Transform>, R"({"translation": [1, 2, 3, 4]})",
       "invalid length 4, expected fewer elements in array"},
      {message_of<scene::Transform>, R"({"scale": null})", "invalid type: null, expected a sequence of 3 f32 values"},
      {message_of<scene::Transform>, R"({"translation": [1, "2", 3]})",
       "invalid type: string \"2\", expected f32"},
      {message_of<scene::Transform>, R"({"translation": [1, 2, 3], "Translation": {}, "junk": [null]})", "ok"},
      {message_of<Light>, R"({"color": [1, 1, 1, 1]})", "invalid length 4, expected fewer elements in array"},
      {message_of<Camera>, R"({"clear_color": [1, 1, 1]})", "invalid length 3, expected a sequence of 4 f32 values"},
      {message_of<rig::RigVolume>, R"({"rest": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]})",
       "invalid length 15, expected a sequence of 16 f32 values"},
      {message_of<Script>, R"({"values": {"a": null}})", "data did not match any variant of untagged enum FieldValue"},
      {message_of<Script>, R"({"values": {"a": {}}})", "data did not match any variant of untagged enum FieldValue"},
      {message_of<Script>, R"({"values": {"a": [1, 2]}})",
       "data did not match any variant of untagged enum FieldValue"},
      {message_of<post::ColorFx>, R"(["On", 1, 1, 0, 9])", "invalid length 5, expected fewer elements in array"},
      {message_of<rig::RigKey>, R"([0, [0, 0, 0], [0, 0, 0, 1]])", "invalid length 3, expected struct RigKey with 4 elements"},
      {message_of<rig::RigKey>, R"({"time": 0, "rotation": [0, 0, 0, 1]})", "missing field `translation`"},
      {message_of<rig::RigKey>, R"({"time": 0, "translation": {}, "rotation": [0, 0, 0, 1], "scale": [1, 1, 1]})",
       "invalid type: map, expected a sequence of 3 f32 values"},
      {message_of<rig::RigPose>, R"(["a"])", "invalid length 1, expected struct RigPose with 2 elements"},
      {message_of<rig::RigTrack>, R"(["v"])", "invalid length 1, expected struct RigTrack with 2 elements"},
      {message_of<physics::Collider>, R"({"layer": 256})", "invalid value: integer `256`, expected u8"},
      {message_of<physics::Collider>, R"({"layer": -1})", "invalid value: integer `-1`, expected u8"},
      {message_of<physics::Collider>, R"({"layer": 1.0})", "invalid type: floating point `1.0`, expected u8"},
      {message_of<shadow::ShadowSettings>, R"({"vertex_budget": 2.0})",
       "invalid type: floating point `2.0`, expected u32"},
      {message_of<LightShadow>, R"("x")", "invalid type: string \"x\", expected struct LightShadow"},
      {message_of<post::PostVolume>, R"(7)", "invalid type: integer `7`, expected struct PostVolume"},
  };
  // EXPECT keeps the loop going after a mismatch, so one run lists each row that is wrong, with
  // its input.
  for (const Row& row : rows) EXPECT_EQ(row.read(row.input), row.message) << row.input;
}

TEST(SceneFromValue, DefaultsAndAcceptedForms) {
  // A record may be given as an array of its fields in order. An empty one leaves the transform at
  // its defaults, just as an empty object does. The scene document is stricter: its table rows
  // refuse [1] because both of its elements are required.
  auto t = read_ok<scene::Transform>("[]");
  EXPECT_EQ(t, scene::Transform{});
  EXPECT_EQ(read_ok<scene::Transform>("{}"), scene::Transform{});
  // The outer array is the record and the inner one its first field, the translation. The fields
  // that were not reached keep their defaults, which for the scale is 1, 1, 1 and not zero.
  EXPECT_EQ(read_ok<scene::Transform>("[[1, 2, 3]]").translation, (Vec3{1, 2, 3}));
  EXPECT_EQ(read_ok<scene::Transform>("[[1, 2, 3]]").scale, (Vec3{1, 1, 1}));
  EXPECT_EQ(read_ok<Light>(R"({"range": 5})").range, 5.0f);
  // For an optional field, null means the same as a missing key. For a plain field it is an error,
  // as the table's row with a null scale shows.
  EXPECT_FALSE(read_ok<rig::RigVolume>(R"({"rest": null})").rest);
  EXPECT_FALSE(read_ok<rig::RigVolume>("{}").rest);

  // A script value carries no tag, so its JSON form decides its type: 1 is an integer and 1.0 a
  // double. An array becomes a vector when it holds three numbers, and whole numbers and fractions
  // may be mixed in it.
  auto s = read_ok<Script>(
      R"({"path": "a.x", "values": {"b": true, "i": 1, "n": -1, "f": 1.0, "big": 18446744073709551615,
                                    "v": [1, 2.5, 3], "s": "t"}})");
  EXPECT_EQ(s.values["b"], FieldValue(true));
  EXPECT_EQ(s.values["i"], FieldValue(std::int64_t{1}));
  EXPECT_EQ(s.values["n"], FieldValue(std::int64_t{-1}));
  EXPECT_EQ(s.values["f"], FieldValue(1.0));
  // 18446744073709551615 is 2^64 - 1, beyond the range of int64, so it is kept as a double. The
  // nearest double is 2^64, and the literal here rounds to the same value.
  EXPECT_EQ(s.values["big"], FieldValue(18446744073709551615.0));
  EXPECT_EQ(s.values["v"], FieldValue(FieldVector{1, 2.5, 3}));
  EXPECT_EQ(s.values["s"], FieldValue(std::string("t")));

  EXPECT_EQ(read_ok<post::ColorFx>("[]"), post::ColorFx{});
  EXPECT_EQ(read_ok<post::ColorFx>("{}"), post::ColorFx{});
  // In array form the first element is the mode and the second the saturation. The array ends
  // there, so the contrast keeps its default of 1.
  auto color = read_ok<post::ColorFx>(R"(["On", 1.2])");
  EXPECT_EQ(color.mode, post::Override::On);
  EXPECT_FLOAT_EQ(color.saturation, 1.2f);
  EXPECT_EQ(color.contrast, 1.0f);
  // A plain enum value may also be written as an object with one key and null as its content, so
  // {"Off": null} equals "Off". Content other than null is refused, as the table's {"Static": 1}
  // row shows.
  auto ambient = read_ok<post::AmbientFx>(R"({"mode": {"Off": null}, "radius": 2})");
  EXPECT_EQ(ambient.mode, post::Override::Off);
  EXPECT_EQ(ambient.radius, 2.0f);
  EXPECT_EQ(ambient.strength, 1.0f);
  EXPECT_EQ(ambient.quality, post::AoQuality::Medium);

  // The two keys use different forms on purpose: the first lists its fields in order, the second
  // names them. Each element chooses its form for itself, so both may occur in one array.
  auto track = read_ok<rig::RigTrack>(
      R"({"volume": "arm", "keys": [[0, [0, 0, 0], [0, 0, 0, 1], [1, 1, 1]],
                                    {"time": 1, "translation": [1, 0, 0], "rotation": [0, 0, 0, 1], "scale": [1, 1, 1]}]})");
  ASSERT_EQ(track.keys.size(), 2u);
  EXPECT_EQ(track.keys[1].translation, (Vec3{1, 0, 0}));

  auto terrain = read_ok<terrain::Terrain>("[]");
  EXPECT_EQ(terrain, terrain::Terrain{});
  // The default heights fill the default grid: 129 x 129 = 16641. Changing the default resolution
  // means changing this number with it.
  EXPECT_EQ(terrain.heights.size(), 16641u);
  EXPECT_EQ(terrain.resolution, 129u);
  EXPECT_EQ(terrain.size, 64.0f);

  // The array form also works deep inside an object. Only the glow's mode is given, so its
  // threshold and the other effects must stay as they are in a default record.
  auto volume = read_ok<post::PostVolume>(R"({"effects": {"glow": ["On"]}})");
  EXPECT_EQ(volume.effects.glow.mode, post::Override::On);
  post::GlowFx glow_defaults;
  EXPECT_EQ(volume.effects.glow.threshold, glow_defaults.threshold);
  EXPECT_EQ(volume.effects.color, post::ColorFx{});

  auto body = read_ok<physics::RigidBody>(R"({"kind": {"Static": null}})");
  EXPECT_EQ(body.kind, physics::BodyKind::Static);
  // A tagged shape has an array form too: the tag's string comes first and the fields follow, so
  // ["Sphere", 2] is a sphere of radius 2.
  EXPECT_EQ(read_ok<physics::Collider>(R"({"shape": ["Sphere", 2]})").shape,
            physics::ColliderShape(physics::SphereShape{2}));
}

TEST(SceneFromValue, EntitiesKeepExtrasAndAWrittenDocumentReadsBackEqual) {
  // Unknown keys are treated differently by level. The one inside the sprite is dropped without an
  // error, while `my_key` on the entity itself is kept in `extra`. The null model counts as no
  // model at all.
  auto doc = scene_file_from_value(tree(R"({"version": 1, "entities": [
      {"id": 3, "name": "A", "sprite": {"texture": "t.png", "unknown": [1]}, "model": null, "my_key": {"x": 1}},
      {"id": 4, "name": "B", "parent": 3, "tags": ["t"]}]})"));
  ASSERT_TRUE(doc) << doc.error().chain();
  ASSERT_EQ(doc->entities.size(), 2u);
  EXPECT_EQ(doc->entities[0].sprite->texture, "t.png");
  EXPECT_FALSE(doc->entities[0].model);
  // The extra value is kept as a tree, so it is compared with a freshly parsed one and not with
  // text.
  EXPECT_EQ(doc->entities[0].extra.values.at("my_key"), tree(R"({"x": 1})"));
  EXPECT_EQ(doc->entities[1].parent, std::optional<std::uint32_t>(3));

  // Every record of a varied document: text, then tree, then back.
  auto text = R"({"version": 1, "entities": [
      {"id": 0, "name": "Everything", "transform": {"translation": [1.5, -2, 3.25], "rotation": [0, 0.6, 0, 0.8]},
       "camera": {"projection": {"kind": "Orthographic", "height": 5, "near": 0.1, "far": 50}},
       "light": {"kind": "spot", "range": 12.5, "shadow": {"soft": {"samples": 9}}},
       "script": {"path": "s.x", "values": {"speed": 2.5, "n": 3, "v": [1, 2, 3], "on": true}},
       "collider": {"shape": {"kind": "Capsule", "radius": 0.5, "height": 2}, "layer": 4},
       "rigid_body": {"kind": "Kinematic", "mass": 3},
       "path": {"points": [[0, 0, 0], [1, 2, 3]], "mode": "PingPong"},
       "terrain": {"resolution": 2, "heights": [0, 1.5, 2, 3]},
       "audio": {"clip": "a.wav", "rolloff": "Smooth"},
       "post_volume": {"effects": {"fog": {"tint": [1, 0.5, 0.25]}}},
       "rig": {"clips": [{"name": "Walk", "tracks": [{"volume": "leg", "keys": []}]}],
               "poses": [{"name": "Rest", "volumes": [["leg", [1,2,3,4,5,6,7,8,9,10]]]}]},
       "rig_volume": {"shape": {"shape": "Box", "size": [1, 2, 3]}, "links": ["leg"]},
       "shadow_caster": {"layers": 3}, "shadow_settings": {"technique": "volume"},
       "fog_emitter": {"kind": "Smog"}, "particle_emitter": {"burst": 5},
       "diagram": {"graph": "d.zdiagram"}, "interface": {"asset": "ui.xui"},
       "extra_thing": [1, "two"]}]})";
  // This document takes the text reader first. Most of its components give only a few fields, so
  // the rest are filled from the defaults before anything is written.
  auto from_text = read_scene_file(text);
  ASSERT_TRUE(from_text) << from_text.error().chain();
  auto written = write_scene_file(*from_text);
  ASSERT_TRUE(written);
  // The written text now goes through the tree reader, so the two readers are checked against each
  // other and not each against itself.
  auto back = scene_file_from_value(tree(*written));
  ASSERT_TRUE(back) << back.error().chain();
  EXPECT_EQ(back->entities.size(), 1u);
  auto again = write_scene_file(*back);
  ASSERT_TRUE(again);
  // The two texts are compared, not the records. Writing what was read back must give the same
  // characters, so repeated loading and saving leaves the document unchanged.
  EXPECT_EQ(*again, *written);
  // The tree road gives the text road's document for the same JSON.
  auto direct = scene_file_from_value(tree(text));
  // The same source text is read once more, this time straight through the tree. If the two
  // readers differed in a default, a number or an extra key that the writer puts out, the texts
  // compared next would differ.
  ASSERT_TRUE(direct) << direct.error().chain();
  EXPECT_EQ(*write_scene_file(*direct), *written);
}

}  // namespace
