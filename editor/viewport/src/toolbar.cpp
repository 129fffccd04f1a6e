/*
 * Draws the viewport's toolbar chips and camera buttons and flips the matching editor flags when
 * they are clicked. Nothing is kept between frames here: chips take their look from EditorState
 * and write back to it, so changes made elsewhere show up too. Modes that affect one another go
 * through the toggle functions instead of a plain flag flip.
 */
#include "zub/editor/viewport/toolbar.hpp"

#include <imgui.h>

#include <string>

#include "zub/editor/inspector/inspector.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/rig_tools/rig_mode.hpp"
#include "zub/editor/viewport/navigation.hpp"

namespace zub::editor::viewport {

// Entering canvas mode leaves rig mode, so that drags do not have two meanings. Leaving it does
// not bring rig mode back.
void toggle_canvas(EditorState& s) {
  s.canvas_mode = !s.canvas_mode;
  if (s.canvas_mode) s.rig_mode = false;
}

void toggle_rig(EditorState& s) {
  rig_tools::toggle_rig_mode(s);
  if (s.rig_mode) s.editor_camera.is_2d = false;  // rigs are fitted in 3D
}

bool rig_available(const EditorState& s) {
  return !s.playing && (rig_tools::selected_rig_owner(s) || rig_tools::selected_model(s));
}

void viewport_toolbar(EditorState& s, EditorUi& ui, bool rig) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, ImGui::GetStyle().ItemSpacing.y});
  const Controls& c = s.controls;
  // Draws one chip with its shortcut in the tooltip and keeps the next on the same row. It returns
  // the click, and the caller changes the flag.
  auto chip = [&](const char* icon, const char* label, bool on, Shortcut action, const char* tip) {
    bool clicked = ui::toolbar_chip(icon, label, on);
    ui::tooltip_on_hover(std::string(tip) + " (" + shortcut_text(c, action) + ")");
    ImGui::SameLine();
    return clicked;
  };
  if (chip("◇", "Wireframe", s.show_wireframe, Shortcut::wireframe, "Wireframe")) s.show_wireframe = !s.show_wireframe;
  if (chip("☀", "Lighting", s.show_lighting, Shortcut::lighting, "Lighting")) s.show_lighting = !s.show_lighting;
  if (chip("#", "Grid", s.show_grid, Shortcut::grid, "Grid")) s.show_grid = !s.show_grid;
  if (chip("⬚", "Colliders", s.show_colliders, Shortcut::colliders, "Show collider outlines"))
    s.show_colliders = !s.show_colliders;
  // The play test comes first, so while playing the chip is not drawn at all.
  if (!s.playing && chip("✏", "Canvas", s.canvas_mode, Shortcut::canvas, "Sketch movement paths")) toggle_canvas(s);
  if (rig && chip("◇", "Rig", s.rig_mode, Shortcut::rig, "Edit character rigs")) toggle_rig(s);
  if (chip("✨", "Volumes", s.show_volumes, Shortcut::volumes, "Preview post-processing volumes"))
    s.show_volumes = !s.show_volumes;
  if (chip("◫", "Diagram", s.diagram_open, Shortcut::diagram, "Visual logic for the selected object"))
    toggle_view(ui, s, View::diagram);
  if (assistant_available(s)) {
    // With no project open, the friendly name is used.
    const bool friendly = !s.project || s.project->config.quib.friendly;
    const char* name = friendly ? "Quib" : "Assistant";
    if (chip(friendly ? "●" : "✧", name, s.assistant_open, Shortcut::quib, name)) toggle_view(ui, s, View::quib);
  }
  if (s.playing) {
    // Called directly because this chip has no shortcut to show in a tooltip.
    if (ui::toolbar_chip("🎥", "Game camera", s.game_camera)) s.game_camera = !s.game_camera;
  }
  // Ends the row left open by the last SameLine. The pop below must match the push at the top.
  ImGui::NewLine();
  ImGui::PopStyleVar();
}

void camera_buttons(EditorState& s) {
  const Controls& c = s.controls;
  ui::ButtonSpec dim;
  dim.text.points = 13;
  // ImGui hides the text after ## but counts it in the widget's ID, so the label can be short and
  // still distinct.
  if (ui::button(s.editor_camera.is_2d ? "2D##dimension" : "3D##dimension", dim)) toggle_2d(s.editor_camera);
  ui::tooltip_on_hover("Toggle 2D / 3D (" + shortcut_text(c, Shortcut::dimension) + ")");
  ImGui::SameLine();
  ui::ButtonSpec big;
  big.text.points = 18;
  if (ui::button("⛶##frame", big)) s.focus_selection();
  ui::tooltip_on_hover("Frame selection (" + shortcut_text(c, Shortcut::frame) + ")");
  ImGui::SameLine();
  if (ui::button(s.editor_camera.auto_rotate ? "⟳##rotate" : "↻##rotate", big))
    s.editor_camera.auto_rotate = !s.editor_camera.auto_rotate;
  ui::tooltip_on_hover("Auto-rotate (" + shortcut_text(c, Shortcut::rotate) + ")");
}

}  // namespace zub::editor::viewport
