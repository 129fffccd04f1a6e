#pragma once
// What the Preview view shows of one opened asset: the AssetPreview record, its
// content kinds and the triangles of a model preview.
//
//   AssetPreview p = spawn_asset_preview_worker(resources, "sprites/hero.png");
//   // each frame, on the UI thread: poll_asset_preview(p), then draw p.content

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zub/core/channel.hpp"
#include "zub/core/document_text.hpp"
#include "zub/core/error.hpp"
#include "zub/resource/resources.hpp"

namespace zub::preview {

// A texture the window's painter holds; it is freed when the last copy goes.
struct PreviewTexture {
  std::uint64_t id = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::shared_ptr<void> keep_alive;
};

struct PreviewTriangle {
  std::array<float, 4> color{1, 1, 1, 1};  // alpha is not drawn
  std::array<float, 3> a{}, b{}, c{};
};

enum class TextKind : std::uint8_t { Plain, Markdown, Script };

class VideoPreview;  // video.hpp
struct PreviewContent;
using PreviewMessage = Result<PreviewContent>;

struct LoadingContent {
  core::Receiver<PreviewMessage> channel;
};
struct ImageContent {
  std::optional<PreviewTexture> texture;        // none until the first upload
  std::optional<resource::ResourceImage> pending;  // waiting to be uploaded
};
struct ModelContent {
  std::vector<PreviewTriangle> triangles;
  std::uint64_t total_triangles = 0;  // of the source; `triangles` may be a sample
};
struct SoundContent {
  std::vector<float> peaks;  // at most 256
  float duration = 0;        // seconds
};
struct VideoContent {
  // None while stopped. Shared only so this header needs no decoder types; it has one owner.
  std::shared_ptr<VideoPreview> running;
  std::optional<PreviewTexture> texture;
  std::string message;
  std::filesystem::path path;  // canonical, absolute
};
struct TextContent {
  DocumentText text;
  bool truncated = false;
  TextKind kind = TextKind::Plain;
};
struct BinaryContent {
  std::vector<std::uint8_t> bytes;  // at most the first 256
  bool truncated = false;
};
struct ErrorContent {
  std::string message;
};

struct PreviewContent : std::variant<LoadingContent, ImageContent, ModelContent, SoundContent, VideoContent,
                                     TextContent, BinaryContent, ErrorContent> {
  using variant::variant;
};

struct AssetPreview {
  PreviewContent content;
  std::string path;  // as the opener passed it
  float yaw = -0.6f;
  float pitch = 0.3f;
  float zoom = 1.0f;
  bool editing = false;  // the editor's open script tab of `path` is shown and typed into
};

inline constexpr std::string_view preview_lost_message = "The preview could not be loaded.";

// One receive without waiting: a result replaces Loading, an error becomes Error
// with its whole chain, a sender gone without a message becomes "The preview could
// not be loaded.". True while the content is still loading.
bool poll_asset_preview(AssetPreview& preview);

}  // namespace zub::preview
