// The .zmodel manifest reader on arbitrary text: it fails or returns a record
// that keeps the reader's invariants.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "zub/render/model/model_asset.hpp"

// Hands the raw bytes to parse_model_manifest and ends the process with abort, which the fuzzer
// records as a crash, when an accepted asset breaks a rule. A refused text counts as a pass.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto asset = zub::render::parse_model_manifest(text);
  if (!asset) return 0;
  bool any_part = false;
  for (const auto& frame : asset->frames) {
    if (frame.size() != asset->materials.size()) std::abort();
    for (const auto& part : frame)
      if (part) {
        any_part = true;
        if (!zub::render::is_plain_file_name(*part)) std::abort();
      }
  }
  if (!any_part || asset->materials.empty()) std::abort();
  // The negated <= also aborts on a NaN upper bound; a plain > test would be false for it and let
  // it through.
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(asset->bounds[0][k]) || !(asset->bounds[0][k] <= asset->bounds[1][k])) std::abort();
  for (const auto& clip : asset->clips)
    if (clip.count == 0 || !(clip.fps > 0) || clip.first + clip.count > asset->frames.size()) std::abort();
  return 0;
}
