#pragma once
// The two readers behind parse_model and the completion both share.

#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "zub/resource/model_loading.hpp"

namespace zub::resource::detail {

// The files a model refers to, each read once by what it is: a file spelled two ways,
// or reached through a link, is held once.
class ReferencedFiles {
 public:
  ReferencedFiles(const FileReader& read, const FileIdentity& identify) : read_(read), identify_(identify) {}
  // The bytes of the file that `reference`, as the model at `model_path` writes it,
  // names: those of an earlier call naming the same file while its caller still holds
  // them, else read now. A reference that climbs out of the project is refused by what
  // the model wrote, not by the joined path.
  Result<std::shared_ptr<const Bytes>> get(std::string_view model_path, std::string_view reference);
  // Whether an earlier call named the same file.
  bool named_before(std::string_view model_path, std::string_view reference) const;

 private:
  std::string identity(const std::string& path) const { return identify_ ? identify_(path) : path; }

  const FileReader& read_;
  const FileIdentity& identify_;
  std::map<std::string, std::weak_ptr<const Bytes>> held_;  // by identity; the caller decides how long
};

Result<std::vector<ModelPart>> parse_gltf(std::string_view path, std::span<const std::uint8_t> bytes,
                                          ReferencedFiles& files);
Result<std::vector<ModelPart>> parse_obj_file(std::string_view path, std::span<const std::uint8_t> bytes,
                                              ReferencedFiles& files);

// Drops triangles naming a missing position, then completes normals (smooth_normals)
// and texture coordinates ((0, 0)). False when no index is left.
bool complete_geometry(PartGeometry& geometry);

// Drops parts without indices; fails with "{path}: the model has no triangles" when
// nothing is left, and with too_many_model_vertices or too_many_model_indices when the parts
// together pass max_model_vertices or max_model_indices.
Result<std::vector<ModelPart>> complete_parts(std::vector<ModelPart> parts, std::string_view path);

}  // namespace zub::resource::detail
