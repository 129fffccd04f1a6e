#pragma once
// The previewers: plain functions from (Resources, path) to what the Preview view
// shows, each capping what it reads and what it produces. They run on the preview
// thread; build_asset_preview chooses one by the file's extension.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/preview/content.hpp"
#include "zub/resource/resources.hpp"

namespace zub::preview {

inline constexpr std::size_t image_read_limit = std::size_t{64} << 20;
inline constexpr std::size_t font_read_limit = std::size_t{32} << 20;
inline constexpr std::size_t sound_read_limit = std::size_t{64} << 20;
inline constexpr std::size_t text_read_limit = std::size_t{256} << 10;
inline constexpr std::size_t binary_kept_bytes = 256;
inline constexpr std::uint32_t preview_image_side = 2048;
inline constexpr std::uint32_t svg_preview_side_limit = preview_image_side;
inline constexpr std::uint64_t model_triangle_budget = 24000;
inline constexpr std::size_t sound_peak_count = 256;
inline constexpr std::uint32_t font_sample_width = 960;
inline constexpr std::uint32_t font_sample_height = 288;

// True once nobody waits for the preview any more; long work (a conversion) stops.
using Abandoned = std::function<bool()>;

// The lower-case extension of the file name, "" when there is none: "a/b.PNG" gives
// "png", ".png" and ".." give "", a non-UTF-8 extension gives "".
std::string path_extension(std::string_view path);

struct PreviewBytes {
  std::vector<std::uint8_t> bytes;  // at most the limit
  bool longer = false;              // the file holds more than the limit
};
// The first `limit` bytes of a regular file under the project folder (never a pack).
Result<PreviewBytes> read_preview_bytes(const resource::Resources& resources, std::string_view path, std::size_t limit);

// The extension "svg" rasterises the bytes as SVG with no base file (nothing outside
// is loaded); any other decodes them as a raster image recognised from the content.
// 8-bit RGBA, not premultiplied. `name` only labels raster errors.
Result<resource::ResourceImage> preview_svg(std::span<const std::uint8_t> bytes, std::string_view extension,
                                            std::string_view name = "image");
Result<resource::ResourceImage> preview_image(const resource::Resources& resources, std::string_view path);
// Shrinks an image whose longer side passes `side` to fit (bilinear), else keeps it.
resource::ResourceImage fit_preview_image(resource::ResourceImage image, std::uint32_t side = preview_image_side);

// Triangles centred on the origin in a unit cube, about 24,000 at most, and the
// source's whole triangle count.
struct ModelPreview {
  std::vector<PreviewTriangle> triangles;
  std::uint64_t total = 0;
};
Result<ModelPreview> preview_model(const resource::Resources& resources, std::string_view path);

// A mesh as the model previewer takes it.
struct PreviewMesh {
  std::vector<std::array<float, 3>> positions;
  std::vector<std::uint32_t> indices;
  std::array<float, 4> color{1, 1, 1, 1};
};
Result<ModelPreview> sample_model_meshes(const std::vector<PreviewMesh>& meshes);

Result<resource::ResourceImage> preview_font(std::span<const std::uint8_t> bytes);

Result<PreviewContent> build_asset_preview(const resource::Resources& resources, std::string_view path,
                                           const Abandoned& abandoned = {});

using PreviewBuilder =
    std::function<Result<PreviewContent>(const resource::Resources&, std::string_view, const Abandoned&)>;

// A new AssetPreview, Loading while its thread builds the content; Error at once when
// the thread cannot start.
AssetPreview spawn_asset_preview_worker(resource::Resources resources, std::string path,
                                        PreviewBuilder build = build_asset_preview);

// The last line of child output that is not blank after trimming ("\r\n" or "\n"
// ends a line; invalid UTF-8 replaced), leaving out lines that are exactly `except`.
std::optional<std::string> last_nonblank_line(std::string_view bytes, std::string_view except = {});
inline std::optional<std::string> last_nonblank_line(std::span<const std::uint8_t> bytes) {
  return last_nonblank_line(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace zub::preview
