#pragma once
// What the shell makes of the installed-Torvel cache: the active Torvel records the
// panels read, and the palette's Torvel rows.

#include <span>
#include <vector>

#include "zub/editor/hierarchy/project_search.hpp"
#include "zub/editor/shell/standins.hpp"
#include "zub/editor/state.hpp"
#include "zub/torvel/manifest.hpp"

namespace zub::editor {

TorvelInfo torvel_info_of(const torvel::Manifest& manifest);
// One row per Torvel, named by its manifest's display name.
std::vector<hierarchy::TorvelEntry> palette_torvel_entries(std::span<const torvel::Manifest> manifests);
// Brings the cache up to date once per frame; when it changed, active_torvels() follows.
void refresh_installed_torvels(EditorState& state);

}  // namespace zub::editor
