// Plain model files as the renderer draws them: the project's reader's parts turned
// into one list, with fans, flat normals where the file has none, unit normals where
// it has them, texture coordinates flipped, degenerate triangles dropped and the
// reader's limits.
#include <gtest/gtest.h>

#include "zub/render/model/obj.hpp"

namespace zub::render {
namespace {

constexpr std::string_view kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

Vec3 pos(const ModelVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }
Vec3 nrm(const ModelVertex& v) { return {v.normal[0], v.normal[1], v.normal[2]}; }

Result<ObjMesh> drawn(std::string_view text, std::string_view path = "m.obj") {
  resource::FileReader none = [](std::string_view p) -> Result<resource::Bytes> { return fail("reading {}: not found", p); };
  auto parts = resource::parse_model(path, resource::Bytes(text.begin(), text.end()), none);
  if (!parts) return std::unexpected(parts.error());
  return mesh_of_parts(*parts, path);
}

TEST(Obj, FacesWithoutNormalsBecomeFansOfFlatVertices) {
  auto m = drawn(std::string(kSquare) + "f 1 2 3 4\n");
  ASSERT_TRUE(m) << m.error().chain();
  ASSERT_EQ(m->vertices.size(), 6u);
  EXPECT_EQ(m->indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  const Vec3 order[6] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(pos(m->vertices[i]), order[i]) << i;
    EXPECT_EQ(nrm(m->vertices[i]), (Vec3{0, 0, 1})) << i;  // the face normal
  }
  EXPECT_EQ(m->vertices[0].uv[0], 0.0f);
  EXPECT_EQ(m->vertices[0].uv[1], 0.0f);
}

TEST(Obj, CornerFormsAndAttributes) {
  struct Row {
    const char* text;
    Vec3 first_position;
    Vec3 first_normal;
    float u, v;
    std::size_t vertices;  // corners with a usable normal from the file share their vertex
  };
  const char* head = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.75\nvn 0 0 2\nvn 0 0 0\nvn 1 0 0\n";
  const Row rows[] = {
      {"f -3 -2 -1", {0, 0, 0}, {0, 0, 1}, 0, 0, 3},
      {"f 1/1 2/1 3/1", {0, 0, 0}, {0, 0, 1}, 0.25f, 0.25f, 3},
      {"f 1//1 2//1 3//1", {0, 0, 0}, {0, 0, 1}, 0, 0, 3},  // (0, 0, 2) scaled to unit length
      {"f 1//2 2//2 3//2", {0, 0, 0}, {0, 0, 1}, 0, 0, 3},  // a zero normal falls back to the face's
      {"f 1//3 2//3 3//3", {0, 0, 0}, {1, 0, 0}, 0, 0, 3},  // the file's normal, not the face's
      {"f 1/1/1 2/1/1 3/1/1", {0, 0, 0}, {0, 0, 1}, 0.25f, 0.25f, 3},
      {"f 1/ 2// 3/", {0, 0, 0}, {0, 0, 1}, 0, 0, 3},
      {"f +2 3 1 # a comment", {1, 0, 0}, {0, 0, 1}, 0, 0, 3},
      {"usemtl a\nmtllib b.mtl\no x\ng y\ns 1\nf 1 2 3", {0, 0, 0}, {0, 0, 1}, 0, 0, 3},
      {"f 1//3 2//3 3//3\nf 3//3 2//3 1//3", {0, 0, 0}, {1, 0, 0}, 0, 0, 3},
      {"f 1 2 3\nf 3 2 1", {0, 0, 0}, {0, 0, 1}, 0, 0, 6},
      {"o a\nf 1 2 3\no b\nf 1 2 3", {0, 0, 0}, {0, 0, 1}, 0, 0, 6},  // parts become one list
  };
  for (const Row& r : rows) {
    auto m = drawn(std::string(head) + r.text);
    ASSERT_TRUE(m) << r.text << ": " << m.error().chain();
    EXPECT_EQ(m->vertices.size(), r.vertices) << r.text;
    EXPECT_EQ(pos(m->vertices[0]), r.first_position) << r.text;
    EXPECT_EQ(nrm(m->vertices[0]), r.first_normal) << r.text;
    EXPECT_FLOAT_EQ(m->vertices[0].uv[0], r.u) << r.text;
    EXPECT_FLOAT_EQ(m->vertices[0].uv[1], r.v) << r.text;
  }
}

TEST(Obj, LineEndingsAndWeights) {
  auto crlf = drawn("v 1 2 3 1\r\nv 2 2 3\r\nv 1 3 3\r\nf 1 2 3");
  ASSERT_TRUE(crlf) << crlf.error().chain();
  EXPECT_EQ(pos(crlf->vertices[0]), (Vec3{1, 2, 3}));
}

TEST(Obj, ErrorsNameTheFile) {
  struct Row {
    std::string text;
    std::string chain;
  };
  const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  const Row rows[] = {
      {"v 1 2\n", "m.obj: invalid OBJ: line 1: too few numbers"},
      {"v 1 2 nan\n", "m.obj: invalid OBJ: line 1: not a number"},
      {"v 1 2 1e40\n", "m.obj: invalid OBJ: line 1: not a number"},
      {tri + "f 1 2 4\nv 1 1 1\n", "m.obj: invalid OBJ: line 4: vertex index out of range"},
      {tri + "f 1.5 2 3\n", "m.obj: invalid OBJ: line 4: bad vertex index"},
      {tri + "f 1 2\n", "m.obj: invalid OBJ: line 4: a face needs three vertices"},
      // Lines, points and faces without area give the reader triangles the drawing drops.
      {tri + "# only a comment\n\nf 1 2 2\n", "m.obj: the model has no triangles"},
      {tri + "l 1 2\np 3\n", "m.obj: the model has no triangles"},
      {"v 0 0 0\nv 1 1 1\nv 2 2 2\nf 1 2 3\n", "m.obj: the model has no triangles"},
      {"", "m.obj: the model has no triangles"},
  };
  for (const Row& r : rows) {
    auto m = drawn(r.text);
    ASSERT_FALSE(m) << r.text;
    EXPECT_EQ(m.error().chain(), r.chain) << r.text;
  }
}

TEST(Obj, DegenerateTrianglesOfAFanAreDropped) {
  // The fan (1 2 3), (1 3 4): the second lies on a line.
  auto m = drawn("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 2 0\nf 1 2 3 4\n");
  ASSERT_TRUE(m) << m.error().chain();
  EXPECT_EQ(m->indices.size(), 3u);
}

TEST(Obj, FlatVerticesPastTheReadersLimitAreRefused) {
  // One triangle named over and over: its three vertices shared where the file gives
  // normals, a vertex for every corner where the drawing makes flat ones.
  const std::uint64_t corners = resource::max_model_vertices / 3 * 3 + 3;
  auto geometry = std::make_shared<resource::PartGeometry>();
  geometry->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  geometry->normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  geometry->uvs = {{0, 0}, {0, 0}, {0, 0}};
  for (std::uint64_t i = 0; i < corners; ++i) geometry->indices.push_back(static_cast<std::uint32_t>(i % 3));
  resource::ModelPart part;
  part.geometry = geometry;
  auto shared = mesh_of_parts({&part, 1}, "m.obj");
  ASSERT_TRUE(shared) << shared.error().chain();
  EXPECT_EQ(shared->vertices.size(), 3u);
  geometry->normals_made = true;
  auto flat = mesh_of_parts({&part, 1}, "m.obj");
  ASSERT_FALSE(flat);
  EXPECT_EQ(flat.error().chain(), resource::too_many_model_vertices("m.obj", corners).chain());
}

TEST(Obj, GltfNodesArePlacedLikeThePreviewPlacesThem) {
  // A triangle moved by its node and mirrored: placed positions, the winding turned back.
  const std::string doc = R"({"asset": {"version": "2.0"}, "nodes": [{"mesh": 0, "translation": [5, 0, 0], "scale": [-1, 1, 1]}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
    "buffers": [{"uri": "data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA", "byteLength": 36}],
    "bufferViews": [{"buffer": 0, "byteLength": 36}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}]})";
  auto m = drawn(doc, "m.gltf");
  ASSERT_TRUE(m) << m.error().chain();
  ASSERT_EQ(m->vertices.size(), 3u);
  EXPECT_EQ(pos(m->vertices[0]), (Vec3{5, 0, 0}));
  EXPECT_EQ(pos(m->vertices[1]), (Vec3{5, 1, 0}));
  EXPECT_EQ(pos(m->vertices[2]), (Vec3{4, 0, 0}));
  EXPECT_EQ(nrm(m->vertices[0]), (Vec3{0, 0, 1}));
}

}  // namespace
}  // namespace zub::render
