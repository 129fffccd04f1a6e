#pragma once
// The header's project search palette: every frame the candidates (objects, project
// files, views, Torvels, component kinds) are collected from the live state, matched
// word by word, narrowed by the kind filter and cut to 30; a click runs the result's
// action and empties the query.
//
//   auto results = collect_search_results(state, ui::search_query_lower(ui.search_query), ui.search_kind, {});
//   run_search_action(state, ui, results[2].action);

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor::hierarchy {

namespace search_action {
struct SelectObject { Entity entity; };
struct OpenScene { std::string path; };
struct OpenScript { std::string path; };
struct OpenInterface { std::string path; };
struct OpenAsset { std::string path; };
struct ShowView { std::uint8_t view = 0; };
struct OpenTorvelManager {};
struct AddComponent { std::string_view name; };
}  // namespace search_action

using ProjectSearchAction =
    std::variant<search_action::SelectObject, search_action::OpenScene, search_action::OpenScript,
                 search_action::OpenInterface, search_action::OpenAsset, search_action::ShowView,
                 search_action::OpenTorvelManager, search_action::AddComponent>;

struct ProjectSearchResult {
  std::string title;
  std::string subtitle;
  std::string_view kind;  // "Object", "Asset", "Scene", "Script", "Interface", "View", "Torvel", "Component"
  ProjectSearchAction action;
};

// An installed Torvel as the palette lists it.
struct TorvelEntry {
  std::string id;
  std::string name;
};

inline constexpr std::size_t search_result_limit = 30;

// The kind filter labels in value order: "All", "Objects", ... "Components".
std::span<const std::string_view> search_kind_labels();
bool kind_filter_accepts(std::uint8_t search_kind, std::string_view kind);
// A project file's result kind by its ending (".zscene", ".x", ".xui", else "Asset").
std::string_view project_file_kind(std::string_view path);

// Matches (query trimmed and lower-cased; none when empty), filtered and cut to 30.
std::vector<ProjectSearchResult> collect_search_results(const EditorState& state, std::string_view query,
                                                        std::uint8_t search_kind,
                                                        std::span<const TorvelEntry> installed_torvels);
// Runs a chosen result, then empties the query whatever came of it.
void run_search_action(EditorState& state, EditorUi& ui, const ProjectSearchAction& action);

// The search row and the popup of results; `slot` is the header rectangle it fills.
void project_filter_bar(std::string& search_text, std::uint8_t& search_kind);
void project_search_palette(EditorState& state, EditorUi& ui, std::span<const TorvelEntry> installed_torvels = {});

}  // namespace zub::editor::hierarchy
