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
// Brings the cache up to date; when it changed, active_torvels() follows.
void refresh_installed_torvels(EditorState& state);
// The frame's refresh: the list is read on a worker thread when the lock changed, the
// old list staying until the new one arrives (a later frame, which it asks for), and
// when a project was just opened, which lists no Torvels meanwhile.
void refresh_installed_torvels_in_background(EditorState& state);

}  // namespace zub::editor
