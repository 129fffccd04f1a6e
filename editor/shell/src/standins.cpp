/*
 * Keeps one process-wide list of Torvels and answers whether one of them has a native editor for
 * this host, looking it up by id with the first match winning.
 */
#include "zub/editor/shell/standins.hpp"

#include <imgui.h>

#include <algorithm>

#include "zub/editor/menus/menus.hpp"
#include "zub/editor/shell/shell_helpers.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/hook/manifest.hpp"
#include "zub/platform/platform.hpp"

namespace zub::editor {

namespace {

const TorvelInfo* find_torvel(std::span<const TorvelInfo> torvels, std::string_view id) {
  for (const TorvelInfo& t : torvels)
    if (t.id == id) return &t;
  return nullptr;
}

bool holds(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

std::vector<TorvelInfo>& active_torvels() {
  static std::vector<TorvelInfo> torvels;
  return torvels;
}

// An unknown id gives null from find_torvel and so false; t is tested first because the later
// tests read through it.
bool torvel_has_native_editor(std::span<const TorvelInfo> torvels, std::string_view id) {
  const TorvelInfo* t = find_torvel(torvels, id);
  return t && t->native && t->editor_ui && holds(t->native_targets, torvel::host_target);
}

}  // namespace zub::editor
