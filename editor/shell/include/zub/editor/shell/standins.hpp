#pragma once
// What the shell panels need of later work, in its plainest form until that work
// lands: the Torvel records of the open project, the native Torvel host, the
// second player window and the Project menu.

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/shell/torvel_services.hpp"
#include "zub/torvel/manifest.hpp"
#include "zub/torvel/settings.hpp"

namespace zub::editor {

// A Torvel's manifest information, as far as the shell reads it.
struct TorvelInfo {
  std::string id;
  std::string name;                        // display name
  std::vector<std::string> config_fields;  // the `config` table's field names
  std::optional<std::string> dashboard;
  std::vector<std::string> permissions;
  std::vector<std::string> tags;
  bool native = false;
  bool editor_ui = false;
  std::vector<std::string> native_targets;  // targets with a native build
  torvel::Manifest manifest;                 // what the fields above were read from
};

// The Torvels active in the open project (UI thread only).
std::vector<TorvelInfo>& active_torvels();

// The active Torvel with that id declares "native" and "editor.ui" and has a build for this host.
bool torvel_has_native_editor(std::span<const TorvelInfo> torvels, std::string_view id);


void project_menu(EditorState& state, EditorUi& ui);

}  // namespace zub::editor
