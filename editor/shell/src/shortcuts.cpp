/*
 * Turns the frame's key presses and dropped files into editor actions. handle_shortcuts works in
 * stages: an open modal or question stops everything, then save, play and help run even during
 * typing, and the remaining keys follow only when no widget has focus and the running game has not
 * captured input. Undo, delete and similar commands then go to the interface document, the diagram
 * under the pointer or the scene. Dropped files take a separate path, which imports them and may
 * place them in the scene.
 */
#include "zub/editor/shell/shortcuts.hpp"
#include "zub/editor/shell/recovery.hpp"

#include <algorithm>

#include "zub/editor/assets/preview_view.hpp"
#include "zub/editor/diagram_view/document.hpp"
#include "zub/editor/hierarchy/hierarchy.hpp"
#include "zub/editor/shell/editor_camera.hpp"
#include "zub/editor/shell/tool_windows.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/viewport/navigation.hpp"
#include "zub/editor/viewport/placement.hpp"
#include "zub/editor/viewport/toolbar.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/features.hpp"

namespace zub::editor {

// Without an interface document the scene is saved even when it has no changes; with one, only
// when it is dirty. Open diagrams are saved in either case.
void save_shown_documents(EditorState& s, EditorUi& ui) {
  // A script being edited in the Preview is saved there and stays open for editing.
  if (ui.preview_mode && ui.open_tab && ui.open_tab->editing) {
    assets::save_text_tab(*ui.open_tab, s);
  } else {
    // The interface shown over the scene leaves no change of the scene behind it.
    if (ui.interface_document) s.report_error(save_interface_document(*ui.interface_document, s));
    if (!ui.interface_document || s.scene_is_dirty()) s.report_error(s.save_scene());
  }
  save_diagram_documents(ui.diagram_view, s);
}

namespace {

using S = Shortcut;

// False when there is no pointer position. The edges of the rectangle count as inside.
bool over_main_view(const ui::UiContext& ctx, const EditorUi& ui) {
  auto p = ui::pointer_hover_pos(ctx);
  const Rect& r = ui.main_view_rect;
  return p && p->x >= r.x && p->x <= r.x + r.width && p->y >= r.y && p->y <= r.y + r.height;
}


// Most lines consume the key before testing whether the action is allowed, so a press during play
// is used up without effect. Rename tests the pointer first, which leaves the key for the Assets
// view.
void tool_shortcuts(EditorState& s, const EditorUi& ui, const Controls& c, editor::FrameInput& in) {
  if (consume_shortcut(c, in, S::frame)) s.focus_selection();
  if (consume_shortcut(c, in, S::wireframe)) s.show_wireframe = !s.show_wireframe;
  if (consume_shortcut(c, in, S::lighting)) s.show_lighting = !s.show_lighting;
  if (consume_shortcut(c, in, S::grid)) s.show_grid = !s.show_grid;
  if (consume_shortcut(c, in, S::colliders)) s.show_colliders = !s.show_colliders;
  if (consume_shortcut(c, in, S::canvas) && !s.playing) viewport::toggle_canvas(s);
  if (consume_shortcut(c, in, S::volumes)) s.show_volumes = !s.show_volumes;
  if (consume_shortcut(c, in, S::rig) && !s.playing && s.selected &&
      s.world().has<gamesys::Model>(*s.selected))
    viewport::toggle_rig(s);
  if (consume_shortcut(c, in, S::rotate)) s.editor_camera.auto_rotate = !s.editor_camera.auto_rotate;
  if (consume_shortcut(c, in, S::dimension)) viewport::toggle_2d(s.editor_camera);
  // Over the Assets view the key renames the asset under the pointer instead.
  if (!ui.pointer_over_assets && consume_shortcut(c, in, S::rename) && !s.playing && s.selected)
    hierarchy::begin_rename(s, *s.selected);
}

// Moves the camera only with the pointer over the open main view and no game camera in use.
void keyboard_camera(ui::UiContext& ctx, EditorState& s, const EditorUi& ui) {
  if (!ui.main_view_open || s.game_camera || !over_main_view(ctx, ui)) return;
  const Controls& c = s.controls;
  const editor::FrameInput& in = ctx.input.keys;
  // Opposite keys held together cancel out: right and left give 1 - 1 = 0.
  float x = shortcut_held(c, in, S::right) - shortcut_held(c, in, S::left);
  float y = shortcut_held(c, in, S::up) - shortcut_held(c, in, S::down);
  float z = shortcut_held(c, in, S::forward) - shortcut_held(c, in, S::back);
  bool fast = ui::modifier_held(ctx, static_cast<std::uint8_t>(c.gestures.fast_camera));
  // A long frame is capped at 0.1, so a stall of 0.5 seconds moves the camera by 0.1 seconds'
  // worth instead of making it jump.
  float dt = std::min(ui::frame_time_step(ctx), 0.1f);
  if (x != 0 || y != 0 || z != 0) {
    s.camera_navigate(x, y, z, dt, fast);
    // Asks for another frame at once, so that the movement goes on while the key is held.
    ui::request_repaint_after(ctx, 0);
  }
}

}  // namespace

// Recovery offers count only while their card is not hidden; otherwise a hidden card would block
// every shortcut.
bool question_card_open(const EditorState& s, const EditorUi& ui) {
  return ui.close_refused || s.scene_changed_on_disk || s.script_changed_on_disk ||
         (!recovery_offers().empty() && !recovery_card_hidden());
}

void handle_shortcuts(ui::UiContext& ctx, EditorState& s, EditorUi& ui) {
  // A modal or a question card asking something keeps every key to itself.
  if (asset_modal_open(ui) || question_card_open(s, ui)) return;
  const Controls& c = s.controls;
  editor::FrameInput& in = ctx.input.keys;
  // True for focus on any widget, not just a text field.
  const bool text_focus = !ui::no_widget_focused();
  const bool diagram_focus = false;  // the Diagram view keeps no focus yet

  // Always, also while typing.
  if (consume_shortcut(c, in, S::save)) save_shown_documents(s, ui);
  if (consume_shortcut(c, in, S::play)) {
    if (s.playing) s.stop_play();
    else start_play(s, ui);
  }
  if (consume_shortcut(c, in, S::help)) ui.help_open = !ui.help_open;
  bool release = false;
  // The release key is consumed only when there is something to release, so otherwise it stays
  // available to whatever has focus.
  if (ui.game_input_captured || (s.canvas_mode && !text_focus && !diagram_focus)) release = consume_shortcut(c, in, S::release);
  // Clearing the capture here lets this same press get past the check below, so it can also end
  // canvas mode further down.
  if (release && ui.game_input_captured) ui.game_input_captured = false;

  if (text_focus || (s.playing && ui.game_input_captured)) return;
  // These are all consumed before it is known what they will act on, so delete with nothing
  // selected is still used up.
  bool undo = consume_shortcut(c, in, S::undo);
  bool redo = consume_shortcut(c, in, S::redo);
  bool del = consume_shortcut(c, in, S::delete_);
  bool duplicate = consume_shortcut(c, in, S::duplicate);
  bool diagram = consume_shortcut(c, in, S::diagram);
  bool console = consume_shortcut(c, in, S::console);
  bool quib = consume_shortcut(c, in, S::quib);

  if (quib && assistant_available(s)) {
    bool was = s.assistant_open;
    toggle_view(ui, s, View::quib);
    // Set only on the change from closed to open, not when the same key closes the view.
    if (!was && s.assistant_open) ui.assistant_just_opened = true;
  }
  // Over the Diagram view its shortcuts act on the open diagram instead of the scene.
  // An open interface document takes the Diagram view's place, so its flag may be stale then.
  const bool diagram_commands = s.diagram_open && !ui.interface_document && ui.diagram_view.pointer_over_panel;
  // Redo wins if both arrive in one frame. The order of targets is the diagram under the pointer,
  // then the interface document, then the scene.
  if ((undo || redo) && diagram_commands) {
    if (redo) diagram_view::redo_diagram(ui.diagram_view, s);
    else diagram_view::undo_diagram(ui.diagram_view, s);
  } else if (undo || redo) {
    if (ui.interface_document) {
      if (redo) interface_redo(*ui.interface_document);
      else interface_undo(*ui.interface_document);
    } else if (redo) {
      s.redo();
    } else {
      s.undo();
    }
  }
  // diagram_commands was settled before this toggle, so opening or closing the view does not
  // redirect a delete pressed in the same frame.
  if (diagram) toggle_view(ui, s, View::diagram);
  if (console) toggle_view(ui, s, View::console);

  // Returning here keeps the tool keys, the camera and the scene's own delete and duplicate from
  // acting on the scene while an interface document is open.
  if (ui.interface_document) {
    if (del && !s.playing) delete_selected_element(*ui.interface_document);
    return;
  }
  tool_shortcuts(s, ui, c, in);
  keyboard_camera(ctx, s, ui);
  if (release) s.canvas_mode = false;
  if (diagram_commands) {
    if (del) diagram_view::delete_diagram_selection(ui.diagram_view, s);
    else if (duplicate) diagram_view::duplicate_diagram_selection(ui.diagram_view, s);
  } else if (!s.playing && s.selected) {
    if (del) {
      // The entity is copied out first, so the call does not depend on s.selected while the
      // deletion runs.
      Entity e = *s.selected;
      s.delete_entity(e);
    } else if (duplicate) {
      s.duplicate_entity_into_scene(*s.selected);
    }
  }
}

void handle_dropped_files(ui::UiContext& ctx, EditorState& s, EditorUi& ui) {
  // The list is taken over and emptied at once, so each drop is handled a single time.
  std::vector<std::filesystem::path> files = std::move(ui.dropped_files);
  ui.dropped_files.clear();
  if (files.empty()) return;
  auto pointer = ui::pointer_hover_pos(ctx);
  // Files dropped elsewhere, or during play, are still imported but get no object in the scene.
  bool placing = pointer && over_main_view(ctx, ui) && !s.playing;
  for (const auto& file : files) {
    auto imported = s.import_files(file);
    if (!imported) {
      s.report_error(imported);
      // One failed file does not stop the rest: of three files with a bad second one, the first
      // and third are still imported.
      continue;
    }
    // An import can succeed without giving a path, and then there is nothing to place.
    if (!*imported || !placing) continue;
    const std::string& path = **imported;
    Vec3 at = viewport::placement_point(s, ui, *pointer);
    // Sounds and sprites become objects at the pointer; other kinds are only imported.
    if (gamesys::is_sound_file(path)) s.add_sound_object(path, at);
    else if (asset_kind_label(path) == std::optional<std::string_view>("Sprites")) s.add_sprite_object(path, at);
  }
}

}  // namespace zub::editor
