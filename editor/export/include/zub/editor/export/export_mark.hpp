#pragma once
// The export mark: one rule of ownership for every folder Zub writes, at its home in
// zub_resource, so the stores below the editor keep it too.

#include "zub/resource/export_mark.hpp"

namespace zub::editor {

using resource::check_earlier_export;
using resource::export_mark_file;
using resource::write_export_mark;
using resource::write_partial_export_mark;

}  // namespace zub::editor
