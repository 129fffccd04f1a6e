/*
 * Draws the inspector section for a script component: the file choice, the buttons that open or
 * create a script, and the script's fields. While the game plays, the fields come from the running
 * instance and edits go to the script runtime. Otherwise they come from the script's description
 * and edits go into the saved values of the component copy. Both ways share field_value_editor,
 * and a saved value is kept only while it differs from the script's default. The buttons merely
 * fill in ScriptRequests for the caller.
 */
#include "zub/editor/inspector/script_section.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "rows.hpp"
#include "zub/editor/project_lists.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/resource/resources.hpp"
#include "zub/script/editor.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::inspector {
namespace {

using gamesys::FieldValue;
using gamesys::FieldVector;
using script::ScriptFieldInfo;

ui::TextSpec error_text() { return {11, ui::role_colour(ui::Role::error)}; }
ui::TextSpec note_text(float points) { return {points, ui::role_colour(ui::Role::muted_text)}; }

ui::ButtonSpec small_button() {
  ui::ButtonSpec spec;
  spec.text = {12};
  spec.padding = {4, 1};
  return spec;
}

// Grids of 10 x 3 points between cells.
bool begin_grid(const char* id, int columns) {
  // CellPadding counts on both sides of a cell, so half the wanted gap is given. The style stays
  // pushed while the table is open: end_grid pops it, or the early return below does.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {5, 1.5f});
  const bool open = ImGui::BeginTable(id, columns, ImGuiTableFlags_SizingFixedFit);
  if (!open) {
    ImGui::PopStyleVar();
    return false;
  }
  // The value column takes what the panel has left, so the reset button stays in view.
  for (int c = 0; c < columns; ++c)
    ImGui::TableSetupColumn(nullptr, c == 2 ? ImGuiTableColumnFlags_WidthStretch : ImGuiTableColumnFlags_WidthFixed);
  return true;
}
// Call only after begin_grid returned true, since otherwise there is no table to end and the style
// has already been popped.
void end_grid() {
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

// The type and the name, the first two cells of every row.
void field_heading(const ScriptFieldInfo& f) {
  // Leaves the cursor in the third cell, where the caller must draw the value.
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  ui::label(f.type_text, {10, ui::role_colour(ui::Role::type_tag), ui::FontFamily::monospace});
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  ui::label(f.name, {12, ui::role_colour(ui::Role::caption)});
  ImGui::TableNextColumn();
}

void live_fields(EditorState& state, Entity entity) {
  auto runtime = state.world().get_resource_mut<script::ScriptRuntime>();
  if (!runtime) return;
  // A failed instance gets this message, but its fields are still listed below.
  if (auto it = runtime->instances.find(entity); it != runtime->instances.end() && it->second.failed)
    ui::label("Stopped after an error (see console)", error_text());
  // The list is held by value, so writing an edit back to the runtime doesn't disturb the loop.
  const std::vector<ScriptFieldInfo> fields = script::script_instance_fields(*runtime, entity);
  if (fields.empty()) return;
  ui::vspace(4);
  if (begin_grid("##script_live", 3)) {
    for (const ScriptFieldInfo& f : fields) {
      ImGui::PushID(f.name.c_str());
      field_heading(f);
      // Only EDIT fields that carry a value get a widget; the rest are shown as text.
      if (f.marker == x::FieldMarker::Edit && f.edit_value) {
        FieldValue value = *f.edit_value;
        if (field_value_editor(f.name, value)) script::set_script_edit_field(*runtime, entity, f.name, value);
      } else {
        ui::label(f.value_text, {12, ui::role_colour(ui::Role::scene_text), ui::FontFamily::monospace});
      }
      ImGui::PopID();
    }
    end_grid();
  }
  ui::label("Changes while playing are undone when you stop.", note_text(10.5f));
}

// Edits the component copy, never the script file. The description supplies the names and
// defaults, while copy.values holds only what differs from them.
void saved_fields(gamesys::Script& copy, World& world) {
  auto resources = world.get_resource<resource::Resources>();
  if (!resources) return;
  script::ScriptInfo info;
  // A runtime allows the cached description to be used; without one, the script is described again
  // on each draw.
  if (auto runtime = world.get_resource_mut<script::ScriptRuntime>())
    info = script::script_info_cached(*runtime, *resources, copy.path);
  else
    info = script::describe_script(*resources, copy.path);
  // The description lists unmarked fields too; the section shows PUBLIC and EDIT ones.
  std::erase_if(info.fields, [](const ScriptFieldInfo& f) { return f.marker == x::FieldMarker::None; });
  if (info.error) ui::label(fmt::format("Can't read fields: {}", *info.error), error_text());
  if (!info.fields.empty()) {
    ui::vspace(4);
    // The fourth column is for the reset button.
    if (begin_grid("##script_saved", 4)) {
      for (const ScriptFieldInfo& f : info.fields) {
        ImGui::PushID(f.name.c_str());
        field_heading(f);
        if (f.marker != x::FieldMarker::Edit || !f.edit_value) {
          ui::label(f.value_text, {12, ui::role_colour(ui::Role::muted_text), ui::FontFamily::monospace});
          ui::tooltip_on_hover("PUBLIC: shown, not editable. Write EDIT in front to edit it here.");
          // Steps into the empty fourth cell, or the next field's type would land there and shift
          // every later row.
          ImGui::TableNextColumn();
        } else {
          auto saved = copy.values.find(f.name);
          // A saved value hides the script's default. It is copied out, so storing or erasing the
          // map entry can't invalidate what is being edited.
          FieldValue value = saved != copy.values.end() ? saved->second : *f.edit_value;
          if (field_value_editor(f.name, value)) store_saved_value(copy.values, f.name, value, *f.edit_value);
          ImGui::TableNextColumn();
          // Tested after the editor has run, so the reset button comes and goes in the same frame
          // as the edit.
          if (copy.values.contains(f.name)) {
            if (ui::button("↺", small_button())) copy.values.erase(f.name);
            ui::tooltip_on_hover(fmt::format("Back to the script's default ({})", f.value_text));
          } else {
            ui::label("");
          }
        }
        ImGui::PopID();
      }
      end_grid();
    }
  } else if (!info.error) {
    ui::label("No editable fields. Put EDIT in front of a field to set it here (PUBLIC shows it read-only).",
              {11, ui::role_colour(ui::Role::muted_text), ui::FontFamily::proportional, 0});
  }
  // After a read error the field list can't be relied on, and values that are still wanted could
  // be offered for removal as unused.
  if (info.error) return;
  const std::vector<std::string> unused = unused_saved_values(copy.values, info.fields);
  if (unused.empty()) return;
  ui::label(fmt::format("Unused saved values: {}", fmt::join(unused, ", ")), {11, ui::role_colour(ui::Role::warning)});
  ui::same_line();
  // The names are copies in their own vector, so erasing from the map is fine while looping over
  // them.
  if (ui::button("Remove##unused_values", small_button()))
    for (const std::string& name : unused) copy.values.erase(name);
}

// Logged under "<name> value" so a hand can find the field.
void log_field(std::string_view name) {
  ui::log_drawn_text({std::string(name) + " value", ui::DrawnKind::field, 13, 0, ui::last_item_rect()});
}

}  // namespace

// Keeps the map down to real differences. With a default of 5, an edit to 7 is stored, and an edit
// back to 5 erases the entry instead of storing 5.
void store_saved_value(std::map<std::string, FieldValue>& values, const std::string& name, const FieldValue& value,
                       const FieldValue& default_value) {
  if (value == default_value) values.erase(name);
  else values[name] = value;
}

// Picks the widget by the type the variant holds and edits it in place, so the type never changes
// here. Returns true when a widget reported an edit.
bool field_value_editor(std::string_view id, FieldValue& value) {
  std::string label = "##" + std::string(id);
  bool changed = false;
  // Each editor keeps its own width while the cell has room, and shares what the cell
  // has when it has less: nothing reaches past the panel's edge.
  const float room = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float number_width = std::min(90.0f, room);
  // Three axes and two gaps share the cell, with at most 56 points per axis. At a spacing of 8, a
  // room of 100 gives (100 - 16) / 3 = 28, and a room of 200 gives about 61, cut to 56.
  const float axis_width = std::clamp((room - 2 * ImGui::GetStyle().ItemSpacing.x) / 3, 1.0f, 56.0f);
  if (auto* b = std::get_if<bool>(&value)) {
    changed = ImGui::Checkbox(label.c_str(), b);
  } else if (auto* i = std::get_if<std::int64_t>(&value)) {
    ImGui::SetNextItemWidth(number_width);
    changed = ui::drag_int64(label.c_str(), *i, 0.1f);
  } else if (auto* d = std::get_if<double>(&value)) {
    ImGui::SetNextItemWidth(number_width);
    // Kept so that an edit ending in infinity or NaN can be refused.
    const double before = *d;
    changed = ImGui::DragScalar(label.c_str(), ImGuiDataType_Double, d, 0.05f, nullptr, nullptr, "%.3f");
    ui::refuse_non_finite(*d, before);
  } else if (auto* v = std::get_if<FieldVector>(&value)) {
    for (int axis = 0; axis < 3; ++axis) {
      if (axis > 0) ui::same_line();
      ImGui::SetNextItemWidth(axis_width);
      std::string axis_label = label + "_" + std::to_string(axis);
      const double before = (*v)[axis];
      // |= draws every axis even after an earlier one has changed.
      changed |= ImGui::DragScalar(axis_label.c_str(), ImGuiDataType_Double, &(*v)[axis], 0.05f, nullptr, nullptr,
                                   "%.3f");
      ui::refuse_non_finite((*v)[axis], before);
    }
  } else if (auto* s = std::get_if<std::string>(&value)) {
    ImGui::SetNextItemWidth(std::min(140.0f, room));
    changed = ui::text_input(label.c_str(), *s);
  }
  // Uses the last item drawn, which for a vector is its third axis.
  log_field(id);
  return changed;
}

// Expects a copy of the component that the caller stores afterwards. requests is only added to
// here, so the caller must start with a fresh one.
void script_section(gamesys::Script& copy, std::span<const std::string> files, EditorState& state, Entity entity,
                    ScriptRequests& requests) {
  ImGui::PushID("script_body");
  ui::vspace(2);
  // Changes the path but not the saved values. Values the new script has no field for are then
  // listed as unused until the user removes them.
  path_choice_row("File", "##script_file", copy.path, files);
  indent_row(66);
  if (!copy.path.empty()) {
    if (ui::button("Edit##script")) requests.open = copy.path;
    ui::same_line();
  }
  if (ui::button("New script")) requests.new_script = true;
  // Playing decides first: live fields belong to the entity's running instance, so they don't
  // depend on the path chosen here.
  if (state.playing) live_fields(state, entity);
  else if (!copy.path.empty()) saved_fields(copy, state.world());
  ui::vspace(4);
  ImGui::PopID();
}

}  // namespace zub::editor::inspector
