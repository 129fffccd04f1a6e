#pragma once
// The model asset: a folder with a one-line JSON manifest ending in ".zmodel",
// raw triangle part files per frame and material slot, and PNG texture files.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/core/math.hpp"
#include "zub/render/shapes.hpp"
#include "zub/resource/resources.hpp"

namespace zub::render {

struct Material {
  Vec4 color;
  std::optional<std::string> texture;  // file name beside the manifest
  bool blended = false;
  bool unlit = false;
  float cutoff = 0.0f;  // alpha-test threshold; 0 = none
  float roughness = 0.0f;
  float metallic = 0.0f;
  Vec3 emission;
  bool double_sided = false;
  friend bool operator==(const Material&, const Material&) = default;
};

struct Clip {
  std::string name;
  double fps = 0.0;
  std::uint64_t first = 0;  // index in frames
  std::uint64_t count = 0;
  friend bool operator==(const Clip&, const Clip&) = default;
};

struct ModelAsset {
  std::vector<Material> materials;
  // frames[f][slot]: the part file of that slot in frame f, or nothing.
  std::vector<std::vector<std::optional<std::string>>> frames;
  std::vector<Clip> clips;
  std::array<Vec3, 2> bounds;  // min, max in model space
  std::vector<std::string> warnings;
  std::optional<std::uint64_t> rest;  // not checked against the frame count
  friend bool operator==(const ModelAsset&, const ModelAsset&) = default;
};

// Parses and validates manifest text (everything but the file read).
Result<ModelAsset> parse_model_manifest(std::string_view text);

// Reads, parses and validates the manifest at a resource path.
Result<ModelAsset> read_model_manifest(const resource::Resources& res, std::string_view path);

// A single normal file name by the Windows path rules: no folder, drive, root, "." or "..".
bool is_plain_file_name(std::string_view name);

// The extension of the path's file name is "zmodel" in any letter case. A name whose
// only dot is its first character, and "..", have no extension.
bool is_model_asset_path(std::string_view path);

}  // namespace zub::render
