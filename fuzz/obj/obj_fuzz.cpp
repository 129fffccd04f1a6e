// A plain model file as the renderer draws it: the project's reader on arbitrary bytes
// (a GLB when they start with its magic, glTF JSON when with '{', else OBJ), then the
// drawing's one triangle list. It fails with a message, or every index names a vertex
// and every vertex is finite with a unit normal.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_check.hpp"
#include "zub/render/model/obj.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = zub::fuzz::as_text(data, size);
  const char* path = text.starts_with("glTF") ? "models/m.glb" : text.starts_with('{') ? "models/m.gltf" : "models/m.obj";
  zub::resource::FileReader none = [](std::string_view p) -> zub::Result<zub::resource::Bytes> {
    return zub::fail("reading {}: not found", p);
  };
  auto parts = zub::resource::parse_model(path, {data, size}, none);
  if (!parts) return 0;
  auto mesh = zub::render::mesh_of_parts(*parts, path);
  if (!mesh) {
    zub::fuzz::check(!mesh.error().message().empty(), "a failure without a message");
    return 0;
  }
  zub::fuzz::check(!mesh->indices.empty() && mesh->indices.size() % 3 == 0, "a mesh without whole triangles");
  for (auto i : mesh->indices) zub::fuzz::check(i < mesh->vertices.size(), "an index past the vertices");
  for (const auto& v : mesh->vertices) {
    float n = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
    zub::fuzz::check(std::fabs(n - 1.0f) < 1e-3f, "a normal that is not of unit length");
    for (float p : v.position) zub::fuzz::check(std::isfinite(p), "a position that is not finite");
    for (float t : v.uv) zub::fuzz::check(std::isfinite(t), "a texture coordinate that is not finite");
  }
  return 0;
}
