// The project's OBJ reader with its MTL libraries on arbitrary bytes. The input is
// the OBJ text, then after the first NUL the text every referenced library reads as.
// It fails with a message, or every part has indices, one normal and one texture
// coordinate per position, no index past its positions and finite values.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_check.hpp"
#include "zub/resource/model_loading.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view all = zub::fuzz::as_text(data, size);
  std::string_view obj = all.substr(0, all.find('\0'));
  std::string_view mtl = obj.size() < all.size() ? all.substr(obj.size() + 1) : std::string_view{};
  zub::resource::FileReader read = [&](std::string_view path) -> zub::Result<zub::resource::Bytes> {
    if (!path.ends_with(".mtl")) return zub::fail("reading {}: not found", path);
    return zub::resource::Bytes(mtl.begin(), mtl.end());
  };
  auto parts = zub::resource::parse_model("models/m.obj", {data, obj.size()}, read);
  if (!parts) {
    zub::fuzz::check(!parts.error().message().empty(), "a failure without a message");
    return 0;
  }
  zub::fuzz::check(!parts->empty(), "success without parts");
  for (const auto& part : *parts) {
    zub::fuzz::check(part.geometry != nullptr, "a part without geometry");
    const auto& p = *part.geometry;
    zub::fuzz::check(!p.indices.empty() && p.indices.size() % 3 == 0, "a part without whole triangles");
    zub::fuzz::check(p.normals.size() == p.positions.size() && p.uvs.size() == p.positions.size(),
                     "normals or texture coordinates do not match the positions");
    for (auto i : p.indices) zub::fuzz::check(i < p.positions.size(), "an index past the positions");
    for (const auto& v : p.positions)
      for (float c : v) zub::fuzz::check(std::isfinite(c), "a position that is not finite");
    for (float c : part.color) zub::fuzz::check(std::isfinite(c), "a colour that is not finite");
  }
  return 0;
}
