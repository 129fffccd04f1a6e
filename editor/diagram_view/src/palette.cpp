/*
 * Lists the node kinds that can be added to a diagram and runs the search popup that picks one.
 * The popup lives in view.palette_request: each frame it takes the request out, draws itself, and
 * puts it back only if it is to stay open. The entries are gathered once per frame, filtered by
 * the search text and by the wire being dragged, and grouped under headings. A choice goes to
 * add_palette_node together with the request, which carries the position and the pending pin.
 */
#include "zub/editor/diagram_view/palette.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "zub/diagram/palette.hpp"
#include "zub/editor/diagram_view/document.hpp"
#include "zub/editor/diagram_view/geometry.hpp"
#include "zub/editor/text_rules.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/script/editor.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::diagram_view {

using diagram::KindId;

// The tests rely on the numeric order of KindId: each names the last kind of its group, and the
// first bound not exceeded wins. A kind added to the enum falls into a group by its place there,
// and one after SetScriptField lands in the last.
std::string_view node_category(const diagram::NodeKind& kind) {
  auto id = static_cast<int>(diagram::kind_id(kind));
  if (id <= int(KindId::OnCustomEvent)) return "EVENTS";
  if (id <= int(KindId::SetVisible)) return "OBJECTS";
  if (id <= int(KindId::GetVelocity)) return "APPEARANCE & PHYSICS";
  if (id <= int(KindId::Constant)) return "DATASETS";
  if (id <= int(KindId::SetVariable)) return "VARIABLES";
  if (id <= int(KindId::BreakVector3)) return "DECISIONS & MATH";
  if (id <= int(KindId::SetScriptField)) return "SCRIPT FIELDS";
  return "INTEGRATION";
}

// Looks on the side opposite the dragged pin. The result points into `pins`, which must outlive
// it.
const diagram::PinDef* first_compatible_pin(const diagram::NodePins& pins, const WireDrag& drag) {
  const auto& side = drag.side == PinSide::Output ? pins.inputs : pins.outputs;
  for (const diagram::PinDef& pin : side)
    if (pin_kinds_compatible(pin.kind, drag.kind)) return &pin;
  return nullptr;
}

// lower_query must already be in lower case. The pending wire filters even when the query is
// empty. A category match lists the whole group, so "math" finds every kind under "DECISIONS &
// MATH" that fits the wire.
bool palette_entry_matches(std::string_view lower_query, const std::optional<WireDrag>& pending,
                           const diagram::GameData& data, const diagram::Graph& graph, const diagram::NodeKind& kind) {
  if (pending && !first_compatible_pin(diagram::node_pins(kind, data, graph), *pending)) return false;
  if (lower_query.empty()) return true;
  if (lower_text(diagram::node_title(kind, data)).find(lower_query) != std::string::npos) return true;
  return lower_text(node_category(kind)).find(lower_query) != std::string::npos;
}

std::vector<diagram::NodeKind> palette_entries(EditorState& state, const diagram::Graph& graph,
                                               const diagram::GameData& data, std::optional<Entity> shown) {
  std::vector<diagram::NodeKind> out = diagram::node_palette(data, graph);
  if (!shown || !state.project || !state.world().is_alive(*shown)) return out;
  std::string script_path;
  {
    // The path is copied out in its own scope, so the component handle is gone before the runtime
    // is fetched for writing.
    auto script = state.world().get<gamesys::Script>(*shown);
    if (!script) return out;
    script_path = script->path;
  }
  auto runtime = state.world().get_resource_mut<script::ScriptRuntime>();
  if (!runtime) return out;
  script::ScriptInfo info = script::script_info_cached(*runtime, state.project->resources, script_path);
  for (diagram::NodeKind& k : diagram::palette_script_field_entries(info.fields)) out.push_back(std::move(k));
  return out;
}

std::vector<PaletteLine> palette_lines(const std::vector<diagram::NodeKind>& entries, std::string_view query,
                                       const std::optional<WireDrag>& pending, const diagram::GameData& data,
                                       const diagram::Graph& graph, std::optional<std::size_t>* first) {
  std::string lower = lower_text(query);
  std::vector<PaletteLine> out;
  std::optional<std::string_view> category;
  if (first) first->reset();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!palette_entry_matches(lower, pending, data, graph, entries[i])) continue;
    // Holds an index into `entries`, not into the lines, so headings do not shift it.
    if (first && !*first) *first = i;
    std::string_view c = node_category(entries[i]);
    // A heading is added when the category differs from that of the last listed entry, so a group
    // with no match gets none. Entries of one category must be adjacent, or its heading appears
    // again.
    if (category != c) {
      out.push_back({true, std::string(c), 0});
      category = c;
    }
    out.push_back({false, diagram::node_title(entries[i], data), i});
  }
  return out;
}

void node_palette_popup(EditorState& state, DiagramEditState& view, const diagram::GameData& data,
                        std::optional<Entity> shown) {
  if (!view.palette_request) return;
  PaletteRequest request = std::move(*view.palette_request);
  view.palette_request.reset();
  std::vector<diagram::NodeKind> entries = palette_entries(state, view.graph, data, shown);
  ui::UiContext* ctx = ui::current_ui();
  const ui::Palette& p = ui::palette();
  const ImU32 muted = ui::light_theme() ? IM_COL32(111, 107, 122, 255) : IM_COL32(145, 141, 158, 255);

  std::optional<std::size_t> chosen;
  bool close = false;
  // Enter counts whichever widget has the focus: a press with nothing listed chooses nothing.
  const bool enter = ctx && ui::consume_enter(*ctx);
  ImGui::SetNextWindowPos({request.popup_pos.x, request.popup_pos.y});
  ImGui::SetNextWindowSize({260, 0});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, p.overlay);
  ImGui::PushStyleColor(ImGuiCol_Border, p.card_border);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove;
  ImGui::Begin("##node_palette", nullptr, flags);
  // Popped right after Begin so that only this window takes the style, not what is drawn inside
  // it.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(2);
  if (request.first_frame) {
    ImGui::SetWindowFocus();
    // Applies to the next widget, so it must stay ahead of the search field.
    ImGui::SetKeyboardFocusHere();
  }
  ImGui::SetNextItemWidth(-1);
  ui::text_input_with_hint("##node_search", "Search nodes…", request.search);
  std::optional<std::size_t> first;
  // Built after the field is drawn, so the list and the Enter choice follow text typed in this
  // same frame.
  std::vector<PaletteLine> lines = palette_lines(entries, request.search, request.pending_pin, data, view.graph, &first);
  if (enter) chosen = first;
  // The list grows with its lines up to a limit: 3 lines give 74, while 15 would give 338 and are
  // held to 320.
  if (ImGui::BeginChild("##node_list", {0, std::min(320.0f, 22.0f * float(lines.size()) + 8.0f)}, false)) {
    if (lines.empty()) ui::label("No matching nodes", {.colour = muted});
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const PaletteLine& line = lines[i];
      if (line.heading) {
        ui::vspace(4);
        ui::label(line.text, {.points = 10, .colour = muted});
        continue;
      }
      // Keeps entries with the same title apart, as ImGui derives widget ids from the label.
      ImGui::PushID(static_cast<int>(i));
      if (ui::selectable(line.text, false)) chosen = line.entry;
      ImGui::PopID();
    }
  }
  // ImGui wants EndChild even when BeginChild returned false.
  ImGui::EndChild();
  // Asked before End, while the popup is the current window; the child flag makes the list count
  // as part of it.
  const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  ImGui::End();

  if (ctx && ui::escape_pressed(*ctx)) close = true;
  // The first frame is exempt, so a click that opened the popup cannot close it at once.
  if (!request.first_frame && !hovered && ctx && ui::any_pointer_click(*ctx)) close = true;
  // A choice wins over closing. Returning without putting the request back is what shuts the
  // popup.
  if (chosen) {
    add_palette_node(view, state, entries[*chosen], request, data);
    return;
  }
  if (close) return;
  request.first_frame = false;
  view.palette_request = std::move(request);
}

}  // namespace zub::editor::diagram_view
