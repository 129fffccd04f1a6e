#pragma once
// Model files of a project (glTF 2.0 as JSON or GLB, Wavefront OBJ with MTL
// libraries) turned into flat drawable parts for previews. Every file, the model's
// own and those it refers to, is read through Resources; images are only located.

#include <array>
#include <cstdint>
#include <functional>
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
  std::string path;    // File: resource path of the image
  Bytes bytes;         // Embedded: the image file's bytes, not decoded
  std::string format;  // Embedded: "png" or "jpg"
  friend bool operator==(const PartTexture&, const PartTexture&) = default;
};

struct ModelPart {
  std::string name;
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 3>> normals;
  std::vector<std::array<float, 2>> uvs;  // origin at the image's top-left corner
  std::vector<std::uint32_t> indices;     // triangle list
  PartTexture texture;
  std::array<float, 4> color{1, 1, 1, 1};
};

// A resource path to the file's bytes.
using FileReader = std::function<Result<Bytes>(std::string_view)>;

Result<std::vector<ModelPart>> load_model(const Resources& resources, std::string_view path);

// The parse step on bytes already read; other files only through `read`.
Result<std::vector<ModelPart>> parse_model(std::string_view path, std::span<const std::uint8_t> bytes,
                                           const FileReader& read);

// One normal per position: the area-weighted sum of the faces around it, (0, 1, 0)
// where there is none. Triangles naming a missing position are left out.
std::vector<std::array<float, 3>> smooth_normals(const std::vector<std::array<float, 3>>& positions,
                                                 const std::vector<std::uint32_t>& indices);

// "models/car.gltf" and "tex/a.png" give "models/tex/a.png"; without '/', the reference alone.
std::string model_relative_path(std::string_view model_path, std::string_view reference);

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
