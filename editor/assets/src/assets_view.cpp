// The Assets view's drawing: thin ImGui code over the rules of rules.hpp.

#include "zub/editor/assets/assets_view.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include <fmt/format.h>

#include "zub/core/text.hpp"
#include "zub/editor/assets/rules.hpp"
#include "zub/editor/menus/menus.hpp"
#include "zub/editor/new_asset.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/modal.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/search.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::assets {
namespace {

struct TileColours {
  // The tables in tile_colours fill these by position, so a reordered field needs both tables
  // reordered with it.
  ImU32 muted, strong, highlighted, ghost_fill, ghost_border;
};
// Both tables are built once, but the theme is asked on each call, so a theme switch shows at the
// next call. The reference stays valid for the life of the program.
const TileColours& tile_colours() {
  static const TileColours light{IM_COL32(111, 107, 122, 255), IM_COL32(104, 100, 115, 255),
                                 IM_COL32(89, 52, 174, 255), IM_COL32(255, 255, 255, 255),
                                 IM_COL32(118, 81, 213, 255)};
  static const TileColours dark{IM_COL32(145, 141, 158, 255), IM_COL32(181, 177, 192, 255),
                                IM_COL32(217, 204, 255, 255), IM_COL32(41, 39, 47, 255),
                                IM_COL32(152, 117, 245, 255)};
  return ui::light_theme() ? light : dark;
}

ImU32 error_colour() { return ui::light_theme() ? IM_COL32(196, 43, 75, 255) : IM_COL32(255, 143, 163, 255); }
ImU32 muted_colour() { return tile_colours().muted; }

// Selects the whole text of the focused field (1.86 has no call for it outside the callback).
void select_all_of(ImGuiID id, std::string_view text) {
  // Writes straight into ImGui's internal edit state. That state belongs to one field at a time,
  // so the id check keeps another field's selection from being changed.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.InputTextState.ID != id) return;
  g.InputTextState.Stb.select_start = 0;
  // The editor counts positions in characters, not bytes: "né" is three bytes long, yet its
  // selection ends at 2.
  g.InputTextState.Stb.select_end = ImTextCountCharsFromUtf8(text.data(), text.data() + text.size());
  g.InputTextState.Stb.cursor = g.InputTextState.Stb.select_end;
}

// The bottom row of a window: the accent button that confirms, then "Cancel".
// The dialog's buttons laid out from the right edge: the accent one outermost, Cancel
// left of it, both centred on the row.
void modal_buttons(std::string_view accent, std::string_view mark, bool& confirm, bool& close) {
  // Both sizes are needed before anything is drawn, because positions are worked out leftwards
  // from the right edge.
  const ImVec2 accent_size = ui::title_with_note_size(accent, std::nullopt);
  const ui::ButtonSpec cancel_spec = ui::soft_button_spec(true);
  const ImVec2 cancel_size = ui::button_size("Cancel", cancel_spec);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The edge lies at least as far right as both buttons and their gap need. With widths 80 and 60
  // and only 100 available, it becomes at.x + 148, and Cancel then starts exactly at at.x instead
  // of left of it.
  const float right = at.x + std::max(ImGui::GetContentRegionAvail().x, accent_size.x + cancel_size.x + 8);
  const float height = std::max(accent_size.y, cancel_size.y);
  ImGui::SetCursorScreenPos({right - accent_size.x, at.y + (height - accent_size.y) * 0.5f});
  // The flags are only ever set here, never cleared, so a confirm that the caller already took
  // from the Enter key survives.
  if (ui::title_with_note(accent, std::nullopt)) confirm = true;
  ui::log_drawn_text({std::string(accent), ui::DrawnKind::button, 13, 0, ui::last_item_rect()});
  ui::mark_last_item(mark);
  ImGui::SetCursorScreenPos({right - accent_size.x - 8 - cancel_size.x, at.y + (height - cancel_size.y) * 0.5f});
  if (ui::button("Cancel", cancel_spec)) close = true;
}

// Escape closes a window only while no popup (a drop-down list, a menu) is open over it.
bool escape_closes(ui::UiContext* ctx) { return ctx && ui::topmost_popup_is_current() && ui::consume_escape(*ctx); }

// Draws the label that follows the pointer during a sound drag. The foreground list puts it above
// the windows, and as it is no ImGui item it leaves the last item's state alone.
void sound_ghost(std::string_view name) {
  const TileColours& c = tile_colours();
  ImVec2 at = ImGui::GetIO().MousePos;
  std::string text = ui::drawn_text(fmt::format("\xE2\x99\xAA {}", name));
  const ui::TextSpec spec{13, c.highlighted};
  ImVec2 size = ui::text_size(text, spec);
  // The box sits 12 right of and 4 below the pointer, with 8 of padding at each side and 4 above
  // and below: a text 100 wide gives a box 116 wide.
  ImVec2 min{at.x + 12, at.y + 4};
  ImVec2 max{min.x + size.x + 16, min.y + size.y + 8};
  ImDrawList* dl = ImGui::GetForegroundDrawList();
  dl->AddRectFilled(min, max, c.ghost_fill, 7);
  dl->AddRect(min, max, c.ghost_border, 7, 0, 1);
  dl->AddText(ui::font_for(spec), 13, {min.x + 8, min.y + 4}, c.highlighted, text.data(), text.data() + text.size());
}

// Draws one file's tile, then turns this frame's input into an action. Item queries, the drag
// source and the menu come first, while the button is the last item and its id is pushed; what a
// click means for the category is decided at the end. The path is a view into the listing that
// asset_category_list holds, so it outlives an action that lists the project again.
void asset_tile(std::string_view path, const AssetKind& kind, EditorUi& ui,
                const std::optional<std::string>& scene_path, EditorState& state, ui::UiContext* ctx) {
  const std::string_view label = kind.label;
  // The path is the tile's identity; what it shows is a readable copy of its name.
  const std::string name = utf8_lossy(display_name(path));
  const bool current = scene_path && *scene_path == path;
  const bool previewed = ui.preview_mode && ui.preview_path && *ui.preview_path == path;
  const bool sounding = label == "Sounds" && state.previewed_sound_path() == path;
  const bool placeable = label == "Models" && placeable_model(path);
  const TileColours& c = tile_colours();
  // The open scene or the previewed file wins over the category's own strength. A sounding tile
  // gets the selected fill below but keeps its normal caption colour.
  const ImU32 caption = (current || previewed)                ? c.highlighted
                        : (kind.strong_caption || placeable) ? c.strong
                                                              : c.muted;
  const bool selected = current || previewed || sounding;
  ui::ButtonSpec spec;
  spec.text = {12, caption};
  spec.frameless = !selected;
  spec.padding = ImGui::GetStyle().FramePadding;
  if (selected) spec.fill = ImGui::GetColorU32(ImGuiCol_Header);
  spec.id = "tile";
  // Tiles share the id "tile", so the path is what tells apart equal captions such as
  // sprites/a.png and sprites/ui/a.png. It stays pushed until after the menu, which gives each
  // tile its own popup.
  ui::push_name_id(path);
  const bool pressed = ui::button(name, spec);
  // Read straight after the button, since ImGui answers for the last item and both values are
  // needed further down.
  const bool hovered = ImGui::IsItemHovered();
  const ui::UiRect rect = ui::last_item_rect();

  if (label == "Sounds") {
    if (ctx) ui::record_ui_mark(*ctx, "sound_asset", rect);
    // A name a scene cannot hold carries nothing; a double-click says why.
    if (!state.playing && is_valid_utf8(path) && ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
      // ImGui copies these bytes, so the view need not outlive the call. No terminating zero is
      // included; a receiver has to go by the payload's size.
      ImGui::SetDragDropPayload("zub_sound", path.data(), path.size());
      ImGui::EndDragDropSource();
    }
    // The payload is shared by the whole UI, so the active check makes only the dragged tile draw
    // the ghost. An invalid mouse position would give it no place to be drawn.
    const ImGuiPayload* payload = ImGui::GetDragDropPayload();
    if (ImGui::IsItemActive() && payload && payload->IsDataType("zub_sound") &&
        ImGui::IsMousePosValid(&ImGui::GetIO().MousePos))
      sound_ghost(name);
  }
  if (placeable && ctx) ui::record_ui_mark(*ctx, "model_asset", rect);
  ui::tooltip_on_hover(tile_tooltip(label, utf8_lossy(path)));

  // Same request as the menu's Rename entry, and like that entry it does nothing while the game is
  // playing.
  if (hovered && !state.playing && ctx && ui::f2_pressed(*ctx)) request_rename(ui, path);

  if (ImGui::BeginPopupContextItem("asset_menu")) {
    asset_context_menu(label, path, state, ui);
    ImGui::EndPopup();
  }
  ImGui::PopID();

  // Clicks as the frame input counts them, so a double click is one event; a keyboard
  // activation of the button counts as a click.
  const bool pointer_click = ctx && hovered && ui::pointer_button_clicked(*ctx, 0);
  // A mouse press of the button also sets pressed, in a frame with a release or a click. Leaving
  // those frames out keeps one mouse click from counting twice, once on the press and again on the
  // release.
  const bool keyboard = pressed && !ImGui::IsMouseReleased(ImGuiMouseButton_Left) &&
                        !ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  const bool clicked = pointer_click || keyboard;
  // Double and triple clicks are both asked for, so a third quick click still counts as a repeat.
  const bool repeated = ctx && hovered &&
                        (ui::pointer_button_double_clicked(*ctx, 0) || ui::pointer_button_triple_clicked(*ctx, 0));
  // Scenes act on the first click and return, so the preview code below never sees them.
  if (label == "Scenes") {
    if (clicked) switch_scene(state, ui, path);
    return;
  }
  // Only a repeated click places; a single one falls through and opens the tile like other files.
  if (label == "Fabs" && repeated) {
    place_fab(state, path);
    return;
  }
  if (label == "Interface") {
    if (clicked) open_interface_document(state, ui, path);
    return;
  }
  // A single click on the tile already previewed does nothing, so the preview is not opened again.
  // A repeated one opens a script, or places a sprite, sound or model; other categories ignore it.
  if (previewed) {
    if (!repeated) return;
    if (label == "Scripts") open_in_main_view(ui, state, path);
    else if (label == "Sprites" || label == "Sounds" || label == "Models") place_asset(state, ui, label, path);
    return;
  }
  if (clicked) open_in_main_view(ui, state, path);
}

}  // namespace

void asset_group_new_button(EditorState& state, EditorUi& ui, NewAssetKind kind) {
  std::string_view word = new_asset_word(kind);
  ui::ButtonSpec spec;
  spec.text = {12, ui::role_colour(ui::Role::accent)};
  spec.frame_on_hover = true;  // a quiet "+" at the row's end, as tall as the row's captions
  spec.padding = {5, 0};
  // ImGui shows only what stands before "##", so the button reads "+" while its id differs by
  // kind, as in "+##new_script".
  bool clicked = ui::button(fmt::format("+##new_{}", word), spec);
  ui::tooltip_on_hover(fmt::format("New {}", word));
  ui::mark_last_item(new_asset_mark(kind));
  if (clicked) open_new_asset_modal(state, ui, kind);
}

// Draws the row and reports the click without changing the open state, which the caller owns. Only
// the arrow's cell toggles; the icon, name and count do not react.
bool asset_category_header(const AssetKind& kind, std::size_t count, bool open, EditorState& state, EditorUi& ui) {
  const ui::SectionColours& colours = ui::section_colours(ui::light_theme());
  const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
  // The arrow's cell is as tall as the row's captions, so it sits level with them.
  const float row_height = ui::text_size("Ag", {12}).y;
  // Horizontal spacing is zero for the arrow alone and is popped before the labels, which use the
  // normal spacing. The pushed value reuses the current vertical spacing, so the row pitch is
  // unchanged.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, spacing.y});
  // Saved before the invisible button moves the cursor, because the arrow is painted over that
  // button's area afterwards.
  ImVec2 at = ImGui::GetCursorScreenPos();
  const float cell = ImGui::GetStyle().IndentSpacing;
  bool toggled = ImGui::InvisibleButton("##arrow", {cell, row_height});
  if (ui::UiContext* ctx = ui::current_ui())
    ui::record_ui_mark(*ctx, fmt::format("asset_category.{}", kind.label), ui::last_item_rect());
  // Centred in its cell: the toolkit puts an arrow's centre half its scaled size below the position.
  constexpr float arrow_scale = 0.8f;
  // With a cell of 21, a font size of 13 and a row height of 12, the position is 4 right and 0.8
  // down. The toolkit adds 6.5 and 5.2 to reach the centre, which lands at 10.5 and 6, the middle
  // of the cell.
  const float h = ImGui::GetFontSize();
  ImGui::RenderArrow(ImGui::GetWindowDrawList(),
                     {at.x + (cell - h) * 0.5f, at.y + row_height * 0.5f - h * 0.5f * arrow_scale}, colours.muted,
                     open ? ImGuiDir_Down : ImGuiDir_Right, arrow_scale);
  ImGui::PopStyleVar();
  ImGui::SameLine(0, 0);
  ui::label(kind.icon, {12, colours.accent});
  ImGui::SameLine();
  ui::label(kind.label, {12, colours.title, ui::FontFamily::semibold});
  ImGui::SameLine();
  ui::label(std::to_string(count), {11, colours.muted});
  if (auto create = category_create_kind(kind.label)) {
    ui::ButtonSpec probe;
    probe.text = {12};
    float width = ui::button_size("+", probe).x;
    float right = ImGui::GetWindowContentRegionMax().x;
    // The offset counts from the window's left: a content edge at 300 and a width of 10 give 290.
    // The lower bound keeps a very narrow panel from pushing the button left of the cursor's
    // column.
    ImGui::SameLine(std::max(right - width, ImGui::GetCursorPosX()));
    asset_group_new_button(state, ui, *create);
  }
  return toggled;
}

void asset_category_list(EditorState& state, bool searching, std::string_view query, EditorUi& ui,
                         const std::optional<std::string>& scene_path) {
  // This style stays pushed for the whole list, so each way out has to pop it, the early return
  // included.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 1});
  if (!state.project) {
    ui::label("No project open", {12, muted_colour()});
    ImGui::PopStyleVar();
    return;
  }
  // Sorted into categories again only when the files or the search changed. A tile's
  // action can list the project's files again (placing an SVG writes its PNG); the names
  // drawn after it point into the listing held here, not into the list being replaced.
  std::shared_ptr<AssetListing> listing = ui.asset_listing;
  if (!listing || !listing->made || !listing->stamp.matches(state.project_files, state.project_files_version) ||
      listing->searching != searching || listing->query != query) {
    // A new listing replaces the old one instead of being refilled, so whoever still holds the old
    // pointer keeps valid names.
    listing = std::make_shared<AssetListing>();
    listing->made = true;
    listing->stamp = ProjectFilesStamp::of(state.project_files, state.project_files_version);
    listing->searching = searching;
    listing->query = std::string(query);
    // The files are copied before they are sorted, because the categories hold views into this
    // copy. Changing the vector afterwards would leave those views dangling.
    listing->files = state.project_files;
    for (CategoryFiles& category : shown_categories(listing->files, searching, query))
      listing->categories.emplace_back(category.kind, std::move(category.files));
    ui.asset_listing = listing;
  }
  ImGuiStorage* storage = ImGui::GetStateStorage();
  for (const auto& [kind, files] : listing->categories) {
    std::string key = category_state_key(kind->label, searching);
    ImGui::PushID(key.c_str());
    // Made under the pushed category key, so the same "open" text gives each category its own
    // stored flag. Nothing stored yet means open.
    ImGuiID id = ImGui::GetID("open");
    bool open = storage->GetBool(id, true);
    // The arrow was already drawn with the old state when the click is reported, so it turns one
    // frame later, while the tiles follow the new state at once.
    if (asset_category_header(*kind, files.size(), open, state, ui)) {
      open = !open;
      storage->SetBool(id, open);
    }
    if (open) asset_browser(files, *kind, ui, scene_path, state);
    ImGui::PopID();
  }
  if (searching && listing->categories.empty()) ui::label("No matching assets.", {12, muted_colour()});
  ImGui::PopStyleVar();
}

void asset_browser(std::span<const std::string_view> files, const AssetKind& kind, EditorUi& ui,
                   const std::optional<std::string>& scene_path, EditorState& state) {
  // May be null. Tiles then record no marks and see no pointer clicks, and react only to keyboard
  // activation and the menu.
  ui::UiContext* ctx = ui::current_ui();
  if (files.empty()) {
    if (kind.label == "Models") {
      // Only queues a request; no dialog runs in the middle of drawing the list.
      if (ui::button("Import 3D models\xE2\x80\xA6")) ui.requests.push_back({EditorRequest::Kind::import_files_dialog});
      ui::mark_last_item("import_models");
    } else {
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetStyle().FramePadding.x);  // level with tile captions
      ui::label("None yet", {11, muted_colour()});
    }
    ui::vspace(4);
    return;
  }
  // Tiles are one line each: only those in view are drawn, the rest keep their room.
  ImGuiListClipper clipper;
  // The clipper reserves space from this step alone: a frame height of 19 plus the spacing of 1
  // pushed by asset_category_list makes 500 files take 10000. Change it together with anything
  // that alters a tile's height.
  clipper.Begin(static_cast<int>(files.size()), ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y);
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
      asset_tile(files[static_cast<std::size_t>(i)], kind, ui, scene_path, state, ctx);
  clipper.End();
  ui::vspace(4);
}

// Rename and Delete only record a request; their windows do the work later. The texture entry is
// the one that acts at once.
void asset_context_menu(std::string_view label, std::string_view path, EditorState& state, EditorUi& ui) {
  const bool enabled = !state.playing;
  if (texture_entry_shown(label, path) && menus::menu_entry("Use as selected object's texture", enabled))
    use_as_texture(state, path);
  if (menus::menu_entry("Rename\xE2\x80\xA6", enabled)) request_rename(ui, path);
  // The hint belongs to the last item, so it must directly follow its entry. The same holds for
  // Delete below.
  if (!enabled) ui::tooltip_on_hover("Stop the game first");
  if (menus::menu_entry("Delete\xE2\x80\xA6", enabled)) request_delete(ui, path);
  if (!enabled) ui::tooltip_on_hover("Stop the game first");
}

void assets_view(EditorState& state, EditorUi& ui) {
  std::string query = ui::search_query_lower(ui.search_query);
  // A copy, because clicking a scene tile may change the state's path halfway through the list;
  // the remaining tiles are still compared with the scene the frame began with.
  const std::optional<std::string> scene = state.scene_path;
  asset_category_list(state, !query.empty(), query, ui, scene);
  // Child windows count too, so the flag stays true while the pointer is over a nested scroll
  // area.
  ui.pointer_over_assets = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows);
}

// ---------------------------------------------------------------- windows

void rename_asset_window(EditorState& state, EditorUi& ui) {
  if (!ui.rename_request) return;
  ui::UiContext* ctx = ui::current_ui();
  const RenameParts parts = rename_parts(ui.rename_request->path);
  // Worked out before the field is drawn, so that Enter can be taken ahead of it. The text has to
  // stay the same as the name given to text_input, or the focus check never matches.
  const ImGuiID field = ImGui::GetID("##rename_asset_name");
  bool confirm = ctx && ui::widget_has_focus(field) && ui::consume_enter(*ctx);
  bool close = false;

  ImGui::PushItemWidth(440);
  ui::label("Rename", {19, ui::role_colour(ui::Role::scene_text), ui::FontFamily::semibold});
  ui::vspace(2);
  ui::label(location_line(parts.folder_label), {12, muted_colour()});
  ui::vspace(12);
  {
    ui::FrameStyle box;
    box.fill = ui::light_theme() ? IM_COL32(247, 246, 250, 255) : IM_COL32(37, 36, 43, 255);
    box.outline = ui::faded(ui::role_colour(ui::Role::accent), 0.6f);
    box.radii = {10, 10, 10, 10};
    box.margin = {12, 6, 6, 6};
    ui::begin_frame_box(box);
    // The suffix is shown beside the field and cannot be edited. If it takes 32, the width is 40
    // with its gap and the field gets 440 - 18 - 40 = 382; with only 150 available the result is
    // 92, which is raised to 120.
    const float suffix_width = parts.suffix.empty() ? 0 : ui::text_size(parts.suffix, {16}).x + 8;
    const float room = std::min(440.0f, ImGui::GetContentRegionAvail().x) - 18 - suffix_width;
    ImGui::SetNextItemWidth(std::max(room, 120.0f));
    // Reading the flag also clears it, so focus and selection happen once per request. Repeated
    // each frame, the selection would make every typed character replace the whole name.
    const bool focus = std::exchange(ui.rename_request->select_all, false);
    // Applies to the next item, so it must come before text_input, whereas the selection below
    // needs the field's id and must come after it.
    if (focus) ImGui::SetKeyboardFocusHere();
    ImGui::PushFont(ui::font(ui::FontFamily::proportional, 16));
    // A transparent field background lets the box drawn around it show through.
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ui::text_input("##rename_asset_name", ui.rename_request->name);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    if (focus) select_all_of(ImGui::GetItemID(), ui.rename_request->name);
    ui::log_drawn_text({ui.rename_request->name, ui::DrawnKind::field, 16, 0, ui::last_item_rect()});
    if (ctx) ui::record_ui_mark(*ctx, "rename_asset_name", ui::last_item_rect());
    if (!parts.suffix.empty()) {
      ImGui::SameLine();
      ui::label(parts.suffix, {16, muted_colour()});
    }
    ui::end_frame_box();
  }
  ui::vspace(6);
  ui::label("Scenes, Diagrams and scripts that use it are updated too. Enter to rename \xC2\xB7 Esc to cancel.",
            {11, muted_colour(), ui::FontFamily::proportional, 440});
  if (ui.rename_error) {
    ui::vspace(4);
    ui::label(*ui.rename_error, {12, error_colour(), ui::FontFamily::proportional, 440});
  }
  ui::vspace(12);
  modal_buttons("Rename", "rename_asset_ok", confirm, close);
  ImGui::PopItemWidth();

  // Escape is consumed only if Cancel was not pressed already.
  if (!close && escape_closes(ctx)) close = true;
  // Acting comes last because these calls may drop the request that the code above reads. Cancel
  // wins when both flags are set in one frame.
  if (close) cancel_rename(ui);
  else if (confirm) confirm_rename(state, ui);
}

namespace {

// Work the editor holds for the file that the file lacks: deleting it loses that too.
bool holds_unsaved_work(const EditorState& state, const EditorUi& ui, std::string_view path) {
  // A script counts when its open tab has changes; a file without a tab moves on to the next
  // checks.
  if (auto tab = state.script_tab_of(path); tab && state.script_tabs[*tab].dirty()) return true;
  if (ui.interface_document && ui.interface_document->path == path && ui.interface_document->dirty()) return true;
  // A Diagram counts only if it has both a save error and this path. The one in view and those in
  // the unsaved list are tested alike.
  auto diagram = [&](const DiagramEditState& d) { return d.save_error && d.path && *d.path == path; };
  return diagram(ui.diagram_view) || std::any_of(ui.diagram_view.unsaved.begin(), ui.diagram_view.unsaved.end(), diagram);
}

}  // namespace

void delete_asset_window(EditorState& state, EditorUi& ui) {
  if (!ui.delete_confirm_path) {
    ui.delete_users_of.reset();  // asked again later, it looks again
    return;
  }
  ui::UiContext* ctx = ui::current_ui();
  const std::string path = *ui.delete_confirm_path;
  bool confirm = false, close = false;
  ui::label("Delete asset?", {19, ui::role_colour(ui::Role::scene_text), ui::FontFamily::semibold});
  ui::vspace(8);
  // Found once per file asked about, not every frame: it reads the project's documents.
  if (ui.delete_users_of != path) {
    // An unset delete_users_of never equals a path, so the first frame of a request always
    // searches. Switching to another file searches again too.
    ui.delete_users = state.users_of_file(path);
    ui.delete_users_of = path;
  }
  // Decides both sentences together, so the promise of Ctrl+Z never appears beside the word
  // "permanently".
  const bool kept_aside = state.deleted_files_folder.has_value();
  ui::label(fmt::format("This will {}delete {}.", kept_aside ? "" : "permanently ", utf8_lossy(path)),
            {13, 0, ui::FontFamily::proportional, 420});
  if (!ui.delete_users.empty()) {
    std::string names;
    for (const std::string& user : ui.delete_users) {
      if (!names.empty()) names += ", ";
      names += utf8_lossy(user);
    }
    ui::vspace(4);
    ui::label(fmt::format("Still used by {}.", names), {13, error_colour(), ui::FontFamily::proportional, 420});
  }
  ui::label(kept_aside ? "Ctrl+Z brings it back until the project closes." : "This action cannot be undone.",
            {12, muted_colour()});
  // Checked every frame, unlike the users, so the warning goes away once the work is saved.
  if (holds_unsaved_work(state, ui, path)) {
    ui::vspace(8);
    ui::label(fmt::format("{} has unsaved changes; they are deleted with it.", utf8_lossy(path)),
              {12, error_colour(), ui::FontFamily::proportional, 420});
  }
  if (ui.delete_error) {
    ui::vspace(8);
    ui::label(*ui.delete_error, {12, error_colour(), ui::FontFamily::proportional, 420});
  }
  ui::vspace(14);
  // No Enter key is read for this window, so confirm can only come from the Delete button.
  modal_buttons("Delete", "delete_asset_ok", confirm, close);

  if (!close && escape_closes(ctx)) close = true;
  if (close) cancel_delete(ui);
  else if (confirm) confirm_delete(state, ui);
}

}  // namespace zub::editor::assets
