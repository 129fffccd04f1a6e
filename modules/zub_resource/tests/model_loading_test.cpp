#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "zub/resource/model_loading.hpp"

namespace zub::resource {
namespace {

std::string base64(const Bytes& b) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int n = 0;
  for (auto c : b) {
    bits = (bits << 8) | c;
    n += 8;
    while (n >= 6) out += t[(bits >> (n -= 6)) & 63];
  }
  if (n) out += t[(bits << (6 - n)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

template <class T>
void append(Bytes& b, std::initializer_list<T> values) {
  for (T v : values) {
    std::uint8_t raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    b.insert(b.end(), raw, raw + sizeof(T));
  }
}

// One triangle in the xy plane with a +x normal at every corner, then u16 indices 0 1 2.
Bytes triangle_buffer() {
  Bytes b;
  append<float>(b, {0, 0, 0, 1, 0, 0, 0, 1, 0});
  append<float>(b, {1, 0, 0, 1, 0, 0, 1, 0, 0});
  append<std::uint16_t>(b, {0, 1, 2, 0});
  return b;
}

// A document around triangle_buffer(); `nodes`, `meshes` and `extra` fill the rest.
std::string gltf(const std::string& nodes, const std::string& meshes, const std::string& buffer_uri,
                 const std::string& extra = "") {
  std::string uri = buffer_uri == "none" ? "" : "\"uri\": \"" + buffer_uri + "\", ";
  return R"({"asset": {"version": "2.0"}, "nodes": )" + nodes + R"(, "meshes": )" + meshes +
         R"(, "buffers": [{)" + uri + R"("byteLength": 80}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 36},
                  {"buffer": 0, "byteOffset": 72, "byteLength": 6}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"},
                {"bufferView": 2, "componentType": 5123, "count": 3, "type": "SCALAR"}])" +
         extra + "}";
}

const std::string data_uri = "data:application/octet-stream;base64," + base64(triangle_buffer());
const std::string one_mesh = R"([{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2}]}])";

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

struct Files {
  std::map<std::string, Bytes> files;
  FileReader reader() const {
    return [this](std::string_view p) -> Result<Bytes> {
      auto it = files.find(std::string(p));
      if (it == files.end()) return fail("reading {}: not found", p);
      return it->second;
    };
  }
};

Result<std::vector<ModelPart>> parse(std::string_view path, const std::string& text, const Files& files = {}) {
  return parse_model(path, bytes_of(text), files.reader());
}

Bytes glb(const std::string& json, const Bytes& bin) {
  std::string j = json;
  while (j.size() % 4) j += ' ';
  Bytes b2 = bin;
  while (b2.size() % 4) b2.push_back(0);
  Bytes out;
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  append<std::uint32_t>(out, {2, static_cast<std::uint32_t>(12 + 8 + j.size() + 8 + b2.size())});
  append<std::uint32_t>(out, {static_cast<std::uint32_t>(j.size()), 0x4E4F534A});
  out.insert(out.end(), j.begin(), j.end());
  append<std::uint32_t>(out, {static_cast<std::uint32_t>(b2.size()), 0x004E4942});
  out.insert(out.end(), b2.begin(), b2.end());
  return out;
}

TEST(ModelLoading, HelperTexts) {
  EXPECT_EQ(model_relative_path("models/car.gltf", "tex/a.png"), "models/tex/a.png");
  EXPECT_EQ(model_relative_path("car.gltf", "../a.png"), "../a.png");
  EXPECT_EQ(model_relative_path("a\\b.obj", "m.mtl"), "m.mtl");
  EXPECT_EQ(percent_decode("my%20file%2Fx%zz%4"), "my file/x%zz%4");
  EXPECT_EQ(percent_decode("a+b%ff"), "a+b\xEF\xBF\xBD");
  struct Row {
    std::string text;
    std::optional<std::string> decoded;
  };
  const Row rows[] = {{"aGVs\r\nbG8=", "hello"}, {"aGVsbG8", "hello"}, {"-_-_", "\xfb\xff\xbf"},
                      {"+/+/", "\xfb\xff\xbf"}, {"a G V s bG8==", "hello"}, {"aGV*", std::nullopt},
                      {"aGV\tz", std::nullopt}};
  for (const auto& r : rows) {
    auto got = decode_base64(r.text);
    if (!r.decoded) {
      ASSERT_FALSE(got) << r.text;
      EXPECT_EQ(got.error().message(), "invalid base64 in data URI");
    } else {
      ASSERT_TRUE(got) << r.text;
      EXPECT_EQ(std::string(got->begin(), got->end()), *r.decoded);
    }
  }
}

TEST(ModelLoading, FailuresNameTheFileOrTheBuffer) {
  Files files;
  files.files["models/car.fbx"] = bytes_of("whatever");
  struct Row {
    std::string path, text, message;
  };
  const Row rows[] = {
      {"models/car.fbx", "x", "models/car.fbx: unsupported model format (use .glb, .gltf or .obj)"},
      {"m.gltf", "{not json", "m.gltf: invalid glTF"},
      {"m.gltf", gltf(R"([{"mesh": 0}])", one_mesh, "none"), "GLB has no binary chunk"},
      {"m.gltf", gltf(R"([{"mesh": 0}])", one_mesh, "data:application/octet-stream,AAAA"), "unsupported data URI"},
      {"m.gltf", gltf(R"([{"mesh": 0}])", one_mesh, "data:;base64,AA*A"), "invalid base64 in data URI"},
      {"models/m.gltf", gltf(R"([{"mesh": 0}])", one_mesh, "b%20in.bin"), "reading models/b in.bin: not found"},
      {"m.gltf",
       gltf(R"([{"mesh": 0}])", R"([{"primitives": [{"attributes": {"POSITION": 0}, "mode": 1}]}])", data_uri),
       "m.gltf: the model has no triangles"},
      {"m.obj", "v 0 0 0\nf 1 2 3\n", "m.obj: invalid OBJ"},
  };
  for (const auto& r : rows) {
    auto got = parse(r.path, r.text, files);
    ASSERT_FALSE(got) << r.path << " " << r.message;
    EXPECT_EQ(got.error().message(), r.message) << got.error().chain();
  }
  Resources res;
  res.root = "/no/such/project";
  auto missing = load_model(res, "models/car.fbx");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), read_resource_bytes(res, "models/car.fbx").error());
}

TEST(ModelLoading, GltfNodesPlaceTheirParts) {
  struct Row {
    const char* what;
    std::string nodes;
    std::string meshes;
    std::vector<std::string> names;
    std::array<float, 3> first_position;
    std::array<float, 3> first_normal;
    std::vector<std::uint32_t> indices;
  };
  const std::string lines_then_triangles =
      R"([{"primitives": [{"attributes": {"POSITION": 0}, "mode": 1}, {"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2}]}])";
  const Row rows[] = {
      {"plain", R"([{"mesh": 0}])", one_mesh, {"Part 1"}, {0, 0, 0}, {1, 0, 0}, {0, 1, 2}},
      {"mirrored", R"([{"mesh": 0, "scale": [-1, 1, 1], "translation": [0, 0, 5]}])", one_mesh, {"Part 1"},
       {0, 0, 5}, {-1, 0, 0}, {0, 2, 1}},
      {"named node, second primitive", R"([{"name": "Wheel", "mesh": 0}])", lines_then_triangles, {"Wheel 2"},
       {0, 0, 0}, {1, 0, 0}, {0, 1, 2}},
      {"child of a moved parent",
       R"([{"translation": [1, 2, 3], "children": [1]}, {"name": "Kid", "mesh": 0}], "scenes": [{"nodes": [0]}])",
       one_mesh, {"Kid"}, {1, 2, 3}, {1, 0, 0}, {0, 1, 2}},
      // No scene: every node is a root, but a node is processed once however often it is reached.
      {"shared child", R"([{"children": [2]}, {"children": [2]}, {"name": "Leaf", "mesh": 0}])", one_mesh, {"Leaf"},
       {0, 0, 0}, {1, 0, 0}, {0, 1, 2}},
      {"cycle", R"([{"name": "A", "mesh": 0, "children": [1]}, {"name": "B", "children": [0]}])", one_mesh, {"A"},
       {0, 0, 0}, {1, 0, 0}, {0, 1, 2}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto got = parse("m.gltf", gltf(r.nodes, r.meshes, data_uri));
    ASSERT_TRUE(got) << got.error().chain();
    ASSERT_EQ(got->size(), r.names.size());
    EXPECT_EQ(got->front().name, r.names[0]);
    const PartGeometry p = placed_geometry(got->front());
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(p.positions[0][k], r.first_position[k], 1e-6);
      EXPECT_NEAR(p.normals[0][k], r.first_normal[k], 1e-6);
    }
    EXPECT_EQ(p.indices, r.indices);
    EXPECT_EQ(p.uvs.size(), p.positions.size());
  }
}

TEST(ModelLoading, AccessorsWhoseOffsetsWrapCountAsAbsent) {
  // The normals' accessor is replaced; one that cannot be read leaves smooth normals (+z here).
  const std::string normals = R"({"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"})";
  struct Row {
    const char* what;
    std::string accessor;
  };
  const Row rows[] = {
      {"byteOffset near 2^64",
       R"({"bufferView": 1, "byteOffset": 18446744073709551604, "componentType": 5126, "count": 3, "type": "VEC3"})"},
      {"sparse indices near 2^64",
       R"({"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3", "sparse": {"count": 1,
           "indices": {"bufferView": 2, "byteOffset": 18446744073709551612, "componentType": 5125},
           "values": {"bufferView": 0}}})"},
      {"sparse values near 2^64",
       R"({"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3", "sparse": {"count": 1,
           "indices": {"bufferView": 2, "componentType": 5123},
           "values": {"bufferView": 0, "byteOffset": 18446744073709551604}}})"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::string doc = gltf(R"([{"mesh": 0}])", one_mesh, data_uri);
    doc.replace(doc.find(normals), normals.size(), r.accessor);
    auto got = parse("m.gltf", doc);
    ASSERT_TRUE(got) << got.error().chain();
    for (const auto& n : got->front().geometry->normals) EXPECT_EQ(n, (std::array<float, 3>{0, 0, 1}));
  }
}

TEST(ModelLoading, SharedSubtreesCannotMultiplyTheWalk) {
  // 60 levels where every node has the next one twice: 2^60 paths, 61 nodes.
  std::string nodes = "[";
  for (int i = 0; i < 60; ++i) nodes += fmt::format(R"({{"children": [{0}, {0}]}},)", i + 1);
  nodes += R"({"mesh": 0}])";
  std::string doc = gltf(nodes, one_mesh, data_uri, R"(, "scenes": [{"nodes": [0]}])");
  auto got = parse("m.gltf", doc);
  ASSERT_TRUE(got) << got.error().chain();
  EXPECT_EQ(got->size(), 1u);
}

TEST(ModelLoading, NodesNamingOneMeshShareItsGeometry) {
  // Three nodes, one mesh; the BIN chunk named by two buffers.
  std::string doc = gltf(R"([{"mesh": 0}, {"mesh": 0, "translation": [0, 0, 5]}, {"mesh": 0, "scale": [-1, 1, 1]}])",
                         one_mesh, "none");
  auto swap = [&doc](const std::string& from, const std::string& to) { doc.replace(doc.find(from), from.size(), to); };
  swap(R"("buffers": [{"byteLength": 80}])", R"("buffers": [{"byteLength": 80}, {"byteLength": 80}])");
  swap(R"({"buffer": 0, "byteOffset": 36)", R"({"buffer": 1, "byteOffset": 36)");
  auto got = parse_model("m.glb", glb(doc, triangle_buffer()), Files{}.reader());
  ASSERT_TRUE(got) << got.error().chain();
  ASSERT_EQ(got->size(), 3u);
  for (const auto& p : *got) EXPECT_EQ(p.geometry.get(), got->front().geometry.get());
  // Each part keeps its own node's matrix; the last one is the first node (last root first).
  std::vector<float> z;
  std::vector<std::vector<std::uint32_t>> windings;
  for (const auto& p : *got) {
    PartGeometry placed = placed_geometry(p);
    z.push_back(placed.positions[0][2]);
    windings.push_back(placed.indices);
    EXPECT_EQ(placed.normals[0][0], p.transform[0] < 0 ? -1.0f : 1.0f);
  }
  EXPECT_EQ(z, (std::vector<float>{0, 5, 0}));
  EXPECT_EQ(windings[0], (std::vector<std::uint32_t>{0, 2, 1}));
  EXPECT_EQ(windings[2], (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(ModelLoading, AModelPlacingTooManyVerticesIsRefused) {
  // A 65,536-vertex mesh named by `nodes` nodes, in a small file.
  const std::uint64_t vertices = 65536, over = max_model_vertices / vertices + 1;
  auto crowd = [&](std::uint64_t nodes) {
    std::string list = "[";
    for (std::uint64_t i = 0; i < nodes; ++i) list += i ? R"(,{"mesh":0})" : R"({"mesh":0})";
    const std::string doc = R"({"asset": {"version": "2.0"}, "nodes": )" + list +
                            R"(], "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
        "buffers": [{"byteLength": 786432}], "bufferViews": [{"buffer": 0, "byteLength": 786432}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 65536, "type": "VEC3"}]})";
    return parse_model("models/crowd.glb", glb(doc, Bytes(vertices * 12, 0)), Files{}.reader());
  };
  auto refused = crowd(over);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain(),
            fmt::format("models/crowd.glb: the model places {} vertices, more than the limit of {}", over * vertices,
                        max_model_vertices));
  auto within = crowd(over - 1);
  ASSERT_TRUE(within) << within.error().chain();
  EXPECT_EQ(within->size(), over - 1);
}

TEST(ModelLoading, GltfColoursTexturesAndGeneratedIndices) {
  std::string materials = R"(, "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [0.5, 2, -1, 0.3],
      "baseColorTexture": {"index": 0}}}], "textures": [{"source": 0}], "images": [{"uri": "data:image/png;base64,**"}])";
  std::string mesh = R"([{"primitives": [{"attributes": {"POSITION": 0}, "material": 0}]}])";
  auto got = parse("m.gltf", gltf(R"([{"mesh": 0}])", mesh, data_uri, materials));
  ASSERT_TRUE(got) << got.error().chain();
  const ModelPart& p = got->front();
  EXPECT_NEAR(p.color[0], 0.7353569f, 1e-6);
  EXPECT_NEAR(p.color[1], 1.0f, 1e-6);
  EXPECT_EQ(p.color[2], 0.0f);
  EXPECT_NEAR(p.color[3], 0.3f, 1e-6);
  EXPECT_EQ(p.texture.kind, PartTexture::Kind::None);
  EXPECT_EQ(p.geometry->indices, (std::vector<std::uint32_t>{0, 1, 2}));
  // Generated smooth normals of a counter-clockwise triangle in the xy plane face +z.
  EXPECT_NEAR(p.geometry->normals[1][2], 1.0f, 1e-6);

  std::string file_texture = R"(, "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
      "textures": [{"source": 0}], "images": [{"uri": "tex/a%20b.png"}])";
  auto textured = parse("models/m.gltf", gltf(R"([{"mesh": 0}])", mesh, data_uri, file_texture));
  ASSERT_TRUE(textured) << textured.error().chain();
  EXPECT_EQ(textured->front().texture.kind, PartTexture::Kind::File);
  EXPECT_EQ(textured->front().texture.path, "models/tex/a b.png");
}

TEST(ModelLoading, GlbUnderEitherNameAndOutOfRangeIndicesDropped) {
  std::string doc = gltf(R"([{"mesh": 0}])", one_mesh, "none", R"(, "scenes": [{"nodes": [0]}], "scene": 0)");
  Bytes file = glb(doc, triangle_buffer());
  for (const char* path : {"models/Car.GLB", "models/car.gltf"}) {
    auto got = parse_model(path, file, Files{}.reader());
    ASSERT_TRUE(got) << path << ": " << got.error().chain();
    EXPECT_EQ(got->front().geometry->positions.size(), 3u);
  }
  Bytes bad = triangle_buffer();
  bad[72] = 9;  // index 9 of three positions
  auto got = parse_model("m.glb", glb(doc, bad), Files{}.reader());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "m.glb: the model has no triangles");
}

TEST(ModelLoading, ObjPartsMaterialsAndLines) {
  Files files;
  files.files["models/chair.mtl"] = bytes_of("newmtl wood\nKd 0.5 0.25 0.125\nd 0.5\nmap_Kd tex\\wood.png\n");
  const std::string chair = "mtllib chair.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.25 0.75\n"
                            "o Seat\nusemtl wood\nf 1/1 2/1 3/1 4/1\no\nusemtl none\nf 1 2 3\n";
  auto got = parse("models/chair.obj", chair, files);
  ASSERT_TRUE(got) << got.error().chain();
  ASSERT_EQ(got->size(), 2u);
  const ModelPart& seat = (*got)[0];
  EXPECT_EQ(seat.name, "Seat");
  EXPECT_EQ(seat.geometry->indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(seat.color, (std::array<float, 4>{0.5f, 0.25f, 0.125f, 0.5f}));
  EXPECT_EQ(seat.texture.path, "models/tex/wood.png");
  EXPECT_EQ(seat.geometry->uvs[0], (std::array<float, 2>{0.25f, 0.25f}));
  EXPECT_EQ((*got)[1].name, "Part 2");
  EXPECT_EQ((*got)[1].color, (std::array<float, 4>{0.8f, 0.8f, 0.8f, 1.0f}));

  auto no_library = parse("chair.obj", "mtllib gone.mtl\nusemtl wood\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  ASSERT_TRUE(no_library);
  EXPECT_EQ(no_library->front().color, (std::array<float, 4>{0.8f, 0.8f, 0.8f, 1.0f}));

  auto lines = parse("l.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\np 3\n");
  ASSERT_TRUE(lines) << lines.error().chain();
  EXPECT_EQ(lines->front().geometry->indices, (std::vector<std::uint32_t>{0, 1, 1, 1, 2, 2, 2, 2, 2}));
  EXPECT_EQ(lines->front().geometry->normals[0], (std::array<float, 3>{0, 1, 0}));
}

}  // namespace
}  // namespace zub::resource
