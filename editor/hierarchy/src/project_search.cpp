/*
 * Turns the typed query into a short list of results and runs the one that is clicked. On each
 * frame the palette draws the filter bar, collects matches from the current state, and shows them
 * in a popup under the header slot. Every result carries a variant action that owns or names what
 * it needs, so drawing and running stay apart and a click comes back as an index into the same
 * list. The query and the kind filter live in EditorUi and persist between frames; emptying the
 * query is what makes the popup go away.
 */
#include "zub/editor/hierarchy/project_search.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "zub/editor/asset_kinds.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/search.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/emitters.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/scene/components.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::hierarchy {
namespace {

// The position in this array is stored in ShowView and later cast to View, so the order has to
// follow that enum's values. A name inserted in the middle would shift the view opened by the
// names after it.
constexpr std::string_view view_names[] = {"Objects", "Assets", "Inspector", "Diagram", "Game View", "Console", "Quib"};
// run_search_action compares these texts one by one. A name added here needs a branch there, or
// choosing it does nothing but empty the query.
constexpr std::string_view component_names[] = {"Model",    "Sprite",      "Camera",   "Light", "Particle Emitter",
                                                 "Fog Emitter", "Collider", "Diagram", "Script"};

// Inserts a default T only where the entity has none, so choosing a component that is already
// present keeps its edited values.
template <class T>
void add_default(World& world, Entity e) {
  if (!world.has<T>(e)) world.insert(e, T{});
}

}  // namespace

// A label's position is the search_kind value that kind_filter_accepts switches on, so both change
// together. The array is static, which keeps the returned span valid after the call.
std::span<const std::string_view> search_kind_labels() {
  static constexpr std::string_view labels[] = {"All", "Objects", "Assets", "Scenes", "Views", "Torvels", "Components"};
  return labels;
}

// A kind can pass under several filters: "Scene" is accepted by 0, 2 and 3. A value above 6
// accepts nothing.
bool kind_filter_accepts(std::uint8_t search_kind, std::string_view kind) {
  switch (search_kind) {
    case 0: return true;
    case 1: return kind == "Object";
    case 2: return kind == "Asset" || kind == "Scene" || kind == "Script";
    case 3: return kind == "Scene";
    case 4: return kind == "View";
    case 5: return kind == "Torvel";
    case 6: return kind == "Component";
  }
  return false;
}

// The result is a view of a literal, not of the path, so a ProjectSearchResult can hold it without
// owning it. The ending tests are case-sensitive.
std::string_view project_file_kind(std::string_view path) {
  if (path.ends_with(".zscene")) return "Scene";
  if (is_script_path(path)) return "Script";
  if (path.ends_with(".xui")) return "Interface";
  return "Asset";
}

// Results keep the order of collection and are not ranked: objects, project files, views, Torvels,
// components. With 30 matching objects and no kind filter, the later groups do not appear at all.
std::vector<ProjectSearchResult> collect_search_results(const EditorState& state, std::string_view query,
                                                        std::uint8_t search_kind,
                                                        std::span<const TorvelEntry> installed_torvels) {
  std::vector<ProjectSearchResult> out;
  if (query.empty()) return out;
  // Collection stops once 30 results passed the filter: later ones could never show.
  auto offer = [&](std::string_view title, std::string_view keywords, std::string_view kind, std::string_view subtitle,
                   auto make_action) {
    // The cheap tests come before the word match, and make_action runs last, so a rejected
    // candidate copies no path into an action.
    if (out.size() >= search_result_limit || !kind_filter_accepts(search_kind, kind)) return;
    if (!ui::search_words_match(query, title, keywords)) return;
    // Title and subtitle are copied because callers pass temporaries, such as a joined subtitle.
    // The kind stays a view and must therefore point to static text.
    out.push_back({std::string(title), std::string(subtitle), kind, ProjectSearchAction(make_action())});
  };

  const World& world = state.world();
  // Sorting by index, then generation, gives the list a fixed order that does not depend on how
  // the world walks its components, so rows don't jump between frames.
  std::vector<Entity> named;
  world.each<const scene::Name>([&](Entity e, const scene::Name&) { named.push_back(e); });
  std::sort(named.begin(), named.end(), [](Entity a, Entity b) {
    return a.index != b.index ? a.index < b.index : a.generation < b.generation;
  });
  for (Entity e : named)
    offer(entity_display_name(world, e), "object entity", "Object", "Select in the scene",
          [&] { return search_action::SelectObject{e}; });

  // The kind is also passed as the keywords, so the word "scene" can find a scene file whose path
  // lacks it.
  for (const std::string& path : state.project_files) {
    std::string_view kind = project_file_kind(path);
    offer(path, kind, kind, "Open project item", [&]() -> ProjectSearchAction {
      if (kind == "Scene") return search_action::OpenScene{path};
      if (kind == "Script") return search_action::OpenScript{path};
      if (kind == "Interface") return search_action::OpenInterface{path};
      return search_action::OpenAsset{path};
    });
  }
  for (std::size_t i = 0; i < std::size(view_names); ++i)
    offer(view_names[i], "View", "View", "Open editor view",
          [&] { return search_action::ShowView{static_cast<std::uint8_t>(i)}; });
  // Offered even without a project; choosing it then sets a status message. The installed Torvels
  // below are listed only while a project is open.
  offer("Torvel Manager", "Torvel", "Torvel", "Manage installed and available Torvels",
        [] { return search_action::OpenTorvelManager{}; });
  if (state.project)
    for (const TorvelEntry& t : installed_torvels)
      offer(t.name, "Torvel", "Torvel", "Open the " + t.name + " Torvel settings",
            [] { return search_action::OpenTorvelManager{}; });
  for (std::string_view name : component_names)
    offer(name, "Component", "Component", "Add to the selected object",
          [&] { return search_action::AddComponent{name}; });
  return out;
}

// A return inside the visitor leaves just the lambda, so the query is still emptied after an
// action that gave up early.
void run_search_action(EditorState& state, EditorUi& ui, const ProjectSearchAction& action) {
  World& world = state.world();
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, search_action::SelectObject>) {
          if (!world.is_alive(a.entity)) return;
          state.selected = a.entity;
          state.focus_selection();
        } else if constexpr (std::is_same_v<T, search_action::OpenScene>) {
          state.report_error(change_open_scene(state, ui, a.path, SceneChange::open));
        } else if constexpr (std::is_same_v<T, search_action::OpenScript> ||
                             std::is_same_v<T, search_action::OpenAsset>) {
          open_in_main_view(ui, state, a.path);
        } else if constexpr (std::is_same_v<T, search_action::OpenInterface>) {
          open_interface_document(state, ui, a.path);
        } else if constexpr (std::is_same_v<T, search_action::ShowView>) {
          toggle_view(ui, state, static_cast<View>(a.view));
        } else if constexpr (std::is_same_v<T, search_action::OpenTorvelManager>) {
          if (!state.project) state.set_status("Open or create a project first (Project menu)");
          else ui.torvel_manager_open = true;
        } else if constexpr (std::is_same_v<T, search_action::AddComponent>) {
          // The empty test must come first, since the second half dereferences the optional
          // selection.
          if (!state.selected || !world.is_alive(*state.selected)) {
            state.set_status("Select an object before adding a component.");
            return;
          }
          Entity e = *state.selected;
          std::string_view n = a.name;
          // "Diagram" is the exception in this chain: it goes through create_diagram_asset instead
          // of a default insert, and its own has test keeps an existing diagram in place.
          if (n == "Model") add_default<gamesys::Model>(world, e);
          else if (n == "Sprite") add_default<gamesys::Sprite>(world, e);
          else if (n == "Camera") add_default<gamesys::Camera>(world, e);
          else if (n == "Light") add_default<gamesys::Light>(world, e);
          else if (n == "Particle Emitter") add_default<gamesys::particles::ParticleEmitter>(world, e);
          else if (n == "Fog Emitter") add_default<gamesys::fog::FogEmitter>(world, e);
          else if (n == "Collider") add_default<gamesys::physics::Collider>(world, e);
          else if (n == "Script") add_default<gamesys::Script>(world, e);
          else if (n == "Diagram" && !world.has<gamesys::bridge::Diagram>(e)) state.create_diagram_asset(e);
        }
      },
      action);
  ui.search_query.clear();
}

void project_filter_bar(std::string& search_text, std::uint8_t& search_kind) {
  auto labels = search_kind_labels();
  ImGui::SetNextItemWidth(92);
  // The clamp keeps the index in bounds: a stored kind of 9 reads label 6, "Components". The copy
  // into a string supplies the terminating zero that ImGui needs.
  std::string face(labels[std::min<std::size_t>(search_kind, labels.size() - 1)]);
  if (ImGui::BeginCombo("##project_filter_kind", face.c_str())) {
    for (std::size_t i = 0; i < labels.size(); ++i) {
      std::string l(labels[i]);
      if (ImGui::Selectable(l.c_str(), search_kind == i)) search_kind = static_cast<std::uint8_t>(i);
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(270);
  // The clear button asks for the field's focus in the frame after its click.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID refocus_key = ImGui::GetID("##project_filter_refocus");
  if (storage->GetBool(refocus_key)) {
    // The request is cleared as it is used, or the field would grab the focus again on every
    // frame. SetKeyboardFocusHere applies to the next widget, so nothing may be drawn between it
    // and the text field.
    storage->SetBool(refocus_key, false);
    ImGui::SetKeyboardFocusHere();
  }
  ui::text_input_with_hint("##project_filter", "Search objects, assets, and more…", search_text);
  ui::mark_last_item("project_filter");
  ImGui::SameLine();
  ui::ButtonSpec clear;
  clear.text = {20};
  clear.enabled = !search_text.empty();
  clear.min_size = {28, 28};
  clear.frame_on_hover = true;
  if (ui::button("×##clear_search", clear)) {
    search_text.clear();  // keeps its storage
    storage->SetBool(refocus_key, true);
  }
  ui::tooltip_on_hover("Clear search");
}

void project_search_palette(EditorState& state, EditorUi& ui, std::span<const TorvelEntry> installed_torvels) {
  const std::string query = ui.search_query;  // what was typed this frame shows next frame
  const bool light = ui::light_theme();
  ui::FrameStyle frame;
  frame.fill = light ? IM_COL32(244, 243, 248, 255) : IM_COL32(24, 23, 28, 255);
  frame.outline = light ? IM_COL32(221, 217, 231, 255) : IM_COL32(55, 52, 63, 255);
  frame.radii = {8, 8, 8, 8};
  frame.margin = {12, 12, 4, 4};
  // Taken before the filter bar moves the cursor; the popup below uses this rectangle for its
  // position and width.
  ImVec2 slot_min = ImGui::GetCursorScreenPos();
  ImVec2 slot_size = ImGui::GetContentRegionAvail();
  ui::begin_frame_box(frame);
  project_filter_bar(ui.search_query, ui.search_kind);
  ui::end_frame_box();

  std::vector<ProjectSearchResult> results =
      collect_search_results(state, ui::search_query_lower(query), ui.search_kind, installed_torvels);
  // Leaving here comes before any style push, so the pops further down stay balanced.
  if (results.empty()) return;
  std::vector<ui::PaletteRow> rows;
  rows.reserve(results.size());
  // Rows are built in the order of the results, which lets the chosen row index address results
  // directly.
  for (const ProjectSearchResult& r : results) rows.push_back({std::string(r.kind), r.title, r.subtitle});

  ImGui::SetNextWindowPos({slot_min.x, slot_min.y + slot_size.y + 6});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, light ? IM_COL32(255, 255, 255, 255) : IM_COL32(32, 31, 37, 255));
  ImGui::PushStyleColor(ImGuiCol_Border, frame.outline);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {6, 6});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10);
  std::optional<std::size_t> chosen;
  // NoFocusOnAppearing leaves the keyboard in the search field while the popup opens. Since the
  // window then isn't raised by focus, it is brought to the front explicitly below.
  if (ImGui::Begin("project_filter_results", nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoFocusOnAppearing)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    chosen = ui::palette_result_list(rows, slot_size.x);
  }
  ImGui::End();
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  // Runs after the window is ended and the styles are popped, as the action may replace the open
  // scene. It refers to the local results, so emptying the query does not disturb it.
  if (chosen) run_search_action(state, ui, results[*chosen].action);
}

}  // namespace zub::editor::hierarchy
