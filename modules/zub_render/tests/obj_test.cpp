// The OBJ reader: fans, index forms, normals, texture coordinates and line errors.
#include <gtest/gtest.h>

#include "zub/render/model/obj.hpp"

namespace zub::render {
namespace {

constexpr std::string_view kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

Vec3 pos(const ModelVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }
Vec3 nrm(const ModelVertex& v) { return {v.normal[0], v.normal[1], v.normal[2]}; }

TEST(Obj, FacesBecomeFansOfFreshVertices) {
  auto m = parse_obj(std::string(kSquare) + "f 1 2 3 4\n");
  ASSERT_TRUE(m) << m.error().chain();
  ASSERT_EQ(m->vertices.size(), 6u);
  EXPECT_EQ(m->indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  const Vec3 order[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pos(m->vertices[i]), order[i]) << i;
  EXPECT_EQ(nrm(m->vertices[0]), (Vec3{0, 0, 1}));  // the face normal
  EXPECT_EQ(m->vertices[0].uv[0], 0.0f);
  EXPECT_EQ(m->vertices[0].uv[1], 0.0f);
}

TEST(Obj, CornerFormsAndAttributes) {
  struct Row {
    const char* text;
    Vec3 first_position;
    Vec3 first_normal;
    float u, v;
  };
  const char* head = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.75\nvn 0 0 2\nvn 0 0 0\n";
  const Row rows[] = {
      {"f -3 -2 -1", {0, 0, 0}, {0, 0, 1}, 0, 0},
      {"f 1/1 2/1 3/1", {0, 0, 0}, {0, 0, 1}, 0.25f, 0.25f},
      {"f 1//1 2//1 3//1", {0, 0, 0}, {0, 0, 1}, 0, 0},     // (0, 0, 2) scaled to unit length
      {"f 1//2 2//2 3//2", {0, 0, 0}, {0, 0, 1}, 0, 0},     // a zero normal falls back to the face's
      {"f 1/1/1 2/1/1 3/1/1", {0, 0, 0}, {0, 0, 1}, 0.25f, 0.25f},
      {"f 1/ 2// 3/", {0, 0, 0}, {0, 0, 1}, 0, 0},
      {"f +2 3 1 # a comment", {1, 0, 0}, {0, 0, 1}, 0, 0},
      {"usemtl a\nmtllib b.mtl\no x\ng y\ns 1\nf 1 2 3", {0, 0, 0}, {0, 0, 1}, 0, 0},
  };
  for (const Row& r : rows) {
    auto m = parse_obj(std::string(head) + r.text);
    ASSERT_TRUE(m) << r.text << ": " << m.error().chain();
    ASSERT_EQ(m->vertices.size(), 3u) << r.text;
    EXPECT_EQ(pos(m->vertices[0]), r.first_position) << r.text;
    EXPECT_EQ(nrm(m->vertices[0]), r.first_normal) << r.text;
    EXPECT_FLOAT_EQ(m->vertices[0].uv[0], r.u) << r.text;
    EXPECT_FLOAT_EQ(m->vertices[0].uv[1], r.v) << r.text;
  }
}

TEST(Obj, LineEndingsAndWeights) {
  auto crlf = parse_obj("v 1 2 3 1\r\nv 2 2 3\r\nv 1 3 3\r\nf 1 2 3");
  ASSERT_TRUE(crlf) << crlf.error().chain();
  EXPECT_EQ(pos(crlf->vertices[0]), (Vec3{1, 2, 3}));
}

TEST(Obj, ErrorsCarryTheirLine) {
  struct Row {
    std::string text;
    std::string chain;
  };
  const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  const Row rows[] = {
      {"v 1 2\n", "OBJ line 1: missing coordinate"},
      {"v 1 2 nan\n", "OBJ line 1: non-finite coordinate"},
      {"v 1 2 -inf\n", "OBJ line 1: non-finite coordinate"},
      {"v 1 2 1e40\n", "OBJ line 1: non-finite coordinate"},
      {"v 1 x 2\n", "OBJ line 1: invalid float literal"},
      {"vt 1\n", "OBJ line 1: missing coordinate"},
      {tri + "f 1 2 4\nv 1 1 1\n", "OBJ line 4: face index out of range"},
      {tri + "f 0 1 2\n", "OBJ line 4: face index out of range"},
      {tri + "f -4 1 2\n", "OBJ line 4: face index out of range"},
      {tri + "f 1.5 2 3\n", "OBJ line 4: invalid face index: invalid digit found in string"},
      {tri + "f a 2 3\n", "OBJ line 4: invalid face index: invalid digit found in string"},
      {tri + "f - 2 3\n", "OBJ line 4: invalid face index: invalid digit found in string"},
      {tri + "f 99999999999999999999 2 3\n", "OBJ line 4: invalid face index: number too large to fit in target type"},
      {tri + "f -99999999999999999999 2 3\n", "OBJ line 4: invalid face index: number too small to fit in target type"},
      {tri + "f /1 2 3\n", "OBJ line 4: invalid face index: cannot parse integer from empty string"},
      {tri + "f 1/1/1/1 2 3\n", "OBJ line 4: invalid face corner"},
      {tri + "f 1/1 2 3\n", "OBJ line 4: face index out of range"},
      {tri + "f 1 2\n", "OBJ line 4: face needs at least three corners"},
      {tri + "# only a comment\n\nf 1 2 2\n", "OBJ contains no non-degenerate faces"},
      {"v 0 0 0\nv 1 1 1\nv 2 2 2\nf 1 2 3\n", "OBJ contains no non-degenerate faces"},
      {"", "OBJ contains no non-degenerate faces"},
  };
  for (const Row& r : rows) {
    auto m = parse_obj(r.text);
    ASSERT_FALSE(m) << r.text;
    EXPECT_EQ(m.error().chain(), r.chain) << r.text;
  }
}

TEST(Obj, DegenerateTrianglesOfAFanAreDropped) {
  // The fan (1 2 3), (1 3 4): the second lies on a line.
  auto m = parse_obj("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 2 0\nf 1 2 3 4\n");
  ASSERT_TRUE(m) << m.error().chain();
  EXPECT_EQ(m->indices.size(), 3u);
}

TEST(Obj, AMeshPastTheVertexLimitIsRefused) {
  // Three triangles place nine vertices; one face of many corners is refused while it is
  // read.
  const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  const std::string three = tri + "f 1 2 3\nf 1 2 3\nf 1 2 3\n";
  EXPECT_TRUE(parse_obj(three, 9));
  std::string long_face = tri + "f";
  for (int i = 0; i < 1000; ++i) long_face += " 1 2 3";
  for (const std::string& text : {three, long_face}) {
    auto m = parse_obj(text, 8);
    ASSERT_FALSE(m);
    EXPECT_NE(m.error().chain().find("the model places more vertices than the limit of 8"), std::string::npos)
        << m.error().chain();
  }
  EXPECT_TRUE(parse_obj(tri + "f 1 2 3\n"));  // the model loader's limit by default
}

}  // namespace
}  // namespace zub::render
