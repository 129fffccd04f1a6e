#pragma once
// The previews' image decoder lives in zub_preview.

#include "zub/preview/previewers.hpp"

namespace zub::editor {

using preview::preview_svg;
using preview::svg_preview_side_limit;

}  // namespace zub::editor
