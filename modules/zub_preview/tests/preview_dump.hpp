/*
 * Puts a built preview, or the failure to build one, into words by visiting the content it holds.
 * The branch is picked at compile time from the content type, and a type not named in the chain
 * falls to the last branch, which needs a message member. Tests compare the result word for word,
 * so a change of wording here changes what they expect.
 */
#pragma once
// preview-dump: one line that says what a built preview holds, so a table of files
// and expected lines tests the previewers end to end through build_asset_preview.

#include <fmt/format.h>

#include <string>

#include "zub/preview/previewers.hpp"
#include "zub/preview/view_math.hpp"

namespace zub::preview::testing {

// A failed build and error content both begin with "Error: ", so the text does not tell them
// apart. An image without pending pixels is just "Image", with no size.
inline std::string preview_dump(const Result<PreviewContent>& built) {
  if (!built) return "Error: " + built.error().chain();
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, LoadingContent>) return "Loading";
        else if constexpr (std::is_same_v<T, ImageContent>)
          return c.pending ? fmt::format("Image {}x{}", c.pending->width, c.pending->height) : "Image";
        else if constexpr (std::is_same_v<T, ModelContent>)
          return fmt::format("Model {} of {}", c.triangles.size(), c.total_triangles);
        else if constexpr (std::is_same_v<T, SoundContent>)
          return fmt::format("Sound {} peaks {:.2f} s", c.peaks.size(), c.duration);
        else if constexpr (std::is_same_v<T, VideoContent>) return "Video " + c.path.filename().string();
        else if constexpr (std::is_same_v<T, TextContent>)
          return fmt::format("Text {} bytes{}{}", c.text.size(), c.truncated ? " truncated" : "",
                             c.kind == TextKind::Script ? " script" : c.kind == TextKind::Markdown ? " markdown" : "");
        else if constexpr (std::is_same_v<T, BinaryContent>)
          return fmt::format("{}, {} rows", binary_caption(c), hex_rows(c.bytes).size());
        else return "Error: " + c.message;
      },
      static_cast<const PreviewContent::variant&>(*built));
}

}  // namespace zub::preview::testing
