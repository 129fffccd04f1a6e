#pragma once
// Model files of a project (glTF 2.0 as JSON or GLB, Wavefront OBJ with MTL
// libraries) turned into flat drawable parts for previews. Every file, the model's
// own and those it refers to, is read through Resources; images are only located.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/resource/resources.hpp"

namespace zub::resource {

struct PartTexture {
  enum class Kind : std::uint8_t { None, File, Embedded };
  Kind kind = Kind::None;
  std::string path;                    // File: resource path of the image
  std::shared_ptr<const Bytes> bytes;  // Embedded: the image file's bytes, not decoded; shared between parts
  std::string format;                  // Embedded: "png" or "jpg"
  friend bool operator==(const PartTexture& a, const PartTexture& b) {
    auto same_bytes = a.bytes == b.bytes || (a.bytes && b.bytes && *a.bytes == *b.bytes);
    return a.kind == b.kind && a.path == b.path && same_bytes && a.format == b.format;
  }
};

// The vertices of one part in its mesh's own space: one normal and one texture
// coordinate per position, and a triangle list.
struct PartGeometry {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;
  std::vector<std::array<float, 2>> uvs;  // origin at the image's top-left corner
  std::vector<std::uint32_t> indices;     // triangle list
  // The file gave no normal for some vertex, so every normal is a smooth one made
  // here: a drawing that shades such models flat needs to know.
  bool normals_made = false;
};

using Matrix4 = std::array<float, 16>;  // column-major
inline constexpr Matrix4 identity_matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// One drawable part. The glTF nodes that name one mesh share its decoded geometry;
// each part keeps its own node's matrix (placed_geometry applies it).
struct ModelPart {
  std::string name;
  std::shared_ptr<const PartGeometry> geometry;  // never null in a loaded model
  Matrix4 transform = identity_matrix;           // mesh space to the model's space
  PartTexture texture;
  std::array<float, 4> color{1, 1, 1, 1};
};

// A model whose parts together would place more vertices is refused: a small file
// naming one big mesh from many nodes could otherwise fill memory when drawn.
inline constexpr std::uint64_t max_model_vertices = std::uint64_t{1} << 24;
// The same for the triangle lists the parts place, counted as indices.
inline constexpr std::uint64_t max_model_indices = std::uint64_t{3} << 24;
// The image files a model carries inside it (buffer views and data URIs), counted once
// each however many images or materials name them.
inline constexpr std::uint64_t max_model_image_bytes = std::uint64_t{1} << 28;

// "{path}: the model places {} vertices, more than the limit of {}", and the same for
// indices: the words of every reader and drawing of a model that meets a limit.
Error too_many_model_vertices(std::string_view path, std::uint64_t vertices);
Error too_many_model_indices(std::string_view path, std::uint64_t indices);

// `load()` (a Result), where a model within the limits that still asks for more memory
// than there is fails as this model: "{path}: not enough memory to load the model",
// never the end of the program or thread that loads it.
template <class Load>
auto within_model_memory(std::string_view path, Load&& load) -> decltype(load()) {
  try {
    return load();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return fail("{}: not enough memory to load the model", path);
}

// The part's own copy of its geometry in the model's space: positions moved by the
// transform, normals turned by its normal matrix, and each triangle's winding
// reversed where the transform mirrors.
PartGeometry placed_geometry(const ModelPart& part);

// A resource path to the file's bytes.
using FileReader = std::function<Result<Bytes>(std::string_view)>;
// A resource path to what it names (see resource_identity): a model reads each file
// once, however it spells it and through whichever link.
using FileIdentity = std::function<std::string(std::string_view)>;

Result<std::vector<ModelPart>> load_model(const Resources& resources, std::string_view path);

// The parse step on bytes already read; other files only through `read`. Without
// `identify`, a file is known by its path as model_relative_path writes it.
Result<std::vector<ModelPart>> parse_model(std::string_view path, std::span<const std::uint8_t> bytes,
                                           const FileReader& read, const FileIdentity& identify = {});

// One normal per position: the area-weighted sum of the faces around it, (0, 1, 0)
// where there is none. Triangles naming a missing position are left out.
std::vector<std::array<float, 3>> smooth_normals(const std::vector<std::array<float, 3>>& positions,
                                                 const std::vector<std::uint32_t>& indices);

// "models/car.gltf" and "tex/a.png" give "models/tex/a.png"; without '/', the reference alone.
// One file has one spelling: '\\' separates like '/', "." and "x/.." are dropped, and
// only a ".." that climbs above the project stays (for the reader to refuse).
std::string model_relative_path(std::string_view model_path, std::string_view reference);
// The same for a file the model reads, refused by the reference as the model wrote it
// ("resource path `../../x.bin` must stay inside the project") when it climbs out.
Result<std::string> referenced_resource_path(std::string_view model_path, std::string_view reference);

// "%41" becomes "A"; other text, a stray '%' included, stays; invalid UTF-8 becomes U+FFFD.
std::string percent_decode(std::string_view text);

// Both Base64 alphabets; line breaks, blanks and '=' skipped; "invalid base64 in data URI".
Result<Bytes> decode_base64(std::string_view text);

// --- OBJ ---

struct ObjMaterial {
  std::string name;
  std::optional<std::array<float, 3>> diffuse;  // Kd
  std::optional<float> dissolve;                // d
  std::string diffuse_map;                      // map_Kd, as written
};

struct ObjModel {
  std::string name;
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<float> normals;    // x, y, z per vertex, when every vertex has one
  std::vector<float> texcoords;  // u, v per vertex, when every vertex has one
  std::vector<std::uint32_t> indices;
  int material = -1;
};

ModelPart obj_model_to_part(const ObjModel& model, const std::vector<ObjMaterial>& materials, std::size_t position,
                            std::string_view model_path);

}  // namespace zub::resource
