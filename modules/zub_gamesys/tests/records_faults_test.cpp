// Values that the file format cannot hold or that later code could not use: floats
// without a JSON form fail the writing with the component and field named; terrain
// grids, collider layers and capsule lengths from a file are brought into their
// valid ranges.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "zub/gamesys/records/records.hpp"

namespace {

using namespace zub;
using namespace zub::gamesys;

// Writes the value as a member of an open object, because a key can stand only inside one. The
// steps in between are not checked: a failure stays with the writer until failed() is asked at the
// end. Gives the whole error chain, or "ok".
template <class T>
std::string write_error(std::string_view key, const T& v) {
  json::Writer w;
  w.begin_object();
  records::write_member(w, key, v);
  w.end_object();
  return w.failed() ? w.error().chain() : "ok";
}

// A failed read is recorded with its text, but the test goes on with whatever had been read into
// the value by then.
template <class T>
T read_ok(std::string_view text) {
  json::Reader r(text);
  T out{};
  auto res = records::read(r, out);
  EXPECT_TRUE(res) << text << ": " << res.error().message();
  return out;
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(RecordsFaults, NonFiniteFloatsFailNamingComponentAndField) {
  Light light;
  light.shadow.intensity = nan;
  EXPECT_EQ(write_error("light", light),
            "component `light`: field `shadow`: field `intensity`: NaN is not a finite number and has no JSON form");

  Camera camera;
  // The projection is one of several shapes, yet the expected path goes straight from `projection`
  // to `far` without naming the shape.
  camera.projection = Perspective{50, 0.1f, inf};
  EXPECT_EQ(write_error("camera", camera),
            "component `camera`: field `projection`: field `far`: inf is not a finite number and has no JSON form");

  Script script;
  // A key of the script's value map is reported in the same way as a field.
  script.values["speed"] = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(write_error("script", script),
            "component `script`: field `values`: field `speed`: -inf is not a finite number and has no JSON form");

  terrain::Terrain t;
  // For a list, the message stops at the field: the index 5 does not appear in it.
  t.heights[5] = nan;
  EXPECT_EQ(write_error("terrain", t),
            "component `terrain`: field `heights`: NaN is not a finite number and has no JSON form");

  physics::PathFollow path;
  path.points = {{0, 0, 0}, {inf, 0, 0}};
  EXPECT_EQ(write_error("path", path),
            "component `path`: field `points`: inf is not a finite number and has no JSON form");

  EXPECT_EQ(write_error("light", Light{}), "ok");
}

TEST(RecordsFaults, TerrainGridIsMadeUsableWhenRead) {
  struct Row {
    const char* input;
    std::uint32_t resolution;
  };
  // The resolution is brought into 2 to 1025 first, and the heights are then fitted to it.
  // Resolution 1 with five heights becomes 2, so four heights remain; a grid given without heights
  // is filled up to its full size, 33 giving 1089.
  const Row rows[] = {
      {"{}", 129},
      {R"({"resolution": 33})", 33},
      {"[32.0, 33]", 33},
      {R"({"heights": []})", 129},
      {R"({"resolution": 0})", 2},
      {R"({"resolution": 1, "heights": [1, 2, 3, 4, 5]})", 2},
      {R"({"resolution": 5000})", 1025},
  };
  for (const Row& row : rows) {
    auto t = read_ok<terrain::Terrain>(row.input);
    EXPECT_EQ(t.resolution, row.resolution) << row.input;
    EXPECT_EQ(t.heights.size(), std::size_t{row.resolution} * row.resolution) << row.input;
  }
  // A 2 by 2 grid holds four heights: the fifth is dropped, and missing ones are filled with zeros
  // at the end.
  auto cut = read_ok<terrain::Terrain>(R"({"resolution": 2, "heights": [1, 2, 3, 4, 5]})");
  EXPECT_EQ(cut.heights, (std::vector<float>{1, 2, 3, 4}));
  auto padded = read_ok<terrain::Terrain>(R"({"resolution": 2, "heights": [1]})");
  EXPECT_EQ(padded.heights, (std::vector<float>{1, 0, 0, 0}));
}

TEST(RecordsFaults, ColliderLayersAreClampedToTheKnownLayers) {
  EXPECT_EQ(read_ok<physics::Collider>(R"({"layer": 31})").layer, 31);
  // 32 and 255 still fit the u8 field, so they are lowered to 31; 256 does not fit and is a read
  // error instead.
  EXPECT_EQ(read_ok<physics::Collider>(R"({"layer": 32})").layer, 31);
  EXPECT_EQ(read_ok<physics::Collider>(R"({"layer": 255})").layer, 31);
  EXPECT_EQ(read_ok<physics::Collider>("[]").layer, 0);
}

TEST(RecordsFaults, CapsuleLengthsBelowZeroReadAsZero) {
  struct Row {
    const char* input;
    float length;
  };
  // The bound is applied after the conversion to float: -1e39 becomes minus infinity and then 0,
  // while 1e39 stays infinite because this step has no upper limit.
  const Row rows[] = {
      {R"({"shape": ["Capsule", 0.1, 0.3]})", 0.3f},
      {R"({"shape": ["Capsule", 0.1, 0]})", 0.0f},
      {R"({"shape": ["Capsule", 0.1, -0.5]})", 0.0f},
      {R"({"shape": {"shape": "Capsule", "radius": 0.1, "length": -1e39}})", 0.0f},
      {R"({"shape": ["Capsule", 0.1, 1e39]})", inf},
  };
  for (const Row& row : rows) {
    auto v = read_ok<rig::RigVolume>(row.input);
    auto* capsule = std::get_if<rig::RigCapsule>(&v.shape);
    ASSERT_NE(capsule, nullptr) << row.input;
    EXPECT_EQ(capsule->length, row.length) << row.input;
    EXPECT_EQ(capsule->radius, 0.1f) << row.input;
  }
}

TEST(RecordsFaults, TerrainHash) {
  terrain::Terrain t;
  // Fixed values pin the hash itself, so a change to how it is computed shows up here. Switching
  // `collide` leaves it as it was.
  EXPECT_EQ(terrain::terrain_hash(t), 0x2016d34ed0c4b0bbull);
  t.collide = false;
  EXPECT_EQ(terrain::terrain_hash(t), 0x2016d34ed0c4b0bbull);
  t.heights[0] = 1.0f;
  EXPECT_EQ(terrain::terrain_hash(t), 0x20d0382dec44b0bbull);
  // -0.0f equals 0.0f in a comparison but must hash differently, so the hash has to tell the two
  // zeros apart.
  t.heights[0] = -0.0f;
  EXPECT_NE(terrain::terrain_hash(t), 0x2016d34ed0c4b0bbull);
}

}  // namespace
