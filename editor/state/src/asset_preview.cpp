// Preview tabs and the records they show.

#include "zub/editor/asset_preview.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>

#include "zub/editor/image_preview.hpp"

namespace zub::editor {
namespace {

// The same 18 extensions as the Sprites kind in asset_kinds.cpp; one added only there would be
// listed as a sprite but not previewed as a picture.
constexpr std::array<std::string_view, 18> picture_extensions = {
    "png", "jpg", "jpeg", "webp", "gif", "bmp", "ico", "tif", "tiff",
    "tga", "dds", "hdr", "pnm", "pbm", "pgm", "ppm", "qoi", "svg"};

// U8_NEXT moves i past one code point and gives a negative value for an ill-formed sequence. No
// bytes at all count as valid, so an empty file previews as empty text.
bool valid_utf8(std::span<const std::uint8_t> bytes) {
  auto len = static_cast<std::int32_t>(bytes.size());
  for (std::int32_t i = 0; i < len;) {
    UChar32 c;
    U8_NEXT(bytes.data(), i, len, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

// At most one of image, text and error is filled. Bytes that are neither a picture by extension
// nor valid UTF-8 leave all three empty.
AssetPreview build_asset_preview(const resource::Resources& resources, std::string_view path) {
  AssetPreview out{std::string(path), std::nullopt, std::nullopt, std::nullopt};
  auto bytes = resource::read_resource_bytes(resources, path);
  if (!bytes) {
    out.error = bytes.error().chain();
    return out;
  }
  std::span<const std::uint8_t> data(bytes->data(), bytes->size());
  std::string ext = lower_extension(path);
  if (std::find(picture_extensions.begin(), picture_extensions.end(), ext) != picture_extensions.end()) {
    auto image = preview_svg(data, ext, path);
    if (image) out.image = std::move(*image);
    else out.error = image.error().chain();
  } else if (valid_utf8(data)) {
    out.text = std::string(reinterpret_cast<const char*>(data.data()), data.size());
  }
  return out;
}

PreviewTab spawn_asset_preview_tab(resource::Resources resources, std::string path, BuildPreviewFn<AssetPreview> build) {
  // The tab copies the path before the next call moves it into the worker.
  PreviewTab tab{path, false, std::nullopt, std::nullopt, std::nullopt};
  auto rx = spawn_asset_preview_worker<AssetPreview>(std::move(resources), std::move(path), std::move(build));
  if (rx) tab.loading = std::move(*rx);
  else tab.failure = rx.error().chain();
  return tab;
}

// True means still waiting, so poll again. Once a record arrives or the channel closes, the
// receiver is dropped and later calls return false at once.
bool poll_preview_tab(PreviewTab& tab) {
  if (!tab.loading) return false;
  std::optional<AssetPreview> record;
  switch (tab.loading->try_recv(record)) {
    case RecvStatus::empty: return true;
    case RecvStatus::value: tab.preview = std::move(record); break;
    case RecvStatus::closed: tab.failure = std::string(preview_lost_message); break;
  }
  tab.loading.reset();
  return false;
}

}  // namespace zub::editor
