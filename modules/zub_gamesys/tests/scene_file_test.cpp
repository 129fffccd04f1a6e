/*
 * Checks how whole scenes travel between text and SceneFile: texts are read, written again and
 * compared byte for byte, and broken ones must fail with an error chain that leads to the entity,
 * component and field. Faults in rigs, transforms and terrains are put through both
 * read_scene_file and stage_scene, which have to answer with the same words. Other tests spoil a
 * scene in memory, to show that the writer refuses what the reader would not take back and that a
 * refused save leaves the file on disk untouched. Small builders inside the tests make scenes that
 * differ in one value.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <gtest/gtest.h>

#include "scene_fixture.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/transform.hpp"

namespace zub::gamesys {
namespace {

// Returns an empty scene after a failure, so the caller does not dereference a result that holds
// an error. The failure itself is already recorded with the text and the full chain.
SceneFile read_ok(std::string_view text) {
  auto file = read_scene_file(text);
  EXPECT_TRUE(file) << text << "\n" << (file ? "" : file.error().chain());
  return file ? *file : SceneFile{};
}

// Works like read_ok for the other direction: a refused scene is recorded and gives an empty
// string.
std::string write_ok(const SceneFile& file) {
  auto text = write_scene_file(file);
  EXPECT_TRUE(text) << (text ? "" : text.error().chain());
  return text ? *text : std::string();
}

// EXPECT_TRUE expands to a statement, which cannot stand inside the fold expression below; a
// function call can.
void check_present(bool present, std::string_view key) { EXPECT_TRUE(present) << key; }

TEST(SceneFileText, EveryComponentRoundTripsByteForByte) {
  const std::string text = fixture("every_component.zscene");
  ASSERT_FALSE(text.empty());
  SceneFile file = read_ok(text);
  ASSERT_EQ(file.entities.size(), 4u);
  // The entity at index 2 is the one that carries every component.
  const EntityData& full = file.entities[2];
  // Walks the component table itself instead of a list kept in the test, so a component added to
  // the table fails here by its key until the fixture contains it too.
  std::apply([&](const auto&... slot) { (check_present((full.*(slot.member)).has_value(), slot.key), ...); },
             component_slots);
  EXPECT_EQ(full.enabled, false);
  // Keys that the entity does not know are collected in `extra`. They have to be written back, or
  // the comparison below would fail.
  EXPECT_EQ(full.extra.values.size(), 2u);
  EXPECT_EQ(write_ok(file), text);
}

TEST(SceneFileText, MinimalDocumentIsFourLines) {
  EXPECT_EQ(write_ok(read_ok(R"({"version": 1, "entities": []})")),
            "{\n  \"version\": 1,\n  \"entities\": []\n}");
  // A scene made in memory starts with the current version, so it gives the same text as the one
  // read above.
  EXPECT_EQ(write_ok(SceneFile{}), "{\n  \"version\": 1,\n  \"entities\": []\n}");
}

TEST(SceneFileText, AcceptedForms) {
  struct Case {
    const char* text;
    const char* written;
  };
  // What an entity without any keys turns into: id, name and transform are written even at their
  // defaults, while absent components and empty lists are left out.
  const char* empty_entity = "{\n  \"version\": 1,\n  \"entities\": [\n    {\n      \"id\": 0,\n      \"name\": \"\",\n"
                             "      \"transform\": {\n        \"translation\": [\n          0.0,\n          0.0,\n"
                             "          0.0\n        ],\n        \"rotation\": [\n          0.0,\n          0.0,\n"
                             "          0.0,\n          1.0\n        ],\n        \"scale\": [\n          1.0,\n"
                             "          1.0,\n          1.0\n        ]\n      }\n    }\n  ]\n}";
  // Reading puts various forms into one. Keys may come in any order, and an older version number
  // is kept, not raised. The file may be a list of its two fields, and space around it is ignored.
  // An unknown key at the top level, such as `comment`, is dropped, whereas one inside an entity
  // is kept. Null for an optional member and empty lists count as absent.
  const Case cases[] = {
      {R"({"entities": [], "version": 0})", "{\n  \"version\": 0,\n  \"entities\": []\n}"},
      {"[1, []]", "{\n  \"version\": 1,\n  \"entities\": []\n}"},
      {" \t\r\n{\"version\": 1, \"entities\": [], \"comment\": {\"x\": [1]}}\n ", "{\n  \"version\": 1,\n  \"entities\": []\n}"},
      {R"({"version": 1, "entities": [{}]})", empty_entity},
      {R"({"version": 1, "entities": [{"parent": null, "camera": null, "enabled": null, "disabled": [], "tags": []}]})",
       empty_entity},
  };
  for (const Case& c : cases) EXPECT_EQ(write_ok(read_ok(c.text)), c.written) << c.text;
}

TEST(SceneFileText, EntityLevelKeys) {
  // Mixes known and unknown keys out of order. `Id` and `TAGS` differ from known keys by case, so
  // they must not touch the id or the tags.
  SceneFile file = read_ok(R"({"version": 1, "entities": [
    {"zz": 1, "id": 7, "AA": {"b": 2, "a": [1.5, -3, 1000.0]}, "Id": 9, "TAGS": ["x"], "\u006eame": "n",
     "dup": 1, "dup": "second", "tags": ["b", "a"]}]})");
  ASSERT_EQ(file.entities.size(), 1u);
  const EntityData& e = file.entities[0];
  EXPECT_EQ(e.id, 7u);
  EXPECT_EQ(e.name, "n");  // escaped key matched unescaped
  EXPECT_EQ(e.tags, (std::vector<std::string>{"b", "a"}));
  // The five are zz, AA, Id, TAGS and dup.
  ASSERT_EQ(e.extra.values.size(), 5u);
  // Of two equal unknown keys the later value stays. A known key given twice is an error instead,
  // as the test of refused texts shows.
  EXPECT_EQ(e.extra.values.at("dup"), json::Value("second"));
  EXPECT_TRUE(e.extra.values.contains("Id"));
  EXPECT_TRUE(e.extra.values.contains("TAGS"));
  // Unknown keys come after the known ones, sorted by their bytes, so capitals stand first: AA,
  // Id, TAGS, dup, zz. Nested objects are sorted as well, and numbers keep their kind: -3 stays an
  // integer and 1000.0 keeps its decimal point.
  EXPECT_EQ(write_ok(file),
            "{\n  \"version\": 1,\n  \"entities\": [\n    {\n      \"id\": 7,\n      \"name\": \"n\",\n"
            "      \"transform\": {\n        \"translation\": [\n          0.0,\n          0.0,\n          0.0\n"
            "        ],\n        \"rotation\": [\n          0.0,\n          0.0,\n          0.0,\n          1.0\n"
            "        ],\n        \"scale\": [\n          1.0,\n          1.0,\n          1.0\n        ]\n      },\n"
            "      \"tags\": [\n        \"b\",\n        \"a\"\n      ],\n"
            "      \"AA\": {\n        \"a\": [\n          1.5,\n          -3,\n          1000.0\n        ],\n"
            "        \"b\": 2\n      },\n      \"Id\": 9,\n      \"TAGS\": [\n        \"x\"\n      ],\n"
            "      \"dup\": \"second\",\n      \"zz\": 1\n    }\n  ]\n}");
}

TEST(SceneFileText, Refused) {
  struct Case {
    const char* text;
    const char* cause;  // start of the JSON layer's message under "invalid scene file"
  };
  // The file itself may be a list, but an entity may not, so `[[]]` is refused. The row with
  // version 2 has a bad id and reports that id: the content is parsed before the version is
  // judged. A list with a third element fails as trailing text, one with a single element by its
  // length.
  const Case cases[] = {
      {"", "EOF while parsing a value"},
      {"[1]", "invalid length 1, expected struct SceneFile with 2 elements"},
      {"[1, [], 0]", "trailing characters"},
      {R"({"version": -1, "entities": []})", "invalid value: integer `-1`, expected u32"},
      {R"({"version": 1.0, "entities": []})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"entities": []})", "missing field `version`"},
      {R"({"version": 1})", "missing field `entities`"},
      {"{}", "missing field `version`"},
      {R"({"version": 1, "version": 1, "entities": []})", "duplicate field `version`"},
      {R"({"version": 1, "entities": []} x)", "trailing characters"},
      {R"({"version": 1, "entities": {}})", "invalid type: map, expected a sequence"},
      {R"({"version": 1, "entities": [null]})", "invalid type: null, expected struct EntityData"},
      {R"({"version": 1, "entities": [[]]})", "invalid type: sequence, expected struct EntityData"},
      {R"({"version": 1, "entities": [{"name": null}]})", "invalid type: null, expected a string"},
      {R"({"version": 1, "entities": [{"transform": null}]})", "invalid type: null"},
      {R"({"version": 1, "entities": [{"name": "a", "name": "b"}]})", "duplicate field `name`"},
      {R"({"version": 2, "entities": [{"id": "x"}]})", "invalid type: string \"x\", expected u32"},
      {R"({"version": 1, "entities": [{"x": [1, }]})", "expected value"},
      {"\"scene\"", "invalid type: string \"scene\", expected struct SceneFile"},
  };
  for (const Case& c : cases) {
    auto file = read_scene_file(c.text);
    ASSERT_FALSE(file) << c.text;
    // The outer message is the same for all of them; the detail is in the cause, which must exist
    // before it is read below.
    EXPECT_EQ(file.error().message(), "invalid scene file") << c.text;
    ASSERT_NE(file.error().cause(), nullptr) << c.text;
    const std::string& cause = file.error().cause()->message();
    // Just the start is compared, because the position follows it; the next check asks only that
    // there is one.
    EXPECT_TRUE(cause.starts_with(c.cause)) << c.text << "\n  got: " << cause;
    EXPECT_NE(cause.find(" at line "), std::string::npos) << cause;
  }

  // The 200 lists are never closed. The depth limit is reached first, so the error is about
  // nesting and not about the missing end.
  std::string deep(200, '[');
  auto nested = read_scene_file(R"({"version": 1, "entities": [{"x": )" + deep);
  ASSERT_FALSE(nested);
  EXPECT_TRUE(nested.error().cause()->message().starts_with("recursion limit exceeded"));
}

TEST(SceneFileText, NewerVersion) {
  // The content is otherwise valid, so the version alone is the reason. The chain is this single
  // message, without "invalid scene file" in front of it.
  auto file = read_scene_file(R"({"version": 2, "entities": [{"id": 1}]})");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().chain(), "scene file version 2 is newer than this Zub (1)");
}

TEST(SceneFileText, NonFiniteValueNamesEntityComponentAndField) {
  SceneFile file = read_ok(fixture("every_component.zscene"));
  // A value three structures deep shows that every level on the way adds its name to the chain.
  file.entities[2].light->shadow.soft.light_size = std::numeric_limits<float>::quiet_NaN();
  auto text = write_scene_file(file);
  ASSERT_FALSE(text);
  const std::string chain = text.error().chain();
  // The entity is named by its id, 10, and not by its index, 2.
  EXPECT_TRUE(chain.starts_with("scene entity 10 ")) << chain;
  EXPECT_NE(chain.find("component `light`: field `shadow`: field `soft`: field `light_size`"), std::string::npos)
      << chain;

  SceneFile moved = read_ok(R"({"version": 1, "entities": [{"id": 4, "name": "Mover"}]})");
  // The transform is a plain member and not an optional component, yet its faults have to be named
  // in the same way. For a vector the field is named, but not the axis.
  moved.entities[0].transform.translation.y = std::numeric_limits<float>::infinity();
  auto moved_text = write_scene_file(moved);
  ASSERT_FALSE(moved_text);
  EXPECT_NE(moved_text.error().chain().find("component `transform`: field `translation`"), std::string::npos)
      << moved_text.error().chain();
}

// A number that rounds to an f32 infinity could never be written back: it is refused
// when read, with where it stands.
TEST(SceneFileText, NumbersBeyondTheF32RangeAreRefusedWithTheirField) {
  struct Row {
    std::string text;
    std::string chain;
  };
  // The first number is written without an exponent but is still too large for an f32. Its entity
  // has neither id nor name, so it is reported with the defaults, 0 and an empty name. In the
  // second row the faulty entity is the second one and is named by its own id, 4.
  const Row rows[] = {
      {R"({"version":1,"entities":[{"model":{"animation_speed":666666666666666666666666666666666666666}}]})",
       "invalid scene file: scene entity 0 \"\": component `model`: field `animation_speed`: number out of range "
       "for f32"},
      {R"({"version": 1, "entities": [{"id": 3, "name": "Sun"}, {"id": 4, "name": "Far",
          "transform": {"translation": [0, -1e39, 0], "rotation": [0, 0, 0, 1], "scale": [1, 1, 1]}}]})",
       "invalid scene file: scene entity 4 \"Far\": component `transform`: field `translation`: number out of "
       "range for f32"},
  };
  for (const auto& r : rows) {
    auto file = read_scene_file(r.text);
    ASSERT_FALSE(file) << r.text;
    EXPECT_EQ(file.error().chain(), r.chain);
  }
  // The largest f32 itself reads and writes back.
  auto edge = read_scene_file(R"({"version":1,"entities":[{"model":{"animation_speed":3.4028234e38}}]})");
  ASSERT_TRUE(edge) << edge.error().chain();
  EXPECT_TRUE(write_scene_file(*edge));
}

// A rig value no scene may hold is named by its clip, track and key, counted from 1,
// both by the reader on one thread and by the staged one.
TEST(SceneFileText, RigFaultsNameTheirClipTrackAndKey) {
  // Builds a scene in which everything before the spoiled place is valid and the fault can stand
  // in clip 2, track 2, key 2. A count that starts at 0, or that does not start again for each
  // track, would give a different message. The first track of that clip has no keys, which must
  // not upset the count.
  auto scene = [](const std::string& length, const std::string& second_key, const std::string& poses = "") {
    return R"({"version": 1, "entities": [{"id": 7, "name": "Fig", "rig": {"clips": [
        {"name": "Idle", "tracks": [{"volume": "Arm", "keys": [{"time": 0, "translation": [0, 0, 0],
         "rotation": [0, 0, 0, 1], "scale": [1, 1, 1]}]}]},
        {"name": "Wave", "length": )" + length + R"(, "tracks": [{"volume": "Hip", "keys": []}, {"volume": "Hand", "keys": [
         {"time": 0, "translation": [0, 0, 0], "rotation": [0, 0, 0, 1], "scale": [1, 1, 1]}, )" + second_key +
           R"(]}]}])" + poses + "}}]}";
  };
  // Takes each part as JSON text, so a row can hold numbers that no float could carry into the
  // test.
  auto key = [](const std::string& time, const std::string& translation, const std::string& rotation,
                const std::string& scale) {
    return R"({"time": )" + time + R"(, "translation": )" + translation + R"(, "rotation": )" + rotation +
           R"(, "scale": )" + scale + "}";
  };
  // The rotation has a squared length of 2: a key does not have to be of unit length to be
  // accepted.
  const std::string good = key("1", "[0, 0, 0]", "[0, 0, 1, 1]", "[1, 1, 1]");
  const std::string at = "invalid scene file: scene entity 7 \"Fig\": component `rig`: ";
  const std::string second = at + "clip 2 \"Wave\": track 2 \"Hand\": key 2: ";
  struct Row {
    std::string text, chain;
  };
  // Each key row spoils one field. The rotation with 3e38 holds valid floats, but their squares,
  // about 9e76, pass the f32 range; the one of all zeros fails for having no direction. The scale
  // of 3e38 is a valid float as well and is stopped by the tighter limit of 1e12. A `length` that
  // is out of range belongs to the clip, so no track or key is named.
  const Row rows[] = {
      {scene("2", key("1e39", "[0, 0, 0]", "[0, 0, 0, 1]", "[1, 1, 1]")),
       second + "field `time`: number out of range for f32"},
      {scene("2", key("1", "[0, -1e39, 0]", "[0, 0, 0, 1]", "[1, 1, 1]")),
       second + "field `translation`: number out of range for f32"},
      {scene("2", key("1", "[0, 0, 0]", "[3e38, 3e38, 0, 0]", "[1, 1, 1]")),
       second + "field `rotation`: a key rotation whose squared length passes the f32 range cannot be normalised"},
      {scene("2", key("1", "[0, 0, 0]", "[0, 0, 0, 0]", "[1, 1, 1]")),
       second + "field `rotation`: a key rotation of length zero has no direction"},
      {scene("2", key("1", "[0, 0, 0]", "[0, 0, 0, 1]", "[1, 1e39, 1]")),
       second + "field `scale`: number out of range for f32"},
      {scene("2", key("1", "[0, 0, 0]", "[0, 0, 0, 1]", "[3e38, 3e38, 3e38]")),
       second + "field `scale`: a scale of 3e+38 passes the limit of \u00b11e+12"},
      {scene("1e39", good), at + "clip 2 \"Wave\": field `length`: number out of range for f32"},
      // Past the clips, the writer's own walk says where.
      {scene("2", good, R"(, "poses": [{"name": "Rest", "volumes": [["Arm", [0, 0, 0, 0, 0, 0, 1, 1e39, 1, 1]]]}])"),
       at + "field `poses`: field `volumes`: number out of range for f32"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.chain);
    auto file = read_scene_file(r.text);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().chain(), r.chain);
    // The staged reader must give the same chain word for word, so the message does not depend on
    // which way a scene was loaded.
    auto staged = stage_scene(r.text);
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().chain(), r.chain);
  }
  // The squares of 1e18 add up to 2e36, which is still inside the f32 range, so this long rotation
  // can be normalised and is accepted.
  EXPECT_TRUE(read_scene_file(scene("2", key("1", "[0, 0, 0]", "[0, 0, -1e18, 1e18]", "[1, 1, 1]"))));
}

// A Transform's rotation far from unit length is kept as written and poses as the
// rotation it stands for, found in double precision (its square may leave the f32
// range); one of length zero, and a scale past what can be drawn, are refused with
// where they stand, by both readers.
TEST(SceneFileText, TransformRotationsPoseAsTheirDirectionAndBadOnesAreRefused) {
  // The entity under test is the second one and has id 4, so its index and its id cannot be
  // confused in a message.
  auto scene = [](const std::string& rotation, const std::string& scale) {
    return R"({"version": 1, "entities": [{"id": 1, "name": "Ok"}, {"id": 4, "name": "Statue",
        "transform": {"translation": [0, 0, 0], "rotation": )" + rotation + R"(, "scale": )" + scale + "}}]}";
  };
  // One divided by the square root of 2: each part of (1, 1, 0, 0) once it is brought to length 1.
  const float h = 0.70710678f;
  struct Row {
    std::string rotation;
    Quat pose;
  };
  // In single precision the square of 3e38 would be infinite and that of 1e-30 would be zero, so
  // either would lose its direction. Length is dropped but sign is kept: -1e-37 on z poses as -1.
  const Row kept[] = {
      {"[3e38, 3e38, 0, 0]", {h, h, 0, 0}},
      {"[1e-30, 1e-30, 0, 0]", {h, h, 0, 0}},
      {"[0, 0, 0, 2]", {0, 0, 0, 1}},
      {"[0, 0, -1e-37, 0]", {0, 0, -1, 0}},
      // Typed to a few digits: posed as written.
      {"[0, 0.7071, 0, 0.7071]", {0, 0.7071f, 0, 0.7071f}},
      {"[-0.5, 0.3, 0.1, 0.8]", {-0.5f, 0.3f, 0.1f, 0.8f}},
  };
  for (const Row& row : kept) {
    SCOPED_TRACE(row.rotation);
    auto file = read_scene_file(scene(row.rotation, "[1, 1, 1]"));
    ASSERT_TRUE(file) << file.error().chain();
    // Translation is zero and scale is one, so the transform's matrix must equal the matrix of the
    // rotation alone.
    const Mat4 posed = scene::transform_matrix(file->entities[1].transform);
    const Mat4 expected = scene::rotation_matrix(row.pose);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(posed.m[i], expected.m[i], 1e-6) << i;
    // The file's own numbers are written back.
    auto text = write_scene_file(*file);
    ASSERT_TRUE(text);
    // The stored rotation is not normalised on the way: `[0, 0, 0, 2]` comes back with its 2, and
    // only the matrix made from it uses the direction.
    EXPECT_EQ(read_scene_file(*text)->entities[1].transform.rotation, file->entities[1].transform.rotation);
  }
  const std::string at = "invalid scene file: scene entity 4 \"Statue\": component `transform`: ";
  struct Refused {
    std::string rotation, scale, chain;
  };
  // The limit applies to the size of each part whatever its sign, and the message quotes the part
  // that broke it: 3e+38 on the second axis, -2e+12 on the first.
  const Refused refused[] = {
      {"[0, 0, 0, 0]", "[1, 1, 1]", at + "field `rotation`: a rotation of length zero has no direction"},
      {"[0, 0, 0, 1]", "[1, 3e38, 1]", at + "field `scale`: a scale of 3e+38 passes the limit of \u00b11e+12"},
      {"[0, 0, 0, 1]", "[-2e12, 1, 1]", at + "field `scale`: a scale of -2e+12 passes the limit of \u00b11e+12"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.chain);
    auto file = read_scene_file(scene(r.rotation, r.scale));
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().chain(), r.chain);
    auto staged = stage_scene(scene(r.rotation, r.scale));
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().chain(), r.chain);
  }
  // A mirror is a scale like any other.
  EXPECT_TRUE(read_scene_file(scene("[0, 0, 0, 1]", "[-1, 1, 1e12]")));
}

// Tests the matrix function directly, without a scene file. The three inputs are multiples of one
// direction, so they must give one matrix. The first would overflow when squared as floats, the
// second would vanish, and the third is merely not of unit length.
TEST(TransformMaths, AQuaternionFarFromUnitLengthPosesAsItsRotation) {
  const float h = 0.70710678f;
  const Mat4 expected = scene::rotation_matrix(Quat{h, h, 0, 0});
  for (Quat q : {Quat{3e38f, 3e38f, 0, 0}, Quat{1e-30f, 1e-30f, 0, 0}, Quat{2, 2, 0, 0}}) {
    const Mat4 m = scene::rotation_matrix(q);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], expected.m[i], 1e-6) << q.x << " at " << i;
  }
}

// The reader refuses texts that are not UTF-8 (a file name in Latin-1, a string cut
// inside a character), so writing one would leave a scene that no longer opens.
TEST(SceneFileText, TextThatIsNotUtf8IsRefusedWhenWritten) {
  // Each case changes a valid entity through a lambda without captures, which is what lets it be
  // stored as a plain function pointer.
  struct Case {
    void (*spoil)(EntityData&);
    const char* where;
  };
  // The bytes are broken in different ways: a lead byte without what must follow it (e9, c3), an
  // encoded surrogate (ed a0 80), a continuation byte on its own (80), and bytes that UTF-8 does
  // not use (ff, f8). For the script the bad text is the key itself, so the expected part stops
  // just before the bad byte.
  const Case cases[] = {
      {[](EntityData& e) { e.name = "caf\xe9"; }, "field `name`: text is not valid UTF-8"},
      {[](EntityData& e) { e.tags = {"ok", "\xc3"}; }, "field `tags`: text is not valid UTF-8"},
      {[](EntityData& e) { e.disabled = {"\xed\xa0\x80"}; }, "field `disabled`: text is not valid UTF-8"},
      {[](EntityData& e) { e.model = Model{}; e.model->texture = "textures/\xff.png"; },
       "component `model`: field `texture`: text is not valid UTF-8"},
      {[](EntityData& e) { e.script = Script{"a.zx", {{"bad\x80", true}}}; },
       "component `script`: field `values`: field `bad"},
      {[](EntityData& e) { e.extra.values["k"] = json::Value("\xf8"); }, "member `k`: text is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SceneFile file = read_ok(R"({"version": 1, "entities": [{"id": 3, "name": "Ok"}]})");
    c.spoil(file.entities[0]);
    auto text = write_scene_file(file);
    ASSERT_FALSE(text) << c.where;
    const std::string chain = text.error().chain();
    EXPECT_TRUE(chain.starts_with("scene entity 3 ")) << chain;
    EXPECT_NE(chain.find(c.where), std::string::npos) << chain;
  }

  // The raw string passes the escapes on to the JSON reader. The surrogate pair has to be joined
  // into one character of four bytes; encoded as two separate halves, it would be the kind of text
  // refused above.
  SceneFile fine = read_ok(R"({"version": 1, "entities": [{"id": 3, "name": "caf\u00e9 \ud83d\ude00"}]})");
  EXPECT_EQ(read_ok(write_ok(fine)).entities[0].name, "caf\xc3\xa9 \xf0\x9f\x98\x80");
}

TEST(SceneFileText, FailedSaveLeavesTheFileAlone) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs that happen at the same time out of each other's
  // files.
  const fs::path root = fs::temp_directory_path() / ("zub_scene_save_" + std::to_string(::getpid()));
  fs::create_directories(root);
  resource::Resources project{root, nullptr};

  SceneFile file = read_ok(R"({"version": 1, "entities": [{"id": 1, "name": "Lamp", "light": {}}]})");
  // The file name is relative to the project's root, which is why the result is looked for there
  // below.
  ASSERT_TRUE(save_scene_file(project, "main.zscene", file));
  // Opened as binary, so the bytes are compared without any translation of line ends.
  std::ifstream saved_in(root / "main.zscene", std::ios::binary);
  std::stringstream saved;
  saved << saved_in.rdbuf();
  EXPECT_EQ(saved.str(), write_ok(file));

  // An infinite range can exist in memory but has no JSON form, so this save has to fail while a
  // good file of the same name is already there.
  file.entities[0].light->range = std::numeric_limits<float>::infinity();
  auto refused = save_scene_file(project, "main.zscene", file);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().chain().find("scene entity 1 \"Lamp\" cannot be written: component `light`: field `range`"),
            std::string::npos)
      << refused.error().chain();
  // Reads the file again through a new stream. It must still hold the first save, so the scene has
  // to be turned into text successfully before the old file is replaced.
  std::ifstream after_in(root / "main.zscene", std::ios::binary);
  std::stringstream after;
  after << after_in.rdbuf();
  EXPECT_EQ(after.str(), saved.str());
  fs::remove_all(root);
}

// A terrain that would not be drawn at all is refused with what is wrong and where, by
// both readers; the writer refuses to make one.
TEST(SceneFileText, TerrainsThatCannotBeDrawnAreRefusedWithTheirField) {
  // The grid is 2 by 2, so the four heights given fit it exactly and none is cut or added before
  // the check.
  auto scene = [](const std::string& size, const std::string& heights) {
    return R"({"version": 1, "entities": [{"id": 4, "name": "Ground", "terrain": {"size": )" + size +
           R"(, "resolution": 2, "heights": )" + heights + "}}]}";
  };
  const std::string at = "invalid scene file: scene entity 4 \"Ground\": component `terrain`: ";
  struct Row {
    std::string text, chain;  // chain empty: read
  };
  // Heights are counted from 1, and the first bad one is named: of 3e38 and -3e38 that is height
  // 2. The limit itself is allowed, as the last row shows, and so is a very small size above zero.
  // Negative zero is refused like zero but shown with its sign. 1e39 is stopped earlier, as a
  // number that does not fit an f32.
  const Row rows[] = {
      {scene("-5", "[0, 0, 0, 0]"), at + "field `size`: a terrain's size must be more than 0, not -5"},
      {scene("0", "[0, 0, 0, 0]"), at + "field `size`: a terrain's size must be more than 0, not 0"},
      {scene("-0.0", "[0, 0, 0, 0]"), at + "field `size`: a terrain's size must be more than 0, not -0"},
      {scene("10", "[0, 3e38, -3e38, 0]"), at + "field `heights`: height 2 of 4 is 3e+38, beyond the limit of ±1000000"},
      {scene("10", "[0, 0, 0, -1000001]"),
       at + "field `heights`: height 4 of 4 is -1000001, beyond the limit of ±1000000"},
      {scene("10", "[0, 0, 0, 1e39]"), at + "field `heights`: number out of range for f32"},
      {scene("0.01", "[1000000, -1000000, 0, 0]"), ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    auto file = read_scene_file(r.text);
    auto staged = stage_scene(r.text);
    // For a row that must be read, both readers have to accept it; the error checks below would
    // have no error to look at.
    if (r.chain.empty()) {
      EXPECT_TRUE(file) << file.error().chain();
      EXPECT_TRUE(staged) << staged.error().chain();
      continue;
    }
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().chain(), r.chain);
    ASSERT_FALSE(staged);
    EXPECT_EQ(staged.error().chain(), r.chain);
  }
  // Built in memory, because a text with this size would already be refused on reading. The
  // default terrain is valid, so the size is its one fault.
  SceneFile made;
  made.version = 1;
  made.entities.emplace_back();
  made.entities[0].terrain = terrain::Terrain{};
  made.entities[0].terrain->size = -1;
  auto written = write_scene_file(made);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().chain().find("a terrain's size must be more than 0, not -1"), std::string::npos)
      << written.error().chain();
}

// The same rounding as for a single record, here through a whole file: the heights read back are
// the rounded ones, while the scene that was written keeps 0.12345.
TEST(SceneFileText, TerrainHeightsAreWrittenRounded) {
  SceneFile file = read_ok(R"({"version": 1, "entities": [{"terrain": {"resolution": 2,
      "heights": [0.12345, 1.23456, 0.0005, -0.0005]}}]})");
  std::string text = write_ok(file);
  SceneFile again = read_ok(text);
  EXPECT_EQ(again.entities[0].terrain->heights, (std::vector<float>{0.123f, 1.235f, 0.001f, -0.001f}));
  EXPECT_EQ(file.entities[0].terrain->heights[0], 0.12345f);
}

}  // namespace
}  // namespace zub::gamesys
