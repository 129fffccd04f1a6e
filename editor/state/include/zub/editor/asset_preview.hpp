#pragma once
// The Preview view's record of the opened asset; built and kept in zub_preview.

#include "zub/preview/content.hpp"
#include "zub/preview/previewers.hpp"

namespace zub::editor {

using preview::AssetPreview;
using preview::PreviewContent;
using preview::preview_lost_message;
// The record the main view's Preview tab holds.
using PreviewTab = preview::AssetPreview;

}  // namespace zub::editor
