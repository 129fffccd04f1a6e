// The glTF and GLB loader on arbitrary bytes: it fails, or every part it returns
// has indices, one normal and one texture coordinate per position, and no index
// past its positions. Referenced files exist when they end in ".bin", and each is read
// at most once, however it is spelled: here names differing only in letter case are one file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "zub/resource/model_loading.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Files ending in ".bin" exist (a triangle's floats, then zeros); each is read once
  // however many buffers name it.
  auto identity = [](std::string_view p) {
    std::string lower(p);
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
  };
  std::map<std::string, int> reads;
  zub::resource::FileReader files = [&](std::string_view p) -> zub::Result<zub::resource::Bytes> {
    if (++reads[identity(p)] > 1) std::abort();
    if (!p.ends_with(".bin")) return zub::fail("reading {}: not found", p);
    zub::resource::Bytes bytes(256, 0);
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::memcpy(bytes.data(), corners, sizeof corners);
    return bytes;
  };
  for (const char* path : {"models/m.glb", "models/m.gltf"}) {
    reads.clear();
    auto parts = zub::resource::parse_model(path, {data, size}, files, identity);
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
