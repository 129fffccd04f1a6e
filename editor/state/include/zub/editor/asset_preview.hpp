#pragma once
// The main view's preview tab: the record of one previewed asset, built on its own
// "zub-asset-preview" thread and collected by the UI thread without waiting.

#include <optional>
#include <string>
#include <string_view>

#include "zub/editor/channel.hpp"
#include "zub/editor/workers.hpp"
#include "zub/resource/resources.hpp"

namespace zub::editor {

// What a preview shows of one asset. A failure is one kind of record.
struct AssetPreview {
  std::string path;
  std::optional<resource::ResourceImage> image;  // pictures
  std::optional<std::string> text;               // text files
  std::optional<std::string> error;              // why nothing can be shown
};

// Builds the preview of one asset; runs on a preview thread, never fails.
AssetPreview build_asset_preview(const resource::Resources& resources, std::string_view path);

struct PreviewTab {
  std::string path;
  bool editing = false;
  // Set while the record is still being built.
  std::optional<Receiver<AssetPreview>> loading;
  std::optional<AssetPreview> preview;
  // The thread could not start, or it ended without a record.
  std::optional<std::string> failure;
};

inline constexpr std::string_view preview_lost_message = "The preview could not be loaded.";

// A tab whose record is built on a new preview thread from a copy of the resources;
// a thread that cannot start leaves the tab failed with the error's text.
PreviewTab spawn_asset_preview_tab(resource::Resources resources, std::string path,
                                   BuildPreviewFn<AssetPreview> build = build_asset_preview);

// One receive without waiting; true while the tab is still loading.
bool poll_preview_tab(PreviewTab& tab);

}  // namespace zub::editor
