// The model manifest reader: accepted forms, defaults and every refusal.
#include <gtest/gtest.h>

#include "render_fixture.hpp"
#include "zub/render/model/model_asset.hpp"

namespace zub::render {
namespace {

// Gives only color, roughness, metallic and emission. The texture, blended, unlit, cutoff and
// double_sided keys are left out, so manifests built with it also rely on the reader filling those
// in.
constexpr std::string_view kMaterial =
    R"({"color": [1, 1, 1, 1], "roughness": 0.5, "metallic": 0, "emission": [0, 0, 0]})";

// Joins pieces of raw JSON into a manifest. `material` goes inside the materials brackets, while
// frames, clips and bounds must be complete values. `extra` lands between bounds and the closing
// brace, so it has to bring its own leading comma: `, "rest": 7` adds a key, and `, "clips": []`
// repeats one that is already written.
std::string manifest(std::string_view frames, std::string_view extra = "", std::string_view material = kMaterial,
                     std::string_view clips = "[]", std::string_view bounds = "[[0, 0, 0], [1, 1, 1]]") {
  // fmt reads `{{` and `}}` as literal braces, so the closing `{}{}}}` is bounds, extra and the
  // manifest's own end brace.
  return fmt::format(R"({{"materials": [{}], "frames": {}, "clips": {}, "bounds": {}{}}})", material, frames, clips,
                     bounds, extra);
}

TEST(ModelManifest, ReadsTheConvertersForm) {
  std::string text =
      R"({"materials": [{"color": [1, 1, 1, 1], "texture": "texture-0.ztex", "blended": false, "unlit": false, )"
      R"("cutoff": 0.0, "roughness": 0.5, "metallic": 0.0, "emission": [0.0, 0.0, 0.0], "double_sided": true}], )"
      R"("frames": [["frame-0-0.mesh"], [null]], "clips": [{"name": "Default", "fps": 24.0, "first": 0, "count": 2}], )"
      R"("rest": 1, "bounds": [[-1.0, 0.0, -1.0], [1.0, 2.0, 1.0]], "warnings": ["w"]})";
  auto a = parse_model_manifest(text);
  ASSERT_TRUE(a) << a.error().chain();
  ASSERT_EQ(a->materials.size(), 1u);
  EXPECT_EQ(a->materials[0].texture, "texture-0.ztex");
  EXPECT_TRUE(a->materials[0].double_sided);
  // The first index is the frame and the second the material slot. A null slot reads as empty, so
  // frame 1 is accepted although it has no mesh, because frame 0 has one.
  EXPECT_EQ(a->frames[0][0], "frame-0-0.mesh");
  EXPECT_FALSE(a->frames[1][0]);
  EXPECT_EQ(a->clips[0], (Clip{"Default", 24.0, 0, 2}));
  EXPECT_EQ(a->rest, 1u);
  EXPECT_EQ(a->bounds[1], (Vec3{1, 2, 1}));
  EXPECT_EQ(a->warnings, std::vector<std::string>{"w"});

  // Several lines, other key order, an unknown key: the same record.
  std::string spread =
      "{\n  \"bounds\": [[-1, 0, -1], [1, 2, 1]],\n  \"extra\": {\"x\": [1, 2]},\n  \"rest\": 1, \"warnings\": [\"w\"],\n"
      "  \"clips\": [{\"count\": 2, \"first\": 0, \"fps\": 24, \"name\": \"Default\"}],\n"
      "  \"frames\": [[\"frame-0-0.mesh\"], [null]],\n"
      "  \"materials\": [{\"double_sided\": true, \"emission\": [0, 0, 0], \"metallic\": 0, \"roughness\": 0.5,\n"
      "                  \"texture\": \"texture-0.ztex\", \"color\": [1, 1, 1, 1]}]\n}\n";
  auto b = parse_model_manifest(spread);
  ASSERT_TRUE(b) << b.error().chain();
  // The second text omits blended, unlit and cutoff, which the first spells out as false, false
  // and 0.0, and writes whole numbers such as 24 for 24.0. Equality therefore covers defaults and
  // number forms as well as key order.
  EXPECT_EQ(*a, *b);
}

TEST(ModelManifest, DefaultsAndTheArrayForm) {
  auto a = parse_model_manifest(manifest(R"([["p.mesh"]])"));
  ASSERT_TRUE(a) << a.error().chain();
  const Material& m = a->materials[0];
  EXPECT_EQ(m.color, (Vec4{1, 1, 1, 1}));
  EXPECT_FALSE(m.texture);
  EXPECT_FALSE(m.blended || m.unlit || m.double_sided);
  EXPECT_EQ(m.cutoff, 0.0f);
  EXPECT_TRUE(a->warnings.empty());
  EXPECT_FALSE(a->rest);

  // Records as arrays of their values; defaulted values may be left off the end.
  auto b = parse_model_manifest(
      R"([[[[1, 1, 1, 1], null, false, false, 0, 0.5, 0, [0, 0, 0]]], [["p.mesh"]], [["Walk", 10, 0, 1]], [[0, 0, 0], [1, 1, 1]]])");
  ASSERT_TRUE(b) << b.error().chain();
  // The material array holds eight of nine values: color, texture, blended, unlit, cutoff,
  // roughness, metallic and emission, with double_sided left off. The outer array holds materials,
  // frames, clips and bounds, leaving rest and warnings to their defaults.
  EXPECT_EQ(b->materials[0], m);
  EXPECT_EQ(b->clips[0].name, "Walk");
}

TEST(ModelManifest, RefusalsNameTheFault) {
  struct Row {
    std::string text;
    std::string message;  // the start of the error chain
  };
  // Shared by the rows whose mesh or texture name is empty, is `.` or `..`, or contains a slash,
  // backslash or colon. In the raw string `a\\p.mesh` both backslashes reach the JSON, which
  // decodes them to one.
  const std::string bad_name = "invalid imported model file name";
  // Clip rows run against a single frame, so first 1 with count 1 ends at 2 and is refused. With
  // first 18446744073709551615, adding 1 wraps to 0 in 64 bits, so a range check on the plain sum
  // would let it through. In the bounds rows, -1 puts the maximum below the minimum on y, and 1e39
  // exceeds the float range. Arrays that are too short report the length found, while a fifth
  // colour value is reported as trailing characters.
  const Row rows[] = {
      {manifest("[[null]]"), "empty imported model"},
      {manifest("[]"), "empty imported model"},
      {R"({"materials": [], "frames": [["p.mesh"]], "clips": [], "bounds": [[0,0,0],[1,1,1]]})",
       "empty imported model"},
      {manifest(R"([["p.mesh"]])", "", kMaterial, "[]", "[[0, 0, 0], [1, -1, 1]]"), "invalid imported model bounds"},
      {manifest(R"([["p.mesh"]])", "", kMaterial, "[]", "[[0, 0, 0], [1e39, 1, 1]]"), "invalid imported model bounds"},
      {manifest(R"([["p.mesh", null]])"), "invalid material slots"},
      {manifest(R"([["p.mesh"]])", "", kMaterial, R"([{"name": "a", "fps": 10, "first": 0, "count": 0}])"),
       "invalid animation clip"},
      {manifest(R"([["p.mesh"]])", "", kMaterial, R"([{"name": "a", "fps": 0, "first": 0, "count": 1}])"),
       "invalid animation clip"},
      {manifest(R"([["p.mesh"]])", "", kMaterial, R"([{"name": "a", "fps": -2, "first": 0, "count": 1}])"),
       "invalid animation clip"},
      {manifest(R"([["p.mesh"]])", "", kMaterial, R"([{"name": "a", "fps": 10, "first": 1, "count": 1}])"),
       "invalid animation clip"},
      {manifest(R"([["p.mesh"]])", "", kMaterial,
                R"([{"name": "a", "fps": 10, "first": 18446744073709551615, "count": 1}])"),
       "invalid animation clip"},
      {manifest(R"([["models/p.mesh"]])"), bad_name},
      {manifest(R"([[".."]])"), bad_name},
      {manifest(R"([["."]])"), bad_name},
      {manifest(R"([["C:p.mesh"]])"), bad_name},
      {manifest(R"([["/p.mesh"]])"), bad_name},
      {manifest(R"([["a\\p.mesh"]])"), bad_name},
      {manifest(R"([[""]])"), bad_name},
      {manifest(R"([["p.mesh"]])", "", R"({"color": [1, 1, 1, 1], "texture": "../t.ztex", "roughness": 0.5,
                "metallic": 0, "emission": [0, 0, 0]})"),
       bad_name},
      {manifest(R"([["p.mesh"]])", R"(, "rest": 2.0)"), "reading imported model manifest: invalid type: floating point `2.0`"},
      {manifest(R"([["p.mesh"]])", R"(, "rest": -1)"), "reading imported model manifest: invalid value: integer `-1`"},
      {manifest(R"([["p.mesh"]])", R"(, "clips": [])"), "reading imported model manifest: duplicate field `clips`"},
      {R"({"materials": [], "frames": [], "clips": []})", "reading imported model manifest: missing field `bounds`"},
      {manifest(R"([["p.mesh"]])", "", R"({"color": [1, 1, 1], "roughness": 0.5, "metallic": 0, "emission": [0, 0, 0]})"),
       "reading imported model manifest: invalid length 3, expected an array of length 4"},
      {manifest(R"([["p.mesh"]])", "", R"({"color": [1, 1, 1, 1, 1], "roughness": 0.5, "metallic": 0, "emission": [0, 0, 0]})"),
       "reading imported model manifest: trailing characters"},
      {manifest(R"([["p.mesh"]])", "", R"({"color": [1, 1, 1, 1], "roughness": 0.5, "metallic": 0, "emission": [0, 0]})"),
       "reading imported model manifest: invalid length 2, expected an array of length 3"},
      {manifest(R"([["p.mesh"]])", "", kMaterial, "[]", "[[0, 0, 0]]"),
       "reading imported model manifest: invalid length 1, expected an array of length 2"},
      {manifest(R"([["p.mesh"]])", "", "[[1, 1, 1, 1]]"),
       "reading imported model manifest: invalid length 1, expected struct Material with 9 elements"},
      {manifest(R"([["p.mesh"]])", "", kMaterial, R"([["a", 10, 0]])"),
       "reading imported model manifest: invalid length 3, expected struct Clip with 4 elements"},
      {R"([[], [], []])", "reading imported model manifest: invalid length 3, expected struct ModelAsset with 6 elements"},
      {manifest(R"([["p.mesh"]])") + " x", "reading imported model manifest: trailing characters"},
      {manifest(R"([["p.mesh"]])", R"(, "warnings": null)"), "reading imported model manifest: invalid type: null"},
  };
  for (const Row& r : rows) {
    auto a = parse_model_manifest(r.text);
    // Stops before a.error() is read below, which is valid only when the result holds no value.
    // The manifest is printed because the rows have no names.
    ASSERT_FALSE(a) << r.text;
    // Only the start of the chain is compared, so text after the expected part may change freely.
    // A chain shorter than the message gives a shorter substring and fails the comparison.
    EXPECT_EQ(a.error().chain().substr(0, r.message.size()), r.message) << r.text << "\n" << a.error().chain();
  }
}

TEST(ModelManifest, EdgesThatPass) {
  // These sit just inside the limits. With two frames, first 1 and count 1 end exactly at 2. The
  // fps 5e-324 is the smallest positive double and would become 0 as a float, so the check for a
  // positive rate has to see the double. A rest of 7 passes with one frame, so code using rest
  // can't assume it is a valid frame index.
  const std::string rows[] = {
      manifest(R"([["p.mesh"]])", "", kMaterial, "[]", "[[0, 1, 0], [1, 1, 1]]"),  // min = max on an axis
      manifest(R"([["p.mesh"], ["q.mesh"]])", "", kMaterial, R"([{"name": "a", "fps": 10, "first": 1, "count": 1}])"),
      manifest(R"([["p.mesh"]])", "", kMaterial, R"([{"name": "a", "fps": 5e-324, "first": 0, "count": 1}])"),
      manifest(R"([["p.mesh"]])", R"(, "rest": 7)"),  // rest beyond the frames
  };
  for (const std::string& text : rows) {
    auto a = parse_model_manifest(text);
    EXPECT_TRUE(a) << text << "\n" << a.error().chain();
  }
}

TEST(ModelManifest, ReadsThroughResources) {
  testing::TempProject p;
  p.write("models/m.zmodel", manifest(R"([["p.mesh"]])"));
  // This test writes no p.mesh, so reading the manifest must succeed without opening the mesh
  // files it names.
  EXPECT_TRUE(read_model_manifest(p.res, "models/m.zmodel"));
  EXPECT_FALSE(read_model_manifest(p.res, "models/none.zmodel"));
}

TEST(ModelAssetPath, ExtensionInAnyLetterCase) {
  struct Row {
    const char* path;
    bool asset;
  };
  // Only the last path segment counts, and it needs a name before the dot: `a.zmodel/m` has the
  // ending on a folder, and `a/.zmodel` has nothing in front of it. The ending must also match
  // whole, which rules out `m.zmodels`.
  const Row rows[] = {{"m.zmodel", true},   {"a/b/m.ZMODEL", true}, {"a.b/m.ZModel", true}, {"m.obj", false},
                      {".zmodel", false},   {"a/.zmodel", false},   {"zmodel", false},      {"m.zmodel.obj", false},
                      {"a.zmodel/m", false}, {"m.zmodels", false}};
  for (const Row& r : rows) EXPECT_EQ(is_model_asset_path(r.path), r.asset) << r.path;
}

}  // namespace
}  // namespace zub::render
