/*
 * Draws the diagram editing panel anew each frame. diagram_panel chooses between a diagram opened
 * as a file, the selected object's diagram, and a centred message; for a diagram it loads the
 * document, updates the layout, draws the header row and then the canvas with the settings strip
 * below it. That order matters, because the header and canvas read what the load and layout steps
 * leave in the shared DiagramEditState. Settings and variables are edited on copies, compared with
 * the graph, and handed to commit_edit only when they differ.
 */
#include "zub/editor/diagram_view/panel.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "zub/editor/diagram_view/canvas.hpp"
#include "zub/editor/diagram_view/document.hpp"
#include "zub/editor/diagram_view/palette.hpp"
#include "zub/editor/diagram_view/rules.hpp"
#include "zub/editor/hierarchy/hierarchy.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/diagram_value_editor.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::diagram_view {

namespace {

using diagram::KindId;
using diagram::ValueKind;
using diagram::ValueType;

ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }
ui::ButtonSpec enabled_if(bool enabled) {
  ui::ButtonSpec spec;
  spec.enabled = enabled;
  return spec;
}
// The theme is asked on every call rather than cached, so a theme switch shows the next time the
// panel is drawn.
ImU32 muted() { return ui::light_theme() ? rgb(111, 107, 122) : rgb(145, 141, 158); }
ImU32 error_colour() { return ui::light_theme() ? rgb(196, 43, 75) : rgb(255, 143, 163); }
ImU32 warning_colour() { return ui::light_theme() ? rgb(160, 98, 0) : rgb(255, 208, 138); }
ImU32 accent() { return ui::light_theme() ? rgb(118, 81, 213) : rgb(152, 117, 245); }
ImU32 main_line() { return ui::light_theme() ? rgb(26, 24, 34) : rgb(250, 249, 252); }

// The line break goes before every line but the first, so {"a", "b"} gives "a\nb" and an empty
// list gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// A drop-down over choices: the face shows the first choice equal to the value, a pick
// of another value stores it. True when the value changed.
template <class T>
bool choice_combo(const char* id, const std::vector<std::pair<T, std::string>>& choices, T& value, float width = 140) {
  // Stays empty when no choice equals the value, for example when a node names a variable that has
  // been removed. The value itself is left alone until the user picks something.
  std::string face;
  for (const auto& [v, label] : choices)
    if (v == value) {
      face = label;
      break;
    }
  bool changed = false;
  ImGui::SetNextItemWidth(width);
  // Choices name objects and datasets: shown whole, never read as ids.
  if (ui::begin_combo(id, face)) {
    for (std::size_t i = 0; i < choices.size(); ++i) {
      // Every row uses the id "choice", so the index is what keeps the rows apart, even when two
      // labels are the same.
      ImGui::PushID(static_cast<int>(i));
      // Picking the entry that is already current does not count as a change. Callers rely on
      // this: picking the same dataset again must not reset the row, nor picking the same type
      // reset a variable's value.
      if (ui::selectable_text("choice", choices[i].second, choices[i].first == value) && !(choices[i].first == value)) {
        value = choices[i].first;
        changed = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return changed;
}

// Labels stand for enumerators by position: the first is value 0, the next 1, and so on. With
// {"Int", "Float", "Vector3"}, picking "Vector3" stores the enumerator whose value is 2. The list
// must therefore follow the enum's order without gaps, and reordering the enum means reordering
// the labels here.
template <class E>
bool op_combo(const char* id, E& value, std::initializer_list<const char*> labels) {
  std::vector<std::pair<E, std::string>> choices;
  int i = 0;
  for (const char* l : labels) choices.emplace_back(static_cast<E>(i++), l);
  return choice_combo(id, choices, value, 110);
}

std::vector<std::pair<ValueType, std::string>> type_choices(const std::vector<ValueType>& types) {
  std::vector<std::pair<ValueType, std::string>> out;
  for (const ValueType& t : types) out.emplace_back(t, std::string(gamedata::value_type_label(t)));
  return out;
}

void caption(std::string_view text) { ui::label(text, {.points = 11, .colour = muted()}); }

bool text_field(const char* id, std::string& text, float width) {
  ImGui::SetNextItemWidth(width);
  return ui::text_input(id, text);
}

// One item of a toolbar; the toolbars are laid out right to left, so the first item
// is the rightmost.
struct ToolItem {
  // Only buttons use enabled and on_click, and only text items use colour. Both kinds can have
  // either hover text.
  enum Kind { button, text } kind = button;
  std::string label;
  ImU32 colour = 0;
  std::string hover;
  // A hover text made only while hovered (one line per problem can be long).
  std::function<std::string()> hover_text;
  bool enabled = true;
  std::function<void()> on_click;
};

ToolItem text_item(std::string label, ImU32 colour, std::string hover = {}) {
  ToolItem it;
  it.kind = ToolItem::text;
  it.label = std::move(label);
  it.colour = colour;
  it.hover = std::move(hover);
  return it;
}
ToolItem button_item(std::string label) {
  ToolItem it;
  it.label = std::move(label);
  return it;
}

// Measures the whole row first, then starts it so that its last item ends at the right edge.
// Widths of 50, 60 and 40 with spacing 8 give a total of 174, one spacing too many, which is why
// spacing is added back: with the edge at 500 the row starts at 334 and ends at 500. Buttons are
// measured with the same id setting they are drawn with.
void toolbar(const std::vector<ToolItem>& items) {
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  float total = 0;
  for (const ToolItem& it : items)
    total += (it.kind == ToolItem::button ? ui::button_size(it.label, {.id = "tool"}).x : ui::text_size(it.label, {}).x) +
             spacing;
  float right = ImGui::GetWindowContentRegionMax().x;
  // The max keeps a row wider than the panel from starting left of the cursor's own x.
  ImGui::SameLine(std::max(right - total + spacing, ImGui::GetCursorPosX()));
  // Walks from the last item to the first, so items[0] lands rightmost. The test runs before the
  // decrement, so the unsigned counter stops at 0 and the body never sees a wrapped index.
  for (std::size_t n = items.size(); n-- > 0;) {
    const ToolItem& it = items[n];
    if (it.kind == ToolItem::button) {
      // A label may name an object: shown whole, with an id of its own.
      ui::ButtonSpec spec = enabled_if(it.enabled);
      spec.id = "tool";
      ImGui::PushID(static_cast<int>(n));
      if (ui::button(it.label, spec) && it.on_click) it.on_click();
      ImGui::PopID();
    } else {
      ui::label(it.label, {.colour = it.colour});
    }
    // Tooltips belong to the item drawn last, so both checks must come before the next item is
    // drawn.
    if (!it.hover.empty()) ui::tooltip_on_hover(it.hover);
    if (it.hover_text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      if (std::string text = it.hover_text(); !text.empty()) ui::tooltip_on_hover(text);
    if (n > 0) ImGui::SameLine();
  }
}

// The click only stores a request in the view; strip_and_canvas passes that view to
// node_palette_popup after the header has been drawn. The new node's place is the centre of the
// visible scene, or (0, 0) while no scene rectangle is stored, and the screen position is the
// middle of the main viewport.
ToolItem node_button(DiagramEditState& view, bool hint) {
  ToolItem it = button_item("+ Node");
  if (hint) it.hover = "Or right-click the canvas, or drag a wire into empty space";
  it.on_click = [&view] {
    Vec2 at = view.scene_rect ? view.scene_rect->center() : Vec2{0, 0};
    const ImGuiViewport* v = ImGui::GetMainViewport();
    view.palette_request = PaletteRequest{"", std::nullopt, at, {v->Pos.x + v->Size.x / 2, v->Pos.y + v->Size.y / 2}, true};
  };
  return it;
}

// Works by dropping the stored scene rectangle instead of computing one here. Until a rectangle is
// stored again, node_button falls back to the origin.
ToolItem frame_button(DiagramEditState& view) {
  ToolItem it = button_item("Frame all");
  it.on_click = [&view] { view.scene_rect.reset(); };
  return it;
}

std::optional<ToolItem> error_item(const DiagramProblems& problems, bool hover) {
  auto text = error_count_label(problems.errors);
  if (!text) return std::nullopt;
  ToolItem it = text_item(*text, error_colour());
  // Keeps a reference to problems, so problems must outlive the toolbar call that runs this
  // function.
  if (hover) it.hover_text = [&problems] { return joined(problems.texts(diagram::IssueSeverity::Error)); };
  return it;
}

// Only Picked carries a path. Anything else becomes nullopt, which target_ref turns back into
// SelfObject, so the settings panel can edit the target as an optional string.
std::optional<std::string> target_text(const diagram::TargetRef& t) {
  if (const auto* p = std::get_if<diagram::Picked>(&t)) return p->path;
  return std::nullopt;
}
diagram::TargetRef target_ref(const std::optional<std::string>& t) {
  if (t) return diagram::Picked{*t};
  return diagram::SelfObject{};
}

void header_caption_and_path(std::string_view path_line) {
  caption("DIAGRAM");
  ImGui::SameLine();
  ui::label(path_line, {.points = 12, .colour = main_line()});
}

void strip_and_canvas(EditorState& state, DiagramEditState& view, const diagram::GameData& data, Entity target,
                      bool message_line) {
  // Object diagrams show any message. Diagrams opened as files pass message_line as false and show
  // it only while the file on disk has changed.
  if ((message_line || view.changed_on_disk) && view.message)
    ui::label(*view.message, {.points = 11, .colour = error_colour()});
  // The file changed on disk since it was read: the user chooses whose work stays.
  if (view.changed_on_disk && view.path) {
    const ui::ChangedOnDiskAnswer answer = ui::changed_on_disk_question(
        state, {.path = *view.path, .what = "diagram", .marks = "diagram", .title_points = 15});
    if (answer == ui::ChangedOnDiskAnswer::overwrite) {
      save_diagram_file(view, state, DocumentOverwrite::confirmed);
    } else if (answer == ui::ChangedOnDiskAnswer::reload) {
      reload_diagram_document(view, state);
      update_diagram_layout(view.layout, view.graph, view.edits, data);  // the canvas below draws the graph read
    } else if (answer == ui::ChangedOnDiskAnswer::keep) {
      view.changed_on_disk = false;  // the next save asks again
    }
  }
  // The settings strip docks at the bottom; the canvas takes what is left above it.
  ui::UiContext* ctx = ui::current_ui();
  // The strip height lives in the UI memory between frames, with 96 as the start value. It is read
  // before the canvas is drawn because the canvas height is derived from it.
  float strip = 96;
  const ImGuiID strip_id = ui::make_id("diagram.strip_height", std::string_view("strip"));
  if (ctx) strip = ctx->memory.read<float>(strip_id).value_or(strip);
  strip = std::clamp(strip, 60.0f, 260.0f);
  ImVec2 avail = ImGui::GetContentRegionAvail();
  // The 6 is the height of the splitter: with 600 available and a strip of 96 the canvas gets 498.
  // In a very short panel the canvas still keeps 40.
  float canvas_h = std::max(avail.y - strip - 6, 40.0f);
  ImGui::BeginChild("##diagram_canvas_area", {0, canvas_h}, false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  diagram_canvas(state, view, data, target);
  ImGui::EndChild();
  // The splitter between canvas and strip.
  ImGui::InvisibleButton("##strip_splitter", {std::max(avail.x, 1.0f), 6});
  // Dragging up gives a negative MouseDelta.y, so the strip grows: 96 with a move of -10 becomes
  // 106. The canvas above is already laid out, so the new height is only stored here and takes
  // effect on the next frame. Without a UI context nothing can be stored and the strip stays at
  // 96.
  if (ImGui::IsItemActive() && ctx) {
    strip = std::clamp(strip - ImGui::GetIO().MouseDelta.y, 60.0f, 260.0f);
    ctx->memory.store(strip_id, strip);
  }
  if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
  ImGui::BeginChild("##diagram_strip", {0, 0}, false);
  settings_strip(state, view, data);
  ImGui::EndChild();
  node_palette_popup(state, view, data, target);
}

}  // namespace

// Row ids belong to one dataset, so the old row must not survive a switch. The first row of the
// new dataset is taken; an unknown or empty dataset gives nullopt, which the settings show as
// "From the Row input".
void pick_dataset(diagram::kind::DatasetRow& node, const diagram::GameData& data, std::string_view dataset) {
  node.dataset = std::string(dataset);
  const gamedata::Dataset* d = gamedata::find_dataset(data, dataset);
  node.row = d && !d->rows.empty() ? std::optional<std::string>(d->rows.front().id) : std::nullopt;
}

// Returns a copy, so the rest of the frame works on data that does not change even when a click
// alters the world. A world without the resource gives an empty GameData.
diagram::GameData game_data_snapshot(const EditorState& state) {
  if (auto data = state.world().get_resource<gamedata::GameData>()) return *data;
  return {};
}

void object_diagram_header_row(EditorState& state, DiagramEditState& view, Entity entity, std::string_view path,
                               const DiagramProblems& problems) {
  header_caption_and_path(fmt::format("{} › {}", entity_display_name(state.world(), entity), path));
  // Reading from right to left the row shows Frame all, + Node, errors, warnings and the live
  // mark, since the first item is the rightmost.
  std::vector<ToolItem> items{frame_button(view), node_button(view, true)};
  if (auto e = error_item(problems, true)) items.push_back(std::move(*e));
  if (auto w = warning_count_label(problems.warnings)) {
    items.push_back(text_item(*w, warning_colour()));
    items.back().hover_text = [&problems] { return joined(problems.texts(diagram::IssueSeverity::Warning)); };
  }
  if (state.playing)
    items.push_back(text_item("● live", accent(), "Lit nodes just ran. Edits apply the next time you press Play."));
  toolbar(items);
}

void diagram_file_header_row(EditorState& state, DiagramEditState& view, std::string_view path,
                             const std::vector<Entity>& users, const DiagramProblems& problems) {
  header_caption_and_path(path);
  ImGui::SameLine();
  ui::label(usage_line(state.world(), users), {.points = 11, .colour = muted()});
  std::vector<ToolItem> items{frame_button(view), node_button(view, false)};
  std::optional<Entity> selected = state.selected;
  // The button is offered only for a living selection that does not use this file yet. An object
  // that uses a different diagram is offered it too, because users lists only those with this
  // path.
  if (selected && state.world().is_alive(*selected) && std::find(users.begin(), users.end(), *selected) == users.end()) {
    ToolItem use = button_item(fmt::format("Use on {}", entity_display_name(state.world(), *selected)));
    use.enabled = !state.playing;
    std::string file(path);
    Entity e = *selected;
    // Holds its own copies of the path and entity, and checks playing again besides the button
    // being disabled.
    use.on_click = [&state, file, e] {
      if (!state.playing) state.world().insert(e, gamesys::bridge::Diagram{file});
    };
    items.push_back(std::move(use));
  }
  if (auto e = error_item(problems, false)) items.push_back(std::move(*e));
  toolbar(items);
}

// Returns true only in the frame the button is clicked, and always false without a button. The
// block starts 35% down the free height, rounded to 1/32: a height of 601 gives 210.35, which
// becomes 210.34375.
bool diagram_empty_state(std::string_view message, std::optional<std::string_view> button) {
  float h = ImGui::GetContentRegionAvail().y;
  ui::vspace(std::round(std::max(h, 0.0f) * 0.35f * 32) / 32);
  float width = ImGui::GetContentRegionAvail().x;
  // Shifts the cursor by half the unused width, so a text of 300 in a width of 400 moves by 50. A
  // text wider than the panel starts at the left instead of moving out of view.
  auto centred = [&](float w) { ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((width - w) / 2, 0.0f)); };
  centred(ui::text_size(message, {}).x);
  ui::label(message, {.colour = muted()});
  bool clicked = false;
  if (button) {
    ui::vspace(8);
    centred(ui::button_size(*button).x);
    clicked = ui::button(*button);
  }
  ui::vspace(6);
  constexpr std::string_view note = "Diagrams are visual logic: events → actions, no code. (7 toggles this view)";
  centred(ui::text_size(note, {.points = 11}).x);
  ui::label(note, {.points = 11, .colour = muted()});
  return clicked;
}

void variables_header_row(DiagramEditState& view, EditorState& state) {
  caption("VARIABLES");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(140);
  ui::text_input_with_hint("##new_variable", "New variable name", view.new_variable_name);
  ImGui::SameLine();
  if (ui::button("+ Add", enabled_if(can_add_variable(view.graph, view.new_variable_name)))) {
    // The trimmed name must be taken before the field is cleared on the next line, because the
    // edit below uses it.
    std::string name = variable_candidate(view.new_variable_name);
    view.new_variable_name.clear();
    commit_edit(view, state, [&](diagram::Graph& g) {
      g.variables.push_back({name, diagram::VariableScope::Object, diagram::Value{0.0}});
    });
  }
  ImGui::SameLine();
  caption("Select a node to edit its settings · right-click the canvas to add nodes");
}

// Changes the rows in place but only reports the index to remove, so the vector keeps its size
// while the loop runs. The caller passes a copy of the graph's variables and does the erasing.
void variable_rows(std::vector<diagram::Variable>& variables, std::optional<std::size_t>& remove) {
  if (variables.empty()) return;
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {5, 2});
  // ImGui wants EndTable only after a successful BeginTable, but the pushed style must be popped
  // on both paths.
  if (!ImGui::BeginTable("##variables", 5, ImGuiTableFlags_SizingFixedFit)) {
    ImGui::PopStyleVar();
    return;
  }
  static const auto types = type_choices(variable_value_types());
  for (std::size_t i = 0; i < variables.size(); ++i) {
    diagram::Variable& v = variables[i];
    ImGui::PushID(static_cast<int>(i));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ui::label(v.name);
    ImGui::TableNextColumn();
    ValueType type = gamedata::value_type_of(v.default_);
    // A new type discards the old value and starts from initial_value, since a value of one type
    // cannot stand for another.
    if (choice_combo(fmt::format("##vt{}", i).c_str(), types, type, 90)) v.default_ = initial_value(type);
    ImGui::TableNextColumn();
    static const std::vector<std::pair<diagram::VariableScope, std::string>> scopes = {
        {diagram::VariableScope::Object, "Per object"}, {diagram::VariableScope::Scene, "Shared in scene"}};
    choice_combo(fmt::format("##vs{}", i).c_str(), scopes, v.scope, 130);
    ImGui::TableNextColumn();
    // A column sized to its content would give the number fields no width of their own.
    ImGui::PushItemWidth(110);
    ui::field_value_editor(v.default_);
    ImGui::PopItemWidth();
    ImGui::TableNextColumn();
    if (ui::button("🗑")) remove = i;
    ui::tooltip_on_hover("Remove (nodes using it will be flagged)");
    ImGui::PopID();
  }
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

// Draws the settings of one node on a single line. Edits go into kind and target, while node stays
// as it was, so the caller can compare the two and commit a difference.
void node_settings_panel(const diagram::Node& node, const diagram::GameData& data, diagram::NodeKind& kind,
                         const diagram::Graph& graph, EditorState& state, std::optional<std::string>& target) {
  ui::label(diagram::node_title(node.kind, data), {.family = ui::FontFamily::semibold});
  ImGui::SameLine(0, 8);
  // Labels, and the editors below, end with SameLine to keep the row going. Code that finishes the
  // row has to allow for that pending SameLine.
  auto label = [](std::string_view text) {
    ui::label(text);
    ImGui::SameLine();
  };
  auto payload = [&](std::optional<ValueType>& p) {
    label("Payload");
    // nullopt is a real choice here, meaning an event without payload. Datasets are offered as row
    // types, stored by id and shown by name.
    std::vector<std::pair<std::optional<ValueType>, std::string>> choices{{std::nullopt, "None"}};
    for (ValueKind k : {ValueKind::Bool, ValueKind::Int, ValueKind::Float, ValueKind::Text, ValueKind::Color,
                        ValueKind::Vector3, ValueKind::Entity})
      choices.emplace_back(ValueType::of(k), std::string(gamedata::value_type_label(ValueType::of(k))));
    for (const auto& d : data.datasets) choices.emplace_back(ValueType::row(d.id), fmt::format("Row of {}", d.name));
    choice_combo("##payload", choices, p);
    ImGui::SameLine();
  };
  auto space = [&](diagram::Space& s) {
    op_combo("##space", s, {"World", "Local (to parent)"});
    ImGui::SameLine();
  };
  auto number = [&](diagram::NumberType& n) {
    op_combo("##number", n, {"Int", "Float", "Vector3"});
    ImGui::SameLine();
  };
  // The lambda is compiled once per node kind, and if constexpr drops the branches whose fields
  // that kind lacks. A kind without a branch shows its title and, if it has the pin, its target.
  std::visit(
      [&](auto& k) {
        using K = std::decay_t<decltype(k)>;
        namespace dk = diagram::kind;
        if constexpr (std::is_same_v<K, dk::OnCustomEvent> || std::is_same_v<K, dk::EmitEvent>) {
          label("Event");
          text_field("##event", k.event, 120);
          ImGui::SameLine();
          payload(k.payload);
        } else if constexpr (std::is_same_v<K, dk::GetPosition> || std::is_same_v<K, dk::SetPosition> ||
                             std::is_same_v<K, dk::SetRotation> || std::is_same_v<K, dk::SetTransform>) {
          space(k.space);
        } else if constexpr (std::is_same_v<K, dk::DatasetRow>) {
          label("Dataset");
          std::vector<std::pair<std::string, std::string>> sets;
          for (const auto& d : data.datasets) sets.emplace_back(d.id, d.name);
          // The pick goes into a copy so that pick_dataset can change dataset and row together.
          std::string picked = k.dataset;
          if (choice_combo("##dataset", sets, picked)) pick_dataset(k, data, picked);
          ImGui::SameLine();
          label("Row");
          std::vector<std::pair<std::optional<std::string>, std::string>> rows{{std::nullopt, "From the Row input"}};
          // Looked up after the pick above, so the row list already belongs to a newly chosen
          // dataset. An unknown dataset leaves only the input choice.
          if (const gamedata::Dataset* d = gamedata::find_dataset(data, k.dataset))
            for (const auto& r : d->rows) rows.emplace_back(r.id, r.name);
          choice_combo("##row", rows, k.row);
          ImGui::SameLine();
        } else if constexpr (std::is_same_v<K, dk::Constant>) {
          label("Constant");
          std::vector<std::pair<std::string, std::string>> cs;
          for (const auto& c : data.constants) cs.emplace_back(c.id, c.name);
          choice_combo("##constant", cs, k.constant);
          ImGui::SameLine();
        } else if constexpr (std::is_same_v<K, dk::GetVariable> || std::is_same_v<K, dk::SetVariable>) {
          label("Variable");
          std::vector<std::pair<std::string, std::string>> vs;
          // Nodes refer to variables by name, so the name is both the stored value and the label.
          for (const auto& v : graph.variables) vs.emplace_back(v.name, v.name);
          choice_combo("##variable", vs, k.name);
          ImGui::SameLine();
        } else if constexpr (std::is_same_v<K, dk::Compare>) {
          op_combo("##op", k.op, {"=", "≠", "<", "≤", ">", "≥"});
          ImGui::SameLine();
          number(k.number);
        } else if constexpr (std::is_same_v<K, dk::Sequence>) {
          label("Outputs");
          int n = k.outputs;
          ImGui::SetNextItemWidth(60);
          // The limits given to DragInt hold for dragging, but a number can also be typed in.
          // Clamping before the cast matters: a typed 300 becomes 8, where a bare cast to eight
          // bits would give 44.
          if (ImGui::DragInt("##outputs", &n, 0.25f, 2, 8)) k.outputs = static_cast<std::uint8_t>(std::clamp(n, 2, 8));
          ImGui::SameLine();
        } else if constexpr (std::is_same_v<K, dk::Math>) {
          op_combo("##op", k.op, {"+", "−", "×", "÷"});
          ImGui::SameLine();
          number(k.number);
        } else if constexpr (std::is_same_v<K, dk::Logic>) {
          op_combo("##op", k.op, {"And", "Or", "Not"});
          ImGui::SameLine();
        } else if constexpr (std::is_same_v<K, dk::Convert>) {
          op_combo("##conversion", k.conversion, {"Int → Float", "Float → Int", "Float → Text", "Int → Text"});
          ImGui::SameLine();
        } else if constexpr (std::is_same_v<K, dk::RunScript>) {
          label("Function");
          text_field("##function", k.function, 120);
          ImGui::SameLine();
          label(fmt::format("Args: {}", k.args.size()));
          if (ui::button("+")) k.args.push_back(ValueType::of(ValueKind::Float));
          ImGui::SameLine();
          // Tested after the + button, so the − button appears as soon as there is an argument,
          // and pop_back never runs on an empty list.
          if (!k.args.empty()) {
            if (ui::button("−")) k.args.pop_back();
            ImGui::SameLine();
          }
          // Unlike payloads and variables, arguments are not offered the Entity type.
          static const auto arg_types = type_choices({ValueType::of(ValueKind::Bool), ValueType::of(ValueKind::Int),
                                                      ValueType::of(ValueKind::Float), ValueType::of(ValueKind::Text),
                                                      ValueType::of(ValueKind::Color), ValueType::of(ValueKind::Vector3)});
          for (std::size_t i = 0; i < k.args.size(); ++i) {
            choice_combo(fmt::format("##arg{}", i).c_str(), arg_types, k.args[i], 90);
            ImGui::SameLine();
          }
        }
      },
      kind);

  // Uses the node as it is in the graph, not the edited kind, so pins that depend on an edit
  // follow once it has been committed.
  diagram::NodePins pins = diagram::node_pins(node.kind, data, graph);
  if (!diagram::find_pin(pins.inputs, "target")) {
    // Ends the row that the last SameLine left open.
    ImGui::NewLine();
    return;
  }
  ImGui::SameLine(0, 8);
  label("Target");
  std::vector<std::pair<std::optional<std::string>, std::string>> choices;
  // The current target is passed along so that a path no object has still gets an entry, and the
  // combo does not show a blank face.
  for (TargetChoice& c : target_choices(state.world(), target)) choices.emplace_back(std::move(c.value), std::move(c.label));
  choice_combo("##target", choices, target, 180);
}

// Shows node settings only when exactly one node is selected and still found in the view. No
// selection, several nodes or a stale id all lead to the variables.
void settings_strip(EditorState& state, DiagramEditState& view, const diagram::GameData& data) {
  if (view.selection.size() == 1) {
    if (const diagram::Node* node = find_view_node(view, *view.selection.begin())) {
      // A copy, because node points into data that the commit below may change.
      diagram::Node shown = *node;
      diagram::NodeKind kind = shown.kind;
      std::optional<std::string> target = target_text(shown.target);
      node_settings_panel(shown, data, kind, view.graph, state, target);
      // Drawn every frame, so without this comparison each frame would commit an edit.
      if (!(kind == shown.kind) || target != target_text(shown.target)) {
        std::uint32_t id = shown.id;
        commit_edit(view, state, [&](diagram::Graph& g) {
          // The node is looked up again by id in the graph handed in; if the id is not there,
          // nothing is changed.
          for (diagram::Node& n : g.nodes)
            if (n.id == id) {
              n.kind = kind;
              n.target = target_ref(target);
              break;
            }
        });
      }
      return;
    }
  }
  variables_header_row(view, state);
  // Copied after the header row, whose + Add may just have committed a variable. An earlier copy
  // would differ from the graph and take that variable out again.
  std::vector<diagram::Variable> copy = view.graph.variables;
  std::optional<std::size_t> remove;
  variable_rows(copy, remove);
  if (remove && *remove < copy.size()) copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(*remove));
  // Value edits and a removal made in the same frame go out as one commit.
  if (copy != view.graph.variables)
    commit_edit(view, state, [&](diagram::Graph& g) { g.variables = std::move(copy); });
}

void diagram_panel(EditorState& state, EditorUi& ui) {
  DiagramEditState& view = ui.diagram_view;
  diagram::GameData data = game_data_snapshot(state);
  {
    ui::UiContext* ctx = ui::current_ui();
    std::optional<Vec2> p;
    if (ctx) p = ui::pointer_hover_pos(*ctx);
    ImVec2 min = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    // Left and top edges count as inside, right and bottom as outside, so a point on the border of
    // two adjoining panels belongs to one. Without a pointer position the result is false.
    view.pointer_over_panel =
        p && p->x >= min.x && p->y >= min.y && p->x < min.x + size.x && p->y < min.y + size.y;
  }
  World& world = state.world();
  const std::optional<Entity> selected = state.selected;
  const bool alive = selected && world.is_alive(*selected);

  if (view.file_path) {
    // A file stays open only while the selection is the one it was opened with, including no
    // selection at all. Any other selection closes it and falls through to the object's own
    // diagram.
    const bool same = (selected && view.file_owner && *view.file_owner == *selected) || (!selected && !view.file_owner);
    if (same) {
      // Path and owner are copied first and written back after the load, which works on the same
      // view.
      std::string path = *view.file_path;
      std::optional<Entity> owner = view.file_owner;
      load_diagram_document(view, state, path);
      view.file_path = path;
      view.file_owner = owner;
      std::vector<Entity> users = diagram_users(world, path);
      // The canvas needs an object to work against: the first user of the file in hierarchy order,
      // else the living selection, else the first root. Only an empty scene, with none of these,
      // leads to the message below.
      std::optional<Entity> target;
      if (!users.empty()) target = users.front();
      else if (alive) target = selected;
      else if (auto roots = scene::root_entities(world); !roots.empty()) target = roots.front();
      // The header reads problems before strip_and_canvas runs, since a reload there updates the
      // layout again.
      const DiagramProblems& problems = update_diagram_layout(view.layout, view.graph, view.edits, data).problems;
      diagram_file_header_row(state, view, path, users, problems);
      if (target) {
        strip_and_canvas(state, view, data, *target, false);
      } else {
        diagram_empty_state("Add an object to the scene to edit this Diagram.", std::nullopt);
        // With nothing in the scene, the add-object button offers the first object.
        std::vector<hierarchy::HierarchyAction> actions;
        hierarchy::add_object_scope(state.playing, actions);
        hierarchy::apply_hierarchy_actions(state, ui, actions);
      }
      return;
    }
    view.file_path.reset();
  }

  if (alive) {
    std::optional<std::string> path;
    if (auto d = world.get<gamesys::bridge::Diagram>(*selected)) path = d->graph;
    if (path) {
      load_diagram_document(view, state, *path);
      const DiagramProblems& problems = update_diagram_layout(view.layout, view.graph, view.edits, data).problems;
      object_diagram_header_row(state, view, *selected, *path, problems);
      strip_and_canvas(state, view, data, *selected, true);
      return;
    }
    std::string name = entity_display_name(world, *selected);
    // A click while playing is ignored. Otherwise the new diagram is loaded at once and drawn from
    // the next frame on; if creation fails, nothing is loaded.
    if (diagram_empty_state(fmt::format("{} has no Diagram yet.", name), fmt::format("+ Add Diagram to {}", name)) &&
        !state.playing) {
      if (auto created = state.create_diagram_asset(*selected)) load_diagram_document(view, state, *created);
    }
    return;
  }
  diagram_empty_state("Select an object to see its Diagram.", std::nullopt);
}

}  // namespace zub::editor::diagram_view
