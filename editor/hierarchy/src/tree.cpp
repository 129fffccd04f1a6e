// The hierarchy tree: rows drawn with ImGui, actions collected for the panel.

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zub/editor/hierarchy/hierarchy.hpp"
#include "zub/editor/menus/buttons.hpp"
#include "zub/editor/text_rules.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/scene/components.hpp"

namespace zub::editor::hierarchy {
namespace {

constexpr const char* entity_payload = "zub_entity";
// The Objects tab in the panel tests for this same text, so the two must change together.
constexpr const char* sound_payload = "zub_sound";
// Skipped rows are measured with this height alone, so an ordinary row drawn at another height
// would throw off the positions of the rows after a gap.
constexpr float row_height = 24;

// Filled by position, so both palettes have to follow the field order of TreeColours.
const TreeColours light_colours{IM_COL32(111, 107, 122, 255), IM_COL32(104, 100, 115, 255),
                                IM_COL32(118, 81, 213, 255),  IM_COL32(36, 33, 45, 255),
                                IM_COL32(89, 52, 174, 255),   IM_COL32(255, 255, 255, 255)};
const TreeColours dark_colours{IM_COL32(145, 141, 158, 255), IM_COL32(181, 177, 192, 255),
                               IM_COL32(152, 117, 245, 255), IM_COL32(240, 238, 245, 255),
                               IM_COL32(217, 204, 255, 255), IM_COL32(41, 39, 47, 255)};
// Premultiplied bytes of the translucent row fills, as ImGui's straight colours.
ImU32 fill_of(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return ui::straight({r, g, b, a}); }

// Accepts just a payload of exactly Entity's size and copies the bytes out, because ImGui's buffer
// promises no alignment for the type.
std::optional<Entity> payload_entity(const ImGuiPayload* p) {
  if (!p || p->DataSize != sizeof(Entity)) return std::nullopt;
  Entity e;
  std::memcpy(&e, p->Data, sizeof e);
  return e;
}

// The point is the text's centre when centred, otherwise the middle of its left edge. Text of 10
// by 12 at (50, 100) starts at (45, 94) in the first case and at (50, 94) in the second.
void paint_text(ImDrawList* dl, std::string_view text, float points, ImVec2 at, ImU32 colour, bool centred) {
  ImFont* f = ui::font(ui::FontFamily::proportional, points);
  // Icons above U+FFFF are drawn through their atlas stand-ins; the log keeps the real text.
  const std::string drawn = ui::drawn_text(text);
  ImVec2 size = f->CalcTextSizeA(points, 1e9f, 0, drawn.data(), drawn.data() + drawn.size());
  if (centred) at = {at.x - size.x * 0.5f, at.y - size.y * 0.5f};
  else at.y -= size.y * 0.5f;
  dl->AddText(f, points, at, colour, drawn.data(), drawn.data() + drawn.size());
  ui::log_drawn_text({std::string(text), ui::DrawnKind::label, points, colour, {{at.x, at.y}, {at.x + size.x, at.y + size.y}}});
}

// Draws the field and ends the rename when the focus leaves it, or on Enter or Escape. A usual
// run: no flag on the first frame, which stores false; the focus arrives and stores true; from
// then on a lost focus commits the text.
void rename_row(const HierarchyRow& row, EditorState& state, ui::UiContext& ctx) {
  ImGuiID flag = ui::make_id("rename_focus_given", row.entity);
  std::string field_id = "##rename" + std::to_string(row.entity.index) + "_" + std::to_string(row.entity.generation);
  ImGuiID field = ImGui::GetID(field_id.c_str());
  // The flag is false once the focus was asked for and true once the field has held
  // it: ImGui hands the focus over a frame after it is asked for, and until then a
  // field without focus has not lost it.
  std::optional<bool> flag_value = ctx.memory.read<bool>(flag);
  const bool asked = flag_value.has_value();
  const bool given = flag_value.value_or(false);
  bool has_focus = ui::widget_has_focus(field);
  // The focus test comes first so that an Enter meant for something else is not consumed here.
  bool enter = has_focus && ui::consume_enter(ctx);
  // Tied to having held the focus once, not to holding it now, because the focus may already be
  // gone in the frame that sees the key. The cancel branch below depends on this to keep Escape
  // from committing.
  bool escape = given && ui::escape_pressed(ctx);
  ui::hierarchy_rename_field(state, static_cast<std::uint32_t>(row.depth), field_id, asked);
  if (!given && ui::widget_has_focus(field)) ctx.memory.store(flag, true);
  else if (!asked) ctx.memory.store(flag, false);
  if (given && !has_focus && !enter) {
    if (escape) cancel_rename(state);
    else commit_rename(state);
  } else if (escape) {
    cancel_rename(state);
  } else if (enter) {
    commit_rename(state);
  }
  // A flag left at true would make the next rename of this entity look as if it had already lost
  // its focus.
  if (!state.rename_text) ctx.memory.remove<bool>(flag);
}

}  // namespace

const TreeColours& tree_colours(bool light) { return light ? light_colours : dark_colours; }

// Clicks, drops and menus only append to actions, so the rows and the world hold still while the
// loop runs. rename_row is the exception: it commits or cancels on the spot.
void hierarchy_tree(std::span<const HierarchyRow> rows, EditorState& state, EditorUi& ui,
                    std::vector<HierarchyAction>& actions) {
  ui::UiContext* ctx = ui::current_ui();
  if (!ctx) return;
  World& world = state.world();
  const bool light = ui::light_theme();
  const TreeColours& c = tree_colours(light);
  const ImU32 accent = c.icon_selected;
  const bool searching = !trim_white_space(ui.search_query).empty();
  // Sets the vertical spacing to 1, which makes one row step 25. The early return above comes
  // before this push, which is popped at the end.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 1});
  ImDrawList* dl = ImGui::GetWindowDrawList();
  std::optional<Vec2> pointer = ui::pointer_hover_pos(*ctx);

  // Rows out of sight take their place as one gap: only the rows in sight, the one being
  // renamed, the one held by the pointer last frame and the one dragged are laid out.
  static const ImGuiID held_id = ui::make_id("hierarchy_held_row", std::string_view{});
  // ImGui drops an active item that is not submitted in a frame, so the held row must be laid out
  // even when scrolled away, or a drag that started on it would break off.
  const std::optional<Entity> held = ctx->memory.read<Entity>(held_id);
  std::optional<Entity> held_now;
  std::optional<Entity> dragged;
  if (const ImGuiPayload* p = ImGui::GetDragDropPayload(); p && p->IsDataType(entity_payload)) dragged = payload_entity(p);
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const float row_step = row_height + spacing;
  const ImRect clip = ImGui::GetCurrentWindow()->ClipRect;
  std::size_t gap = 0;
  auto close_gap = [&] {
    if (gap == 0) return;
    // ImGui adds the spacing after the dummy itself, so one spacing is taken off: 3 skipped rows
    // need 75, made of a 74-high dummy and 1.
    ImGui::Dummy({1, static_cast<float>(gap) * row_step - spacing});
    gap = 0;
  };

  auto kept = [&](const HierarchyRow& row) {
    return (state.rename_text && state.rename_target == row.entity) || held == row.entity || dragged == row.entity;
  };
  // Found only while one of them exists, so an idle frame's work follows the rows in sight.
  std::vector<std::size_t> kept_rows;
  if (state.rename_text || held || dragged)
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (kept(rows[i])) kept_rows.push_back(i);
  std::size_t next_kept_at = 0;

  for (std::size_t i = 0; i < rows.size(); ++i) {
    const HierarchyRow& row = rows[i];
    while (next_kept_at < kept_rows.size() && kept_rows[next_kept_at] < i) ++next_kept_at;
    // The kept indices ascend and the cursor into them never goes back, so the lookup adds a
    // single pass overall. With none left, the end of the list stands in.
    const std::size_t next_kept = next_kept_at < kept_rows.size() ? kept_rows[next_kept_at] : rows.size();
    if (i != next_kept) {
      // The cursor has not yet moved past the pending gap, so the gap's height is added by hand.
      const float top = ImGui::GetCursorScreenPos().y + static_cast<float>(gap) * row_step;
      if (!(top < clip.Max.y && top + row_height > clip.Min.y)) {
        // The rows up to the next one kept are all of one height: below the view they
        // are all out of sight, above it all until the first that reaches it (one row
        // fewer, for the rounding; the next turn looks at that one).
        std::size_t skip = next_kept - i;
        // With the list top at 0 and the view starting at 1000, (1000 - 24) / 25 gives 39 rows to
        // skip; row 39 ends at 999 and is skipped alone next, and row 40 is drawn. The division
        // can't go negative, since a row here ends at or above the view's start, and the minimum
        // of 1 keeps the loop moving.
        if (top < clip.Max.y)
          skip = std::min(skip, std::max<std::size_t>(
                                    1, static_cast<std::size_t>(std::floor((clip.Min.y - row_height - top) / row_step))));
        gap += skip;
        // One less than the skip, because the loop's own increment adds the last step.
        i += skip - 1;
        continue;
      }
    }
    // Must come before anything of this row is submitted, or the row would land where the gap
    // begins.
    close_gap();
    // Index and generation together form the ID, so equal names don't clash and a new entity in a
    // reused index does not inherit its predecessor's widget state.
    ImGui::PushID(static_cast<int>(row.entity.index));
    ImGui::PushID(static_cast<int>(row.entity.generation));
    if (state.rename_text && state.rename_target == row.entity) {
      rename_row(row, state, *ctx);
      ImGui::PopID();
      ImGui::PopID();
      continue;
    }
    float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::InvisibleButton("row", {width, row_height}, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    if (ImGui::IsItemActive()) held_now = row.entity;
    // Rows scrolled out of sight cost nothing beyond their space, unless one is being dragged.
    if (!ImGui::IsItemVisible() && !ImGui::IsItemActive()) {
      ImGui::PopID();
      ImGui::PopID();
      continue;
    }
    ImVec2 r0 = ImGui::GetItemRectMin(), r1 = ImGui::GetItemRectMax();
    // During a drag the source row is the active item, and without this flag the other rows would
    // not report the pointer over them.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    const bool selected = state.selected == row.entity;
    if (selected) {
      dl->AddRectFilled(r0, r1, fill_of(31, 26, 41, 43), 7);
      dl->AddRect(r0, r1, fill_of(36, 29, 48, 48), 7);
    } else if (hovered) {
      dl->AddRectFilled(r0, r1, fill_of(10, 10, 10, 10), 7);
    }
    // Each level indents by 14: a row at depth 2 has its x0 34 from the left edge. The arrow is
    // centred at x0 + 5, inside the 12 that row_click_actions treats as the arrow.
    const float x0 = r0.x + 6 + 14.0f * static_cast<float>(row.depth);
    const float cy = (r0.y + r1.y) * 0.5f;
    if (row.has_children) {
      // A search shows branches open whatever the collapsed set holds, matching the rows it was
      // given.
      bool open = searching || !ui.collapsed_entities.contains(row.entity);
      paint_text(dl, open ? "▾" : "▸", 11, {x0 + 5, cy}, c.arrow, true);
    }
    const float dim = row_dim_factor(world, row.entity);
    paint_text(dl, row.icon, 12, {x0 + 20, cy}, ui::faded(selected ? c.icon_selected : c.icon, dim), true);
    float name_width = std::max(r1.x - 8 - (x0 + 32), 10.0f);
    paint_text(dl, ui::fit_text(row.name, {13}, name_width), 13, {x0 + 32, cy},
               ui::faded(selected ? c.name_selected : c.name, dim), false);

    // Dragging the row carries its entity; the label follows the pointer.
    if (!state.playing && ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
      // ImGui copies these bytes, so the payload does not depend on the row staying alive;
      // payload_entity reads them back by the same size.
      ImGui::SetDragDropPayload(entity_payload, &row.entity, sizeof(Entity));
      ImGui::EndDragDropSource();
    }
    if (const ImGuiPayload* p = ImGui::GetDragDropPayload();
        p && p->IsDataType(entity_payload) && payload_entity(p) == row.entity && ImGui::IsItemActive() && pointer) {
      ImFont* f = ui::font(ui::FontFamily::proportional, 13);
      // At most as wide as the window: a name far longer is cut there.
      const std::string name = ui::drawn_text(ui::fit_text(row.name, {13}, ImGui::GetMainViewport()->Size.x));
      ImVec2 ts = f->CalcTextSizeA(13, 1e9f, 0, name.data(), name.data() + name.size());
      ImVec2 a{pointer->x + 12, pointer->y + 4};
      ImVec2 b{a.x + ts.x + 16, a.y + ts.y + 8};
      // The foreground list is not clipped by the scrolling child, so the label can follow the
      // pointer out of the panel.
      ImDrawList* top = ImGui::GetForegroundDrawList();
      top->AddRectFilled(a, b, c.drag_fill, 7);
      top->AddRect(a, b, accent, 7);
      top->AddText(f, 13, {a.x + 8, a.y + 4}, c.name_selected, name.data(), name.data() + name.size());
    }

    if (hovered && ui::pointer_button_clicked(*ctx, 0) && pointer)
      row_click_actions(row, pointer->x, x0, searching, ui::pointer_button_double_clicked(*ctx, 0), state.playing,
                        actions);

    if (ImGui::BeginDragDropTarget()) {
      // AcceptBeforeDelivery returns the payload while it still hovers, which allows the outline
      // to be drawn; the action waits for the release. The path is read by DataSize, without
      // relying on a terminating zero.
      if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(sound_payload, ImGuiDragDropFlags_AcceptBeforeDelivery |
                                                                                   ImGuiDragDropFlags_AcceptNoDrawDefaultRect)) {
        dl->AddRect(r0, r1, accent, 7, 0, 1.5f);
        if (p->IsDelivery())
          actions.push_back(action::DropAsset{row.entity, std::string(static_cast<const char*>(p->Data),
                                                                      static_cast<std::size_t>(p->DataSize))});
      }
      if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(entity_payload, ImGuiDragDropFlags_AcceptBeforeDelivery |
                                                                                    ImGuiDragDropFlags_AcceptNoDrawDefaultRect)) {
        auto dragged = payload_entity(p);
        float py = pointer ? pointer->y : cy;
        // One fraction feeds both the preview and the drop. The limits below must equal those in
        // drop_on_row, or the line shown would not match where the entity goes.
        float f = drop_fraction(py, r0.y, r1.y - r0.y);
        if (dragged && *dragged != row.entity) {
          if (f < 0.25f) dl->AddLine(r0, {r1.x, r0.y}, accent, 2);
          else if (f > 0.75f) dl->AddLine({r0.x, r1.y}, r1, accent, 2);
          else dl->AddRect(r0, r1, accent, 7, 0, 1.5f);
        }
        if (p->IsDelivery() && dragged)
          if (auto move = drop_on_row(world, row, *dragged, f, state.playing)) actions.push_back(*move);
      }
      ImGui::EndDragDropTarget();
    }
    // Last: the open menu's window would otherwise be the item the drop target asks about.
    if (ImGui::BeginPopupContextItem("row_menu")) {
      object_context_menu(actions, row.entity, state);
      ImGui::EndPopup();
    }
    ImGui::PopID();
    ImGui::PopID();
  }

  // Closes the gap of rows skipped at the end, so the scroll range covers the whole list and the
  // empty area starts below it.
  close_gap();
  // Stored for the next frame's lookup; with no row active the entry is removed, so nothing stays
  // laid out needlessly.
  if (held_now) ctx->memory.store(held_id, *held_now);
  else ctx->memory.remove<Entity>(held_id);

  // The empty area below the rows: deselect, drop as the last root, add a root.
  ImVec2 avail = ImGui::GetContentRegionAvail();
  // At least 40 high, so there is room to deselect or drop to the root even when the rows fill the
  // panel.
  ImGui::InvisibleButton("##hierarchy_empty", {std::max(avail.x, 1.0f), std::max(avail.y, 40.0f)},
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  ImVec2 e0 = ImGui::GetItemRectMin(), e1 = ImGui::GetItemRectMax();
  ui::record_ui_mark(*ctx, "hierarchy_empty", {{e0.x, e0.y}, {e1.x, e1.y}});
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && ui::pointer_button_clicked(*ctx, 0))
    actions.push_back(action::Select{std::nullopt});
  if (ImGui::BeginDragDropTarget()) {
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload(entity_payload, ImGuiDragDropFlags_AcceptBeforeDelivery |
                                                                                  ImGuiDragDropFlags_AcceptNoDrawDefaultRect)) {
      dl->AddRect({e0.x + 2, e0.y + 2}, {e1.x - 2, e1.y - 2}, accent, 6);
      if (p->IsDelivery())
        if (auto dragged = payload_entity(p)) actions.push_back(action::Move{*dragged, std::nullopt, after_last});
    }
    ImGui::EndDragDropTarget();
  }
  if (ImGui::BeginPopupContextItem("##add_root")) {
    add_root_menu(actions);
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar();
}

void object_context_menu(std::vector<HierarchyAction>& actions, Entity entity, EditorState& state) {
  if (ImGui::MenuItem("Frame")) {
    actions.push_back(action::SelectAndFrame{entity});
    ImGui::CloseCurrentPopup();
  }
  bool inactive = state.world().has<scene::Inactive>(entity);
  if (ImGui::MenuItem(inactive ? "Enable object" : "Disable object")) {
    // The current inactive state doubles as the wanted enabled state: an inactive object is asked
    // to become enabled, an active one to become disabled.
    actions.push_back(action::SetEnabled{entity, inactive});
    ImGui::CloseCurrentPopup();
  }
  // Only this part is greyed out while playing; framing and enabling above stay available.
  hierarchy_object_menu(!state.playing, actions, entity, state.controls);
}

void hierarchy_object_menu(bool enabled, std::vector<HierarchyAction>& actions, Entity entity,
                           const Controls& controls) {
  if (!enabled) ImGui::BeginDisabled();
  menus::MenuOpener add_child{"Add child", ui::soft_button_spec(enabled), {}, {}};
  menus::menu_opener(add_child, [&] { add_child_menu(actions, entity); });
  // The tooltip belongs to the last item drawn, so it has to follow the entry directly, clicked or
  // not.
  auto item = [&](std::string label, HierarchyAction a, const char* tooltip = nullptr) {
    if (menus::menu_entry(label, enabled)) actions.push_back(std::move(a));
    if (tooltip) ui::tooltip_on_hover(tooltip);
  };
  item("Rename    " + shortcut_text(controls, Shortcut::rename), action::BeginRename{entity});
  item("Duplicate    " + shortcut_text(controls, Shortcut::duplicate), action::Duplicate{entity});
  item("Save as Fab", action::SaveAsFab{entity}, "Save this object as a reusable asset in fabs/");
  item("Delete    " + shortcut_text(controls, Shortcut::delete_), action::Delete{entity});
  if (!enabled) ImGui::EndDisabled();
}

// An empty parent makes the new object a root; a given one makes it a child.
void new_object_kind_menu(std::vector<HierarchyAction>& actions, std::optional<Entity> parent) {
  for (const AddObjectEntry& e : add_object_entries())
    if (menus::menu_entry(e.name)) actions.push_back(action::AddChild{e.kind, parent});
}

void add_child_menu(std::vector<HierarchyAction>& actions, Entity entity) { new_object_kind_menu(actions, entity); }

void add_root_menu(std::vector<HierarchyAction>& actions) {
  for (const AddObjectEntry& e : add_object_entries()) {
    if (ui::button(add_root_label(e), {})) {
      actions.push_back(action::AddChild{e.kind, std::nullopt});
      // These are plain buttons, not menu entries, so the popup is closed explicitly after a
      // choice.
      ImGui::CloseCurrentPopup();
    }
  }
}

void add_object_button(bool enabled, std::vector<HierarchyAction>& actions) {
  menus::plus_menu_button("+##add_object", "Add an object to this scene", {}, enabled,
                          [&] { new_object_kind_menu(actions); });
}

// The extra ID level keeps this button and its popup apart from the one in the panel header, which
// uses the same label.
void add_object_scope(bool playing, std::vector<HierarchyAction>& actions) {
  ImGui::PushID("add_object_scope");
  add_object_button(!playing, actions);
  ImGui::PopID();
}

void objects_panel_header(bool playing, std::vector<HierarchyAction>& actions) {
  ui::panel_caption("OBJECTS");
  float button_width = ImGui::GetFrameHeight();
  // Places the button at the right edge. In a panel too narrow for that the offset becomes 0,
  // which ImGui takes as directly after the caption.
  ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - button_width, 0.0f));
  add_object_button(!playing, actions);
}

}  // namespace zub::editor::hierarchy
