// The OBJ reader on arbitrary text: it fails or returns a plain triangle list of
// finite vertices with unit normals.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zub/render/model/obj.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto mesh = zub::render::parse_obj(text);
  if (!mesh) return 0;
  if (mesh->indices.empty() || mesh->indices.size() != mesh->vertices.size() || mesh->indices.size() % 3 != 0)
    std::abort();
  for (size_t i = 0; i < mesh->indices.size(); ++i)
    if (mesh->indices[i] != i) std::abort();
  for (const auto& v : mesh->vertices) {
    float n = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
    if (!(std::fabs(n - 1.0f) < 1e-3f)) std::abort();
    for (float p : v.position)
      if (!std::isfinite(p)) std::abort();
  }
  return 0;
}
