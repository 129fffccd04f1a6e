// A .zmodel with its part files on arbitrary bytes: the manifest text, then after the
// first NUL the bytes every part file it names holds. The loader fails with a
// message, or gives finite vertices with one index each and frame parts that lie
// inside them.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz_check.hpp"
#include "zub/render/model/loaded_model.hpp"
#include "zub/render/model/model_asset.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zub;
  std::string_view all = fuzz::as_text(data, size);
  std::string_view manifest = all.substr(0, all.find('\0'));
  std::string_view part = manifest.size() < all.size() ? all.substr(manifest.size() + 1) : std::string_view{};

  resource::GamePack pack;
  pack.files["models/m.zmodel"] = resource::Bytes(manifest.begin(), manifest.end());
  if (auto asset = render::parse_model_manifest(manifest)) {
    for (const auto& frame : asset->frames)
      for (const auto& name : frame)
        if (name) pack.files[render::part_path("models/m.zmodel", *name)] = resource::Bytes(part.begin(), part.end());
  }
  auto res = resource::resources_from_pack(std::move(pack));
  auto model = render::load_model_file(res, "models/m.zmodel");
  if (!model) {
    fuzz::check(!model.error().message().empty(), "a failure without a message");
    return 0;
  }
  fuzz::check(model->asset.has_value(), "a manifest read without its record");
  fuzz::check(!model->vertices.empty() && model->indices.size() == model->vertices.size(),
              "vertices without one index each");
  for (const auto& v : model->vertices)
    for (float c : v.position) fuzz::check(std::isfinite(c), "a vertex that is not finite");
  for (const auto& frame : model->frames)
    for (const auto& p : frame)
      fuzz::check(std::uint64_t{p.first} + p.count <= model->vertices.size(), "a frame part past the vertices");
  return 0;
}
