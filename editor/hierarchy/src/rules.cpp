// The hierarchy's rules: rows, filter, drops, clicks, rename and the add-object kinds.

#include <algorithm>

#include "zub/editor/hierarchy/hierarchy.hpp"
#include "zub/editor/text_rules.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/list_helpers.hpp"
#include "zub/editor/ui/memory.hpp"
#include "zub/editor/ui/search.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::hierarchy {

// The match is exact and upper-case; any other label gets the plain circle.
std::string_view kind_icon(std::string_view kind_label) {
  static constexpr std::pair<std::string_view, std::string_view> icons[] = {
      {"CAMERA", "🎥"}, {"LIGHT", "☀"},  {"SPRITE", "▣"}, {"MODEL", "◆"},
      {"SOUND", "♪"},   {"VOLUME", "✨"}, {"SCRIPT", "✏"},
  };
  for (auto [label, icon] : icons)
    if (label == kind_label) return icon;
  return "○";
}

// Walks the forest depth-first with an explicit stack, so each parent's row comes before its
// children's. A non-empty query ignores the collapsed set, because a match may sit inside a closed
// branch.
std::vector<HierarchyRow> hierarchy_rows(const World& world, const std::unordered_set<Entity>& collapsed,
                                         std::string_view query) {
  const bool filtering = !query.empty();
  struct Pending {
    Entity entity;
    std::uint64_t depth, sibling_index;
    std::optional<Entity> parent;
  };
  std::vector<Pending> stack;
  std::vector<Entity> roots = scene::root_entities(world);
  // Pushed in reverse so that the first root is popped first: roots A, B go on as B, A and come
  // off as A, B. The children below follow the same pattern.
  for (std::size_t i = roots.size(); i-- > 0;) stack.push_back({roots[i], 0, i, std::nullopt});

  std::vector<HierarchyRow> rows;
  std::vector<Entity> children;
  while (!stack.empty()) {
    Pending p = stack.back();
    stack.pop_back();
    children.clear();
    if (auto c = world.get<scene::Children>(p.entity)) children = c->entities;
    rows.push_back(HierarchyRow{entity_display_name(world, p.entity),
                                kind_icon(object_kind_label(world, p.entity)), p.entity, p.depth,
                                p.sibling_index, p.parent, !children.empty()});
    // The collapsed entity's own row is already added, with has_children set, so its arrow can
    // still be drawn; only its descendants are left out.
    if (!filtering && collapsed.contains(p.entity)) continue;
    for (std::size_t i = children.size(); i-- > 0;) stack.push_back({children[i], p.depth + 1, i, p.entity});
  }
  if (!filtering) return rows;

  // From the last row up, so a match has already kept its parent when the parent's row comes.
  std::unordered_set<Entity> keep;
  // With A > B > C and a match on C alone, C keeps B, and B's turn then keeps A. Children of a
  // match are not kept unless they or their own descendants match.
  for (std::size_t i = rows.size(); i-- > 0;) {
    const HierarchyRow& row = rows[i];
    if (keep.contains(row.entity) ||
        ui::search_words_match(query, row.name, object_kind_label(world, row.entity))) {
      keep.insert(row.entity);
      if (row.parent) keep.insert(*row.parent);
    }
  }
  ui::keep_rows_in_set(rows, keep);
  return rows;
}

float row_dim_factor(const World& world, Entity entity) {
  return scene::is_active_in_hierarchy(world, entity) ? 1.0f : 0.45f;
}

// Gives 0 at the row's top edge and 1 at its bottom: a pointer at 118 over a 24-high row starting
// at 100 gives 0.75. The lower bound of 1 avoids dividing by zero.
float drop_fraction(float pointer_y, float row_top, float row_height) {
  return (pointer_y - row_top) / std::max(row_height, 1.0f);
}

// The middle half, both limits included, makes the dragged entity the row's last child. Above it
// the drop goes before the row, below it after the row, under the row's own parent.
std::optional<action::Move> drop_on_row(const World& world, const HierarchyRow& row, Entity dragged, float f,
                                        bool playing) {
  if (dragged == row.entity || playing) return std::nullopt;
  if (f >= 0.25f && f <= 0.75f) return action::Move{dragged, row.entity, after_last};
  // Among siblings A, B, C, dropping A on the lower quarter of B starts at index 2; A sits at 0,
  // before that, so the index becomes 1 and the order B, A, C. Dropping C on the upper quarter of
  // B keeps index 1 and gives A, C, B.
  std::uint64_t index = f > 0.75f ? row.sibling_index + 1 : row.sibling_index;
  std::optional<Entity> dragged_parent = scene::world_get_parent(world, dragged);
  // Two roots both have an empty parent and so compare equal, which sends them through the same
  // correction.
  if (dragged_parent == row.parent) {
    std::vector<Entity> siblings = row.parent ? scene::children_of(world, *row.parent) : scene::root_entities(world);
    auto at = std::find(siblings.begin(), siblings.end(), dragged);
    // Taking it out first shifts the later siblings up by one.
    if (at != siblings.end() && static_cast<std::uint64_t>(at - siblings.begin()) < index) --index;
  }
  return action::Move{dragged, row.parent, index};
}

// Everything left of x0 + 12, the indent included, counts as the arrow for a row with children,
// and such a click does not select. While searching the arrow is inert, since the filtered rows
// ignore collapsing.
void row_click_actions(const HierarchyRow& row, float pointer_x, float x0, bool searching, bool double_click,
                       bool playing, std::vector<HierarchyAction>& out) {
  if (!searching && row.has_children && pointer_x < x0 + 12) {
    out.push_back(action::ToggleExpanded{row.entity});
    return;
  }
  out.push_back(action::Select{row.entity});
  if (double_click && !playing) out.push_back(action::BeginRename{row.entity});
}

void begin_rename(EditorState& state, Entity entity) {
  state.rename_target = entity;
  state.rename_text = entity_display_name(state.world(), entity);
  // What is typed before the field holds the focus waits for it (the editor frame
  // holds keys for every field asked for).
  if (ui::UiContext* ctx = ui::current_ui()) ctx->memory.remove<bool>(ui::make_id("rename_focus_given", entity));
}

void commit_rename(EditorState& state) { commit_typed_rename(state); }

// A rename counts as running while rename_text holds a value; rename_target keeps its old entity,
// so it means nothing on its own.
void cancel_rename(EditorState& state) { state.rename_text.reset(); }

std::string add_root_label(const AddObjectEntry& entry) { return "Add " + std::string(entry.name); }

// Actions run in the order they were collected, after the tree is drawn. An earlier one may delete
// an entity that a later one names, hence the is_alive tests; a return inside the visitor skips
// just that action.
void apply_hierarchy_actions(EditorState& state, EditorUi& ui, std::span<const HierarchyAction> actions) {
  World& world = state.world();
  for (const HierarchyAction& a : actions) {
    std::visit(
        [&](const auto& act) {
          using T = std::decay_t<decltype(act)>;
          if constexpr (std::is_same_v<T, action::Select>) {
            // An empty entity clears the selection. The view is not moved for it, nor while
            // playing through the game camera.
            state.selected = act.entity;
            if (act.entity && !(state.playing && state.game_camera)) state.focus_selection();
          } else if constexpr (std::is_same_v<T, action::AddChild>) {
            state.add_object(act.kind, act.parent);
            // Opens the parent so that the new child is visible.
            if (act.parent) ui.collapsed_entities.erase(*act.parent);
          } else if constexpr (std::is_same_v<T, action::Delete>) {
            if (world.is_alive(act.entity)) state.delete_entity(act.entity);
          } else if constexpr (std::is_same_v<T, action::Duplicate>) {
            if (world.is_alive(act.entity)) state.duplicate_entity_into_scene(act.entity);
          } else if constexpr (std::is_same_v<T, action::Move>) {
            if (world.is_alive(act.entity) && (!act.parent || world.is_alive(*act.parent)))
              state.move_entity(act.entity, act.parent, act.index);
          } else if constexpr (std::is_same_v<T, action::BeginRename>) {
            if (!world.is_alive(act.entity)) return;
            begin_rename(state, act.entity);
          } else if constexpr (std::is_same_v<T, action::SelectAndFrame>) {
            if (!world.is_alive(act.entity)) return;
            state.selected = act.entity;
            state.focus_selection();
          } else if constexpr (std::is_same_v<T, action::ToggleExpanded>) {
            // erase returns how many entries it removed, so 0 means the entity was open and is now
            // collapsed.
            if (!ui.collapsed_entities.erase(act.entity)) ui.collapsed_entities.insert(act.entity);
          } else if constexpr (std::is_same_v<T, action::DropAsset>) {
            if (!world.is_alive(act.entity)) return;
            state.assign_sound_clip(act.entity, act.path);  // selects it and says so
          } else if constexpr (std::is_same_v<T, action::SaveAsFab>) {
            if (world.is_alive(act.entity)) state.report_error(state.create_prefab(act.entity));
          } else if constexpr (std::is_same_v<T, action::SetEnabled>) {
            if (!world.is_alive(act.entity)) return;
            // Enabled is stored as the absence of the Inactive tag. The world is touched only when
            // the state really changes.
            bool inactive = world.has<scene::Inactive>(act.entity);
            if (act.enabled && inactive) world.remove<scene::Inactive>(act.entity);
            else if (!act.enabled && !inactive) world.insert(act.entity, scene::Inactive{});
          }
        },
        a);
  }
}

}  // namespace zub::editor::hierarchy
