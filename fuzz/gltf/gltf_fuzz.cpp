// The glTF and GLB loader on arbitrary bytes: it fails, or every part it returns
// has indices, one normal and one texture coordinate per position, and no index
// past its positions. Referenced files do not exist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zub/resource/model_loading.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zub::resource::FileReader none = [](std::string_view p) -> zub::Result<zub::resource::Bytes> {
    return zub::fail("reading {}: not found", p);
  };
  for (const char* path : {"models/m.glb", "models/m.gltf"}) {
    auto parts = zub::resource::parse_model(path, {data, size}, none);
    if (!parts) {
      if (parts.error().message().empty()) std::abort();
      continue;
    }
    if (parts->empty()) std::abort();
    for (const auto& part : *parts) {
      if (!part.geometry) std::abort();
      const auto& p = *part.geometry;
      if (p.indices.empty() || p.normals.size() != p.positions.size() || p.uvs.size() != p.positions.size())
        std::abort();
      for (auto i : p.indices)
        if (i >= p.positions.size()) std::abort();
    }
  }
  return 0;
}
