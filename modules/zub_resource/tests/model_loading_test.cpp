/*
 * Checks that glTF, GLB and OBJ models become the right parts, and that hostile sizes and repeated
 * names stay cheap. Small helpers write the documents as text and the binary data as bytes, and
 * later tests splice further buffers or views into that text, so they depend on its exact
 * spelling. Most tests call parse_model with files held in a map; the ones about file identity use
 * a real folder and load_model. Memory bounds are checked by loading in a forked child with
 * limited address space, whose exit code is the verdict.
 */
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include <fmt/ranges.h>

#include <gtest/gtest.h>

#include "temp_folder.hpp"
#include "zub/resource/model_loading.hpp"

namespace zub::resource {
namespace {

std::string base64(const Bytes& b) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Bytes enter at the low end and only the lowest `n` bits are still waiting. Older bits are
  // shifted out at the top, which is harmless because at most 12 are ever needed.
  std::uint32_t bits = 0;
  int n = 0;
  for (auto c : b) {
    bits = (bits << 8) | c;
    n += 8;
    while (n >= 6) out += t[(bits >> (n -= 6)) & 63];
  }
  // The 2 or 4 bits left over are filled with zeros on the right, then `=` brings the text to a
  // multiple of four. The single byte 0x66 gives 25 and 32, so "Zg==".
  if (n) out += t[(bits << (6 - n)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

template <class T>
void append(Bytes& b, std::initializer_list<T> values) {
  // Values are copied in the host's byte order, which is what glTF expects on a little-endian
  // machine.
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
  // The triangle really faces +z. Giving it +x normals lets a test tell normals read from the file
  // from generated ones.
  append<float>(b, {1, 0, 0, 1, 0, 0, 1, 0, 0});
  // The fourth index is padding: 36 + 36 + 8 makes the 80 bytes that gltf() declares, while its
  // index view covers only the first 6.
  append<std::uint16_t>(b, {0, 1, 2, 0});
  return b;
}

// A document around triangle_buffer(); `nodes`, `meshes` and `extra` fill the rest.
std::string gltf(const std::string& nodes, const std::string& meshes, const std::string& buffer_uri,
                 const std::string& extra = "") {
  // Passing "none" leaves the uri out, which in glTF means the buffer is the GLB's binary chunk.
  std::string uri = buffer_uri == "none" ? "" : "\"uri\": \"" + buffer_uri + "\", ";
  // Accessors 0, 1 and 2 are positions, normals and indices. Several tests search for exact pieces
  // of this text to replace them, so a change of spacing here has to be made there too.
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
    // The reader keeps a pointer to this object and must not outlive it. `Files{}.reader()` works
    // as a call argument because the temporary lasts until the whole call has finished.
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
  // GLB chunks must be multiples of four bytes long. The JSON is padded with spaces, which a JSON
  // parser skips, and the binary chunk with zeros.
  std::string j = json;
  while (j.size() % 4) j += ' ';
  Bytes b2 = bin;
  while (b2.size() % 4) b2.push_back(0);
  Bytes out;
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  // The total counts the 12-byte file header and 8 bytes of header for each of the two chunks,
  // after padding.
  append<std::uint32_t>(out, {2, static_cast<std::uint32_t>(12 + 8 + j.size() + 8 + b2.size())});
  append<std::uint32_t>(out, {static_cast<std::uint32_t>(j.size()), 0x4E4F534A});
  out.insert(out.end(), j.begin(), j.end());
  append<std::uint32_t>(out, {static_cast<std::uint32_t>(b2.size()), 0x004E4942});
  out.insert(out.end(), b2.begin(), b2.end());
  return out;
}

TEST(ModelLoading, HelperTexts) {
  // The uri is joined to the model's folder, with no attempt to resolve "..". Only a forward slash
  // separates folders in the model's own path, so "a\\b.obj" has no folder.
  EXPECT_EQ(model_relative_path("models/car.gltf", "tex/a.png"), "models/tex/a.png");
  EXPECT_EQ(model_relative_path("car.gltf", "../a.png"), "../a.png");
  EXPECT_EQ(model_relative_path("a\\b.obj", "m.mtl"), "m.mtl");
  // Escapes that are not two hex digits stay as written: %zz, and the %4 cut off at the end.
  EXPECT_EQ(percent_decode("my%20file%2Fx%zz%4"), "my file/x%zz%4");
  // A plus sign is not a space here. The byte FF is not UTF-8 and becomes the replacement
  // character, EF BF BD.
  EXPECT_EQ(percent_decode("a+b%ff"), "a+b\xEF\xBF\xBD");
  struct Row {
    std::string text;
    std::optional<std::string> decoded;
  };
  // Both the ordinary and the URL alphabet are accepted, with padding missing or in excess, and
  // line breaks and spaces are skipped. A tab or any other foreign character fails the whole text.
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
  // A .gltf whose buffer has no uri has no binary chunk to fall back on, hence the GLB message.
  // "b%20in.bin" is decoded and joined to models/ before it is read, which the message shows. Mode
  // 1 draws lines, which glTF models here do not turn into triangles. The OBJ face names vertices
  // 2 and 3, but there is just one.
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
  // A file that cannot be read gives the reader's own error, with nothing wrapped around it.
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
  // A name counts the primitive's place in its mesh, including primitives that give no part. The
  // triangles come second here, so the part is "Wheel 2" although it is the only one.
  const std::string lines_then_triangles =
      R"([{"primitives": [{"attributes": {"POSITION": 0}, "mode": 1}, {"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2}]}])";
  // A scale of -1 in x turns the triangle inside out, so the mirrored row expects the indices as 0
  // 2 1 to keep its front side, with the normal turned to -x. An unnamed node yields "Part 1". The
  // parent's move of 1, 2, 3 reaches the child through the node tree.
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
    // The part's own geometry is kept in mesh space; the node's matrix is applied only here, so
    // these expectations are about placed values.
    const PartGeometry p = placed_geometry(got->front());
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(p.positions[0][k], r.first_position[k], 1e-6);
      EXPECT_NEAR(p.normals[0][k], r.first_normal[k], 1e-6);
    }
    EXPECT_EQ(p.indices, r.indices);
    // The document has no texture coordinates, yet there must be one for each position.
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
  // 18446744073709551604 is 2^64 - 12. Adding the 36 bytes of three normals wraps round to 24,
  // which a plain end check would take as lying inside the buffer. The sparse rows put the same
  // trap into the offsets of the indices and of the values.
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
    // If the text is not found, `replace` throws for the position, so a change in gltf() cannot
    // let this test pass on an unaltered document.
    doc.replace(doc.find(normals), normals.size(), r.accessor);
    auto got = parse("m.gltf", doc);
    ASSERT_TRUE(got) << got.error().chain();
    // Had view 1 been used after all, these would be the file's +x normals.
    for (const auto& n : got->front().geometry->normals) EXPECT_EQ(n, (std::array<float, 3>{0, 0, 1}));
  }
}

TEST(ModelLoading, SharedSubtreesCannotMultiplyTheWalk) {
  // 60 levels where every node has the next one twice: 2^60 paths, 61 nodes.
  std::string nodes = "[";
  // Node i names node i + 1 twice, and the doubled braces are fmt's way to write single ones.
  for (int i = 0; i < 60; ++i) nodes += fmt::format(R"({{"children": [{0}, {0}]}},)", i + 1);
  nodes += R"({"mesh": 0}])";
  std::string doc = gltf(nodes, one_mesh, data_uri, R"(, "scenes": [{"nodes": [0]}])");
  auto got = parse("m.gltf", doc);
  ASSERT_TRUE(got) << got.error().chain();
  // One part shows that the mesh node was handled once; a walk along every path would not finish.
  EXPECT_EQ(got->size(), 1u);
}

TEST(ModelLoading, NodesNamingOneMeshShareItsGeometry) {
  // Three nodes, one mesh; the BIN chunk named by two buffers.
  std::string doc = gltf(R"([{"mesh": 0}, {"mesh": 0, "translation": [0, 0, 5]}, {"mesh": 0, "scale": [-1, 1, 1]}])",
                         one_mesh, "none");
  // Replaces the first match and throws when there is none, so the text looked for has to match
  // gltf() exactly.
  auto swap = [&doc](const std::string& from, const std::string& to) { doc.replace(doc.find(from), from.size(), to); };
  swap(R"("buffers": [{"byteLength": 80}])", R"("buffers": [{"byteLength": 80}, {"byteLength": 80}])");
  // Moves the normals' view to the second buffer. Neither buffer has a uri, so positions and
  // normals have to come from the same chunk by way of two different buffers.
  swap(R"({"buffer": 0, "byteOffset": 36)", R"({"buffer": 1, "byteOffset": 36)");
  auto got = parse_model("m.glb", glb(doc, triangle_buffer()), Files{}.reader());
  ASSERT_TRUE(got) << got.error().chain();
  ASSERT_EQ(got->size(), 3u);
  // The pointers are compared, not the values: equal copies would not do.
  for (const auto& p : *got) EXPECT_EQ(p.geometry.get(), got->front().geometry.get());
  // Each part keeps its own node's matrix; the last one is the first node (last root first).
  std::vector<float> z;
  std::vector<std::vector<std::uint32_t>> windings;
  for (const auto& p : *got) {
    PartGeometry placed = placed_geometry(p);
    z.push_back(placed.positions[0][2]);
    windings.push_back(placed.indices);
    // The mirrored node has a negative first matrix entry, and only its normal is turned to -x.
    EXPECT_EQ(placed.normals[0][0], p.transform[0] < 0 ? -1.0f : 1.0f);
  }
  EXPECT_EQ(z, (std::vector<float>{0, 5, 0}));
  // Roots come out last first, so entry 0 is the mirrored third node with its winding reversed and
  // entry 2 is the first node, unchanged.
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
    // 65536 positions of 12 bytes make the 786432 bytes the document declares. They may all be
    // zero, since only their number counts here.
    return parse_model("models/crowd.glb", glb(doc, Bytes(vertices * 12, 0)), Files{}.reader());
  };
  auto refused = crowd(over);
  ASSERT_FALSE(refused);
  // Vertices are counted for each node that places the mesh, not once for the shared geometry.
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
  // The colour factor is linear and comes out sRGB encoded: 0.5 gives 1.055 * 0.5^(1/2.4) - 0.055
  // = 0.7354. Before that 2 is held at 1 and -1 at 0. Alpha stays as it is.
  EXPECT_NEAR(p.color[0], 0.7353569f, 1e-6);
  EXPECT_NEAR(p.color[1], 1.0f, 1e-6);
  EXPECT_EQ(p.color[2], 0.0f);
  EXPECT_NEAR(p.color[3], 0.3f, 1e-6);
  // "**" is not base64. A broken image costs the part its texture, not the model its loading.
  EXPECT_EQ(p.texture.kind, PartTexture::Kind::None);
  // The primitive has no indices, so its vertices are numbered in order.
  EXPECT_EQ(p.geometry->indices, (std::vector<std::uint32_t>{0, 1, 2}));
  // Generated smooth normals of a counter-clockwise triangle in the xy plane face +z.
  EXPECT_NEAR(p.geometry->normals[1][2], 1.0f, 1e-6);

  std::string file_texture = R"(, "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
      "textures": [{"source": 0}], "images": [{"uri": "tex/a%20b.png"}])";
  auto textured = parse("models/m.gltf", gltf(R"([{"mesh": 0}])", mesh, data_uri, file_texture));
  ASSERT_TRUE(textured) << textured.error().chain();
  EXPECT_EQ(textured->front().texture.kind, PartTexture::Kind::File);
  // The image's uri is decoded and joined to the model's folder, like a buffer's, but the file
  // itself is not needed for parsing: no such file was given to the reader.
  EXPECT_EQ(textured->front().texture.path, "models/tex/a b.png");
}

TEST(ModelLoading, GlbUnderEitherNameAndOutOfRangeIndicesDropped) {
  std::string doc = gltf(R"([{"mesh": 0}])", one_mesh, "none", R"(, "scenes": [{"nodes": [0]}], "scene": 0)");
  Bytes file = glb(doc, triangle_buffer());
  // The content decides, not the name: a binary file called .gltf loads, and the extension may be
  // in capitals.
  for (const char* path : {"models/Car.GLB", "models/car.gltf"}) {
    auto got = parse_model(path, file, Files{}.reader());
    ASSERT_TRUE(got) << path << ": " << got.error().chain();
    EXPECT_EQ(got->front().geometry->positions.size(), 3u);
  }
  Bytes bad = triangle_buffer();
  // Positions and normals take 72 bytes, so this is the low byte of the first index. The only
  // triangle becomes 9 1 2, is dropped, and leaves nothing to show.
  bad[72] = 9;  // index 9 of three positions
  auto got = parse_model("m.glb", glb(doc, bad), Files{}.reader());
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "m.glb: the model has no triangles");
}

TEST(ModelLoading, ObjPartsMaterialsAndLines) {
  Files files;
  files.files["models/chair.mtl"] = bytes_of("newmtl wood\nKd 0.5 0.25 0.125\nd 0.5\nmap_Kd tex\\wood.png\n");
  // The first object is a quad with a known material. The second has an empty name and asks for a
  // material the library does not define, so it falls back to "Part 2" and the default grey.
  const std::string chair = "mtllib chair.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.25 0.75\n"
                            "o Seat\nusemtl wood\nf 1/1 2/1 3/1 4/1\no\nusemtl none\nf 1 2 3\n";
  auto got = parse("models/chair.obj", chair, files);
  ASSERT_TRUE(got) << got.error().chain();
  ASSERT_EQ(got->size(), 2u);
  const ModelPart& seat = (*got)[0];
  EXPECT_EQ(seat.name, "Seat");
  // The quad is split as a fan from its first corner: 0 1 2, then 0 2 3.
  EXPECT_EQ(seat.geometry->indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
  // OBJ colours are taken as written, unlike the glTF factor, which is encoded first; `d` becomes
  // alpha.
  EXPECT_EQ(seat.color, (std::array<float, 4>{0.5f, 0.25f, 0.125f, 0.5f}));
  // The backslash in the library becomes a slash, and the path is relative to the model's folder.
  EXPECT_EQ(seat.texture.path, "models/tex/wood.png");
  // OBJ counts v from the bottom of the image, so 0.75 becomes 1 - 0.75 = 0.25.
  EXPECT_EQ(seat.geometry->uvs[0], (std::array<float, 2>{0.25f, 0.25f}));
  EXPECT_EQ((*got)[1].name, "Part 2");
  EXPECT_EQ((*got)[1].color, (std::array<float, 4>{0.8f, 0.8f, 0.8f, 1.0f}));

  // A library that cannot be read is no failure; its materials are simply unknown and the default
  // colour is used.
  auto no_library = parse("chair.obj", "mtllib gone.mtl\nusemtl wood\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  ASSERT_TRUE(no_library);
  EXPECT_EQ(no_library->front().color, (std::array<float, 4>{0.8f, 0.8f, 0.8f, 1.0f}));

  auto lines = parse("l.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2 3\np 3\n");
  ASSERT_TRUE(lines) << lines.error().chain();
  // Each segment becomes a triangle with its end repeated and the point one with all corners
  // equal: 0 1 1, 1 2 2, then 2 2 2.
  EXPECT_EQ(lines->front().geometry->indices, (std::vector<std::uint32_t>{0, 1, 1, 1, 2, 2, 2, 2, 2}));
  // Such triangles have no area to take a direction from, so the normal falls back to +y.
  EXPECT_EQ(lines->front().geometry->normals[0], (std::array<float, 3>{0, 1, 0}));
}

// Runs `body` in a child whose address space is `limit` bytes, and gives its exit code
// (-1 when a signal ended it). Without a limit under the address sanitizer, which
// reserves far more than any limit.
int exit_code_within(std::uint64_t limit, const std::function<int()>& body) {
  // The child starts with a copy of the parent's address space, so the limit also covers what the
  // test already holds. `body` must report through its exit code, because a gtest failure recorded
  // in the child is lost to the parent. `_exit` ends the child without running the parent's exit
  // handlers.
  pid_t pid = ::fork();
  if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__)
    rlimit r{limit, limit};
    ::setrlimit(RLIMIT_AS, &r);
#else
    (void)limit;
#endif
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // An allocation beyond the limit throws; if nothing catches that, the child aborts and the
  // result is -1 instead of a code from `body`.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// A child's exit code for a load that must be refused with exactly `message`: 0, else
// 1 when it loaded and 2 when it failed otherwise.
int refused_with(const Result<std::vector<ModelPart>>& got, const std::string& message) {
  if (got) return 1;
  return got.error().chain() == message ? 0 : 2;
}

// A GLB of one triangle drawn by `primitives` primitives that all name its three
// positions and one list of `indices` u16 indices; each primitive names material i
// when `materials` is given (JSON, with its leading comma), and `extra_bin` bytes
// follow at offset 64 for images.
Bytes shared_glb(std::uint64_t primitives, std::uint64_t indices, const std::string& materials = "",
                 std::uint64_t extra_bin = 0, bool distinct_positions = false) {
  std::string prims;
  // With `distinct_positions` primitive i names accessor 2 + i. Those accessors all describe the
  // same 36 bytes, but by number they are different, so the primitives no longer name the same
  // data.
  for (std::uint64_t i = 0; i < primitives; ++i) {
    std::string material = materials.empty() ? "" : fmt::format(R"(, "material": {})", i);
    prims += fmt::format(R"({}{{"attributes": {{"POSITION": {}}}, "indices": 1{}}})", i ? "," : "",
                         distinct_positions ? 2 + i : 0, material);
  }
  std::string accessors = R"({"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},)" +
                          fmt::format(R"({{"bufferView": 1, "componentType": 5123, "count": {}, "type": "SCALAR"}})",
                                      indices);
  for (std::uint64_t i = 0; distinct_positions && i < primitives; ++i)
    accessors += R"(,{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"})";
  // The binary data is the 36 bytes of corners, a gap up to 64, `extra_bin` bytes, and the indices
  // last. An even `extra_bin` keeps the indices aligned to two bytes.
  const std::uint64_t index_at = 64 + extra_bin;
  std::string doc = R"({"asset": {"version": "2.0"}, "nodes": [{"mesh": 0}], "meshes": [{"primitives": [)" + prims +
                    fmt::format(R"(]}}], "buffers": [{{"byteLength": {}}}], "bufferViews": [)"
                                R"({{"buffer": 0, "byteLength": 36}}, {{"buffer": 0, "byteOffset": {}, "byteLength": {}}}],)"
                                R"( "accessors": [{}])",
                                index_at + indices * 2, index_at, indices * 2, accessors) +
                    materials + "}";
  // The indices are left at zero. That is within the three positions, and these tests care about
  // how many there are, not what they draw.
  Bytes bin(index_at + indices * 2, 0);
  const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::memcpy(bin.data(), corners, sizeof corners);
  return glb(doc, bin);
}

// `images` materials, each with its own image; image i lies in view `view_of(i)` of
// the ones `views` lists (JSON objects after the two that shared_glb makes).
std::string image_materials(std::uint64_t images, const std::function<std::uint64_t(std::uint64_t)>& view_of) {
  std::string materials, textures, list;
  // Material i leads to texture i, that to image i, and that to a view, so primitive i of
  // shared_glb ends at view_of(i).
  for (std::uint64_t i = 0; i < images; ++i) {
    const char* comma = i ? "," : "";
    materials += fmt::format(R"({}{{"pbrMetallicRoughness": {{"baseColorTexture": {{"index": {}}}}}}})", comma, i);
    textures += fmt::format(R"({}{{"source": {}}})", comma, i);
    list += fmt::format(R"({}{{"bufferView": {}, "mimeType": "image/png"}})", comma, view_of(i));
  }
  return R"(, "materials": [)" + materials + R"(], "textures": [)" + textures + R"(], "images": [)" + list + "]";
}

// Adds views to a GLB document made by shared_glb: `views` (offset, length) pairs of buffer 0.
Bytes with_views(Bytes file, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& views) {
  std::uint32_t json_len;
  // The JSON chunk's length is at byte 12, after the file header. Its text starts at 20, and the
  // binary chunk's own 8-byte header is skipped to reach the data.
  std::memcpy(&json_len, file.data() + 12, 4);
  std::string json(file.begin() + 20, file.begin() + 20 + json_len);
  Bytes bin(file.begin() + 20 + json_len + 8, file.end());
  std::string added;
  for (auto [offset, length] : views) added += fmt::format(R"(, {{"buffer": 0, "byteOffset": {}, "byteLength": {}}})", offset, length);
  // This finds the end of the bufferViews list by the text shared_glb writes. The new views go
  // behind the two already there, so the first one added is number 2. Calling glb() again
  // recomputes all lengths.
  auto at = json.find("], \"accessors\"");
  json.insert(at, added);
  return glb(json, bin);
}

TEST(ModelLoading, IndicesArePlacedAgainstTheirLimitAndDecodedOnce) {
  struct Row {
    std::uint64_t primitives, indices;
    bool distinct_positions;
    std::uint64_t placed_indices;  // 0: loads
  };
  const std::uint64_t big = 65499;  // a multiple of three
  // `within` is the largest number of primitives whose indices still fit the limit, and `over` is
  // the first that passes it.
  const std::uint64_t within = max_model_indices / big, over = within + 1;
  // The first row has 5,000 primitives but expects the total at `over`: counting stops at the
  // primitive that passes the limit, so the message names that sum and not the sum for the whole
  // file.
  const Row rows[] = {
      {5000, big, false, over * big},  // one list named by 5,000 primitives, in a 300 KB file
      {over, big, true, over * big},   // the same list beside distinct positions
      {within, big, false, 0},
      {within, big, true, 0},
      {3, 3, false, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(fmt::format("{} primitives of {} indices", r.primitives, r.indices));
    // Made before the fork, so the child does nothing but load it, though the file still counts
    // towards its address space.
    const Bytes file = shared_glb(r.primitives, r.indices, "", 0, r.distinct_positions);
    // One copy of the list is 256 KB; a copy for every part would need gigabytes.
    int code = exit_code_within(256 * MiB, [&] {
      auto got = parse_model("models/m.glb", file, Files{}.reader());
      if (r.placed_indices)
        return refused_with(got, fmt::format("models/m.glb: the model places {} indices, more than the limit of {}",
                                             r.placed_indices, max_model_indices));
      if (!got || got->size() != r.primitives) return 3;
      std::set<const PartGeometry*> distinct;
      for (const auto& p : *got) distinct.insert(p.geometry.get());
      // Parts that name the same positions and indices must all point to one geometry. When the
      // position accessors differ, each part has a geometry of its own.
      return distinct.size() == (r.distinct_positions ? r.primitives : 1) ? 0 : 4;
    });
    // A failing code tells where it went wrong: 1 and 2 come from refused_with, 3 means it did not
    // load or gave the wrong number of parts, 4 means the sharing was wrong.
    EXPECT_EQ(code, 0);
  }
}

TEST(ModelLoading, ImagesNamingOneViewShareOneCopyCountedOnce) {
  struct Row {
    const char* what;
    std::uint64_t images;
    bool overlapping;            // each image its own view, one byte further on
    std::uint64_t refused_at;    // bytes the message names; 0: loads
  };
  // Each image is 1 MiB, so this is the number of separate images that first passes the limit. The
  // last row has more than that and still expects `over` MiB, because the count stops there.
  const std::uint64_t over = max_model_image_bytes / MiB + 1;
  const Row rows[] = {
      {"1,000 images of one view", 1000, false, 0},
      {"images of overlapping views within the limit", over - 1, true, 0},
      {"images of overlapping views past the limit", over + 10, true, over * MiB},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> views;
    // View i covers 1 MiB from byte 64 + i. A further view adds one byte to the file yet a whole
    // MiB to the images, which is how a small file could ask for a great deal of memory.
    for (std::uint64_t i = 0; i < (r.overlapping ? r.images : 1); ++i) views.push_back({64 + i, MiB});
    const Bytes file = with_views(
        shared_glb(r.images, 3, image_materials(r.images, [&](std::uint64_t i) { return 2 + (r.overlapping ? i : 0); }),
                   MiB + r.images),
        views);
    // The thousand images of one view would need about 1000 MiB as separate copies, so 192 MiB
    // only suffices when they share one.
    int code = exit_code_within(r.overlapping ? 768 * MiB : 192 * MiB, [&] {
      auto got = parse_model("m.glb", file, Files{}.reader());
      if (r.refused_at)
        return refused_with(got, fmt::format("m.glb: the model's images hold {} bytes, more than the limit of {}",
                                             r.refused_at, max_model_image_bytes));
      if (!got || got->size() != r.images) return 3;
      std::set<const Bytes*> distinct;
      for (const auto& p : *got) {
        // The bytes are handed on as they lie in the file. They are no real PNG, so anything that
        // decoded them while parsing would fail here.
        if (p.texture.kind != PartTexture::Kind::Embedded || p.texture.bytes->size() != MiB) return 4;
        distinct.insert(p.texture.bytes.get());
      }
      return distinct.size() == (r.overlapping ? r.images : 1) ? 0 : 5;
    });
    EXPECT_EQ(code, 0);
  }
}

TEST(ModelLoading, ImagesOfOneDataUriShareOneCopy) {
  // Both images spell out the same uri in full; nothing but the text says that they are one image.
  const std::string uri = "data:image/png;base64," + base64(Bytes(300, 7));
  std::string materials = R"(, "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}},
      {"pbrMetallicRoughness": {"baseColorTexture": {"index": 1}}}], "textures": [{"source": 0}, {"source": 1}],
      "images": [{"uri": ")" + uri + R"("}, {"uri": ")" + uri + R"("}])";
  std::string mesh = R"([{"primitives": [{"attributes": {"POSITION": 0}, "material": 0},
      {"attributes": {"POSITION": 0}, "material": 1}]}])";
  auto got = parse("m.gltf", gltf(R"([{"mesh": 0}])", mesh, data_uri, materials));
  ASSERT_TRUE(got) << got.error().chain();
  ASSERT_EQ(got->size(), 2u);
  ASSERT_TRUE((*got)[0].texture.bytes);
  EXPECT_EQ((*got)[0].texture.bytes->size(), 300u);
  // Same address, so the second image reused the first one's decoded bytes.
  EXPECT_EQ((*got)[0].texture.bytes.get(), (*got)[1].texture.bytes.get());
}

// The files a model names, read from a real project folder, are read once each
// however they are spelled or linked to.
TEST(ModelLoading, AFileIsReadOnceHoweverItIsSpelledOrLinked) {
  testing::TempFolder dir;
  // The length is passed because the data begins with zero bytes. The temporary buffer lasts until
  // the write has returned.
  dir.write("models/big.bin", std::string(reinterpret_cast<const char*>(triangle_buffer().data()), 80));
  dir.write("models/other.bin", std::string(reinterpret_cast<const char*>(triangle_buffer().data()), 80));
  dir.write("models/sub/keep", "");
  dir.write("models/m.mtl", "newmtl a\nKd 1 0 0\n");
  // sub/up leads back to models, which gives endlessly many paths to the same files, such as
  // sub/up/sub/up/link.bin.
  std::filesystem::create_directory_symlink(dir.path() / "models", dir.path() / "models/sub/up");
  std::filesystem::create_symlink(dir.path() / "models/big.bin", dir.path() / "models/link.bin");
  std::filesystem::create_symlink("big.bin", dir.path() / "models/relative_link.bin");
  std::filesystem::create_hard_link(dir.path() / "models/big.bin", dir.path() / "models/hard.bin");
  std::filesystem::create_hard_link(dir.path() / "models/big.bin", dir.path() / "models/sub/hard.bin");
  Resources res{dir.path(), nullptr};
  struct Row {
    std::vector<std::string> uris;
    std::size_t reads;
  };
  // "%2E/big.bin" is "./big.bin" once decoded, and backslashes count as slashes. In the last row
  // other.bin has the same content as big.bin but is another file, so two reads are right: files
  // are matched by identity, not by content.
  const Row rows[] = {
      {{"big.bin", "./big.bin", "././big.bin", "sub/../big.bin", "sub//..//big.bin", "sub\\..\\big.bin",
        "%2E/big.bin", "../models/big.bin"}, 1},
      {{"big.bin", "link.bin", "relative_link.bin", "sub/up/big.bin", "sub/up/sub/up/link.bin"}, 1},
      {{"big.bin", "hard.bin", "sub/hard.bin", "sub/up/sub/hard.bin", "link.bin"}, 1},
      {{"big.bin", "other.bin", "./other.bin"}, 2},
  };
  for (const auto& r : rows) {
    std::string buffers, views;
    for (std::size_t i = 0; i < r.uris.size(); ++i) {
      std::string uri = r.uris[i];
      // JSON needs each backslash doubled. Moving on by 2 steps over the pair just made; a step of
      // 1 would find the added one again and never end.
      for (std::size_t at = 0; (at = uri.find('\\', at)) != std::string::npos; at += 2) uri.insert(at, "\\");
      buffers += fmt::format(R"({}{{"uri": "{}", "byteLength": 80}})", i ? "," : "", uri);
      // Each buffer gets a view of its own, so none of them stands in the document unreferenced.
      views += fmt::format(R"(,{{"buffer": {}, "byteLength": 36}})", i);
    }
    std::string doc = gltf(R"([{"mesh": 0}])", one_mesh, "big.bin");
    // 38 is the length of the text searched for, and 17 that of the one below. Both must change
    // with the text or the JSON is cut in the wrong place.
    doc.replace(doc.find(R"([{"uri": "big.bin", "byteLength": 80}])"), 38, "[" + buffers + "]");
    doc.replace(doc.find(R"("byteLength": 6}])"), 17, R"("byteLength": 6})" + views + "]");
    SCOPED_TRACE(fmt::format("{}", fmt::join(r.uris, " ")));
    std::map<std::string, int> reads;
    FileReader read = [&](std::string_view p) {
      ++reads[std::string(p)];
      return read_resource_bytes(res, p);
    };
    // Tells parse_model which file a path leads to, so that a second name for it can be recognised
    // before its bytes are read.
    FileIdentity identify = [&](std::string_view p) { return resource_identity(res, p); };
    auto got = parse_model("models/m.gltf", bytes_of(doc), read, identify);
    ASSERT_TRUE(got) << got.error().chain();
    std::size_t total = 0;
    // Summed over all paths, so a second read of the file under another name counts just like one
    // under the same name.
    for (const auto& [path, n] : reads) total += static_cast<std::size_t>(n);
    EXPECT_EQ(total, r.reads);
    // The same through the loader itself.
    dir.write("models/m.gltf", doc);
    // load_model brings its own reader, whose reads are not counted here; this checks only that
    // the same document loads.
    auto loaded = load_model(res, "models/m.gltf");
    EXPECT_TRUE(loaded) << loaded.error().chain();
  }

  // A library named again is read once too.
  std::map<std::string, int> reads;
  FileReader read = [&](std::string_view p) {
    ++reads[std::string(p)];
    return read_resource_bytes(res, p);
  };
  FileIdentity identify = [&](std::string_view p) { return resource_identity(res, p); };
  auto obj = parse_model("models/o.obj", bytes_of("mtllib m.mtl ./m.mtl sub/up/m.mtl\nmtllib m.mtl\nv 0 0 0\nv 1 0 0\n"
                                                  "v 0 1 0\nusemtl a\nf 1 2 3\n"),
                         read, identify);
  ASSERT_TRUE(obj) << obj.error().chain();
  // The map has one key for each path that was asked for, so a single key means the other
  // spellings never got as far as the reader.
  EXPECT_EQ(reads.size(), 1u);
  EXPECT_EQ(obj->front().color, (std::array<float, 4>{1, 0, 0, 1}));
}

// Twenty buffers naming one 64 MiB file, each its own way (spellings, a link, hard
// links), load in a child of 512 MiB of address space: one copy of the file, not twenty.
TEST(ModelLoading, ABigFileNamedTwentyWaysIsHeldOnce) {
  testing::TempFolder dir;
  std::string big(64 * MiB, '\0');
  const Bytes triangle = triangle_buffer();
  // The triangle sits in the first 80 bytes, which is all that the document's buffers declare; the
  // remaining bytes only make the file big.
  std::copy(triangle.begin(), triangle.end(), big.begin());
  dir.write("models/big.bin", big);
  big = {};
  dir.write("models/sub/keep", "");
  std::string buffers, views;
  for (int i = 0; i < 20; ++i) {
    std::string uri = "big.bin";
    // Each round puts one more detour in front: i = 2 gives "./sub/../big.bin". The folder `sub`
    // has to exist for these to resolve on disk, hence the file written into it.
    for (int k = 0; k < i; ++k) uri = (k % 2 ? "./" : "sub/../") + uri;
    // Numbers 12 to 18 are hard links and 19 is a symbolic link. They replace the spelling built
    // above.
    if (i >= 12 && i < 19) {
      uri = fmt::format("hard{}.bin", i);
      std::filesystem::create_hard_link(dir.path() / "models/big.bin", dir.path() / "models" / uri);
    }
    if (i == 19) std::filesystem::create_symlink("big.bin", dir.path() / "models/link.bin"), uri = "link.bin";
    buffers += fmt::format(R"({}{{"uri": "{}", "byteLength": 80}})", i ? "," : "", uri);
    views += fmt::format(R"(,{{"buffer": {}, "byteLength": 36}})", i);
  }
  std::string doc = gltf(R"([{"mesh": 0}])", one_mesh, "big.bin");
  doc.replace(doc.find(R"([{"uri": "big.bin", "byteLength": 80}])"), 38, "[" + buffers + "]");
  doc.replace(doc.find(R"("byteLength": 6}])"), 17, R"("byteLength": 6})" + views + "]");
  dir.write("models/m.gltf", doc);
  Resources res{dir.path(), nullptr};
  // Twenty copies of 64 MiB would be 1280 MiB, far over the child's 512.
  int code = exit_code_within(512 * MiB, [&] {
    auto got = load_model(res, "models/m.gltf");
    // The exit code only says that it failed, so the child prints the reason itself.
    if (!got) fmt::print(stderr, "{}\n", got.error().chain());
    return got && got->size() == 1 ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
}

// A refusal names the uri as the file wrote it, not the path it was joined into.
TEST(ModelLoading, BufferPathsAreNormalisedBeforeTheyAreChecked) {
  testing::TempFolder dir;
  dir.write("outside.bin", std::string(80, '\0'));
  dir.write("game/zub.project", "");
  dir.write("game/big.bin", std::string(reinterpret_cast<const char*>(triangle_buffer().data()), 80));
  dir.write("game/sub/keep", "");
  std::filesystem::create_symlink(dir.path() / "outside.bin", dir.path() / "game/out_link.bin");
  // The project is the folder `game`, so outside.bin lies one level above its root.
  Resources res{dir.path() / "game", nullptr};
  struct Row {
    std::string model, uri;
    std::string error;  // empty: loads
  };
  // Going up is fine as long as the joined path stays in the project: "../big.bin" works from
  // sub/m.gltf, and "../../outside.bin" does not. The last row has a harmless path whose link
  // leads out, so it is refused by another check with another message.
  const Row rows[] = {
      {"m.gltf", "sub/../big.bin", ""},
      {"sub/m.gltf", "../big.bin", ""},
      {"sub/m.gltf", "./.././big.bin", ""},
      {"m.gltf", "../outside.bin", "resource path `../outside.bin` must stay inside the project"},
      {"m.gltf", "sub/../../outside.bin", "resource path `sub/../../outside.bin` must stay inside the project"},
      {"sub/m.gltf", "../../outside.bin", "resource path `../../outside.bin` must stay inside the project"},
      {"sub/m.gltf", "./../.././outside.bin", "resource path `./../.././outside.bin` must stay inside the project"},
      {"m.gltf", "out_link.bin", "reading out_link.bin: the link points outside the project"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.model + " " + r.uri);
    // Rows that use the same model name overwrite it, so every load sees only its own uri.
    dir.write("game/" + r.model, gltf(R"([{"mesh": 0}])", one_mesh, r.uri));
    auto got = load_model(res, r.model);
    if (r.error.empty()) {
      EXPECT_TRUE(got) << got.error().chain();
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().chain(), r.error);
    }
  }
}

}  // namespace
}  // namespace zub::resource
