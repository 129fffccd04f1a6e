/*
 * Checks the rules behind the object tree by calling its functions directly, without drawing a
 * frame. The tests cover the rows a world yields, the actions that clicks and drops ask for, and
 * what those actions do to the world and the editor state. Scene builds a small world, and its
 * apply sends actions through apply_hierarchy_actions, after which the tests read back roots,
 * children, names or selection. The click test compares actions by variant index, so its numbers
 * depend on the order of the alternatives in HierarchyAction.
 */
#include "zub/editor/hierarchy/hierarchy.hpp"

#include <gtest/gtest.h>

#include "zub/editor/ui/test_harness.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::hierarchy {
namespace {

using ui::testing::UiHarness;

// A plain struct rather than a gtest fixture, so that table tests can build a fresh world for each
// case and no case sees the moves or renames of an earlier one.
struct Scene {
  UiHarness h;
  EditorUi ui = new_editor_ui({}, {});
  World& world() { return h.state->world(); }
  // The place among the roots comes from the given order, not from when the entity was spawned.
  Entity root(std::string_view name, std::uint32_t order) {
    Entity e = scene::spawn_with_transform(world(), name, scene::Transform{});
    world().insert(e, scene::RootOrder{order});
    return e;
  }
  // Appends after the parent's existing children. The entity gets no RootOrder here, unlike one
  // made by root().
  Entity child(std::string_view name, Entity parent) {
    Entity e = scene::spawn_with_transform(world(), name, scene::Transform{});
    scene::set_parent(world(), e, parent, after_last);
    return e;
  }
  // The query goes straight to hierarchy_rows, without the search_query_lower step that the panel
  // performs, so queries here are written in lower case.
  std::vector<std::string> names(std::string_view query = "") {
    std::vector<std::string> out;
    for (const HierarchyRow& r : hierarchy_rows(world(), ui.collapsed_entities, query)) out.push_back(r.name);
    return out;
  }
  std::vector<std::string> root_names() {
    std::vector<std::string> out;
    for (Entity e : scene::root_entities(world())) out.push_back(entity_display_name(world(), e));
    return out;
  }
  // Reads RootOrder from each root without a null check, so a root lacking the component would
  // crash the test instead of failing it.
  std::vector<std::uint32_t> root_orders() {
    std::vector<std::uint32_t> out;
    for (Entity e : scene::root_entities(world())) out.push_back(world().get<scene::RootOrder>(e)->value);
    return out;
  }
  void apply(std::vector<HierarchyAction> actions) { apply_hierarchy_actions(*h.state, ui, actions); }
};

using Names = std::vector<std::string>;

// A is spawned first but has order 1, so B with order 0 leads. The sibling index counts within one
// parent: A is 1 among the roots, while C is 0 under A although it is the third row.
TEST(HierarchyRows, RootsInRootOrderEachFollowedByItsSubtree) {
  Scene s;
  Entity a = s.root("A", 1);
  s.root("B", 0);
  Entity c = s.child("C", a);
  auto rows = hierarchy_rows(s.world(), s.ui.collapsed_entities, "");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(s.names(), (Names{"B", "A", "C"}));
  EXPECT_EQ(rows[1].sibling_index, 1u);
  EXPECT_TRUE(rows[1].has_children);
  EXPECT_EQ(rows[2].entity, c);
  EXPECT_EQ(rows[2].depth, 1u);
  EXPECT_EQ(rows[2].parent, a);
  EXPECT_EQ(rows[2].sibling_index, 0u);
  EXPECT_EQ(rows[0].icon, "○");

  // Folding hides the subtree but keeps the folded row itself.
  s.ui.collapsed_entities.insert(a);
  EXPECT_EQ(s.names(), (Names{"B", "A"}));
  // A search opens folded rows.
  EXPECT_EQ(s.names("c"), (Names{"A", "C"}));
}

TEST(HierarchyRows, SearchKeepsMatchesWithTheirAncestors) {
  Scene s;
  Entity rig = s.root("Rig", 0);
  Entity cam = s.child("Main Camera", rig);
  s.world().insert(cam, gamesys::Camera{});
  Entity other = s.root("Camera", 1);
  s.world().insert(other, gamesys::Camera{});
  Entity lamp = s.root("main lamp", 2);
  s.world().insert(lamp, gamesys::Light{});
  s.root("Light Probe", 3);
  struct Case {
    const char* query;
    Names rows;
  };
  // Each word of the query must match, in any order and as part of a word: "cam main" finds "Main
  // Camera" but neither "Camera" nor "main lamp". Rig matches nothing itself and is listed because
  // its child does. "main lamp" answers to "light" through its Light component.
  const Case cases[] = {
      {"cam main", {"Rig", "Main Camera"}},
      {"light", {"main lamp", "Light Probe"}},  // a kind label or a name
      {"camera", {"Rig", "Main Camera", "Camera"}},
      {"nothing", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(s.names(c.query), c.rows) << c.query;
  EXPECT_EQ(hierarchy_rows(s.world(), s.ui.collapsed_entities, "cam main")[1].icon, "🎥");
}

TEST(HierarchyDrop, LandsWhereTheRowSays) {
  // dragged and target index the roots X, Y, Z, and f is how far down the target row the pointer
  // is, from 0 at the top to 1 at the bottom.
  struct Case {
    const char* name;
    int dragged, target;
    float f;
    bool playing;
    Names roots;  // after the drop; empty: no move
    Names children_of_target;
  };
  // For the first case, X is dropped at 0.1 of Z's row. Taking X out leaves Y, Z, so "just before
  // Z" is index 1, not 2, and the result is Y, X, Z. At 0.5 the same drop puts X under Z instead.
  const Case cases[] = {
      {"upper quarter of a later sibling: just before it", 0, 2, 0.1f, false, {"Y", "X", "Z"}, {}},
      {"lower quarter of a later sibling: just after it", 0, 1, 0.9f, false, {"Y", "X", "Z"}, {}},
      {"upper quarter of an earlier sibling", 2, 0, 0.2f, false, {"Z", "X", "Y"}, {}},
      {"middle half: last child", 0, 2, 0.5f, false, {"Y", "Z"}, {"X"}},
      {"own row", 1, 1, 0.1f, false, {}, {}},
      {"while playing", 0, 2, 0.1f, true, {}, {}},
  };
  for (const Case& c : cases) {
    Scene s;
    Entity e[] = {s.root("X", 0), s.root("Y", 1), s.root("Z", 2)};
    // The roots have orders 0, 1, 2 and no children, so rows[i] is the row of e[i] and one target
    // index serves both.
    auto rows = hierarchy_rows(s.world(), s.ui.collapsed_entities, "");
    auto move = drop_on_row(s.world(), rows[c.target], e[c.dragged], c.f, c.playing);
    if (c.roots.empty()) {
      EXPECT_FALSE(move) << c.name;
      continue;
    }
    ASSERT_TRUE(move) << c.name;
    s.apply({*move});
    EXPECT_EQ(s.root_names(), c.roots) << c.name;
    // Checked for sibling drops as well, where the list must stay empty to show that the row was
    // not nested under its target.
    Names kids;
    for (Entity k : scene::children_of(s.world(), e[c.target])) kids.push_back(entity_display_name(s.world(), k));
    EXPECT_EQ(kids, c.children_of_target) << c.name;
  }
}

// C starts without a RootOrder. Moving it with no parent and after_last must give it one past B's,
// hence the orders 0, 1, 2.
TEST(HierarchyDrop, ChildDroppedOnTheEmptyAreaBecomesTheLastRoot) {
  Scene s;
  Entity a = s.root("A", 0);
  s.root("B", 1);
  Entity c = s.child("C", a);
  s.apply({action::Move{c, std::nullopt, after_last}});
  EXPECT_EQ(s.root_names(), (Names{"A", "B", "C"}));
  EXPECT_EQ(s.root_orders(), (std::vector<std::uint32_t>{0, 1, 2}));
}

// row_click_actions gets no world, so the rows can carry made-up entity handles.
TEST(HierarchyClick, ArrowTogglesSelectAndRename) {
  HierarchyRow parent{"P", "○", Entity{1, 0}, 0, 0, std::nullopt, true};
  HierarchyRow leaf{"L", "○", Entity{2, 0}, 1, 0, Entity{1, 0}, false};
  struct Case {
    const char* name;
    const HierarchyRow* row;
    float x;
    bool searching, double_click, playing;
    std::vector<std::size_t> tags;
  };
  const float x0 = 6;
  // Tag 0 is Select, 5 is BeginRename and 7 is ToggleExpanded. The arrow zone toggles just when
  // the row has children and no search is active, since a search shows folded rows open anyway;
  // otherwise a click there selects. A double click selects before it renames, and playing drops
  // the rename.
  const Case cases[] = {
      {"left of the arrow edge", &parent, x0 + 11, false, false, false, {7}},
      {"left of the arrow edge while searching", &parent, x0 + 11, true, false, false, {0}},
      {"no children", &leaf, x0 + 11, false, false, false, {0}},
      {"name", &parent, x0 + 40, false, false, false, {0}},
      {"double click", &parent, x0 + 40, false, true, false, {0, 5}},
      {"double click while playing", &parent, x0 + 40, false, true, true, {0}},
  };
  for (const Case& c : cases) {
    std::vector<HierarchyAction> out;
    row_click_actions(*c.row, c.x, x0, c.searching, c.double_click, c.playing, out);
    std::vector<std::size_t> tags;
    for (auto& a : out) tags.push_back(a.index());
    EXPECT_EQ(tags, c.tags) << c.name;
  }
}

TEST(HierarchyRename, TrimmedTextOrTheOldName) {
  struct Case {
    const char* typed;
    const char* name;
  };
  // The last case has an ideographic space in front and a tab behind, so trimming must handle more
  // than ASCII blanks while leaving the accented letter whole.
  const Case cases[] = {{"  Hero ", "Hero"}, {"   ", "Old"}, {"", "Old"}, {"\u3000Néo\t", "Néo"}};
  for (const Case& c : cases) {
    Scene s;
    Entity e = s.root("Old", 0);
    s.apply({action::BeginRename{e}});
    ASSERT_EQ(s.h.state->rename_text, "Old");
    s.h.state->rename_text = c.typed;
    commit_rename(*s.h.state);
    EXPECT_FALSE(s.h.state->rename_text);
    EXPECT_EQ(s.world().get<scene::Name>(e)->value, c.name) << c.typed;
  }
}

TEST(HierarchyActions, AppliedInOrder) {
  Scene s;
  Entity a = s.root("A", 0);
  Entity b = s.root("B", 1);
  s.ui.collapsed_entities.insert(a);
  // Disabling A twice must leave it disabled, not flip it back. B is deleted midway, so the later
  // Move and SetEnabled name a dead entity and must not bring it back among the roots. B's folded
  // mark, set by the first action, outlives the deletion.
  s.apply({action::ToggleExpanded{b}, action::SetEnabled{a, false}, action::SetEnabled{a, false},
           action::Select{b}, action::Delete{b}, action::Move{b, std::nullopt, 0}, action::SetEnabled{b, false}});
  EXPECT_TRUE(s.ui.collapsed_entities.contains(b));
  EXPECT_TRUE(s.world().has<scene::Inactive>(a));
  EXPECT_FALSE(s.h.state->selected);  // the deleted selection is cleared
  EXPECT_EQ(s.root_names(), (Names{"A"}));
  // Adding under a folded object opens it.
  s.apply({action::AddChild{7, a}, action::SetEnabled{a, true}});
  EXPECT_FALSE(s.ui.collapsed_entities.contains(a));
  EXPECT_EQ(scene::children_of(s.world(), a).size(), 1u);
  EXPECT_FALSE(s.world().has<scene::Inactive>(a));
}

TEST(HierarchyActions, SelectFramesUnlessTheGameCameraIsShownWhilePlaying) {
  Scene s;
  Entity a = s.root("A", 0);
  // A is put away from the origin so that framing it would shift the camera target's x; otherwise
  // an unchanged x would prove nothing.
  s.world().get_mut<scene::Transform>(a)->translation = {10, 0, 0};
  scene::propagate_transforms(s.world());
  EditorState& st = *s.h.state;
  st.playing = true;
  st.game_camera = true;
  Vec3 before = st.editor_camera.target;
  s.apply({action::Select{a}});
  EXPECT_EQ(st.selected, a);
  EXPECT_EQ(st.editor_camera.target.x, before.x);
  s.apply({action::SelectAndFrame{a}});
  // Framing may start a gradual move or jump at once, so either sign of it is accepted.
  EXPECT_TRUE(st.editor_camera.focusing || st.editor_camera.target.x != before.x);
}

TEST(HierarchyDim, InactiveAncestorsDimTheirSubtree) {
  Scene s;
  Entity a = s.root("A", 0);
  Entity c = s.child("C", a);
  Entity d = s.child("D", c);
  Entity b = s.root("B", 1);
  s.world().insert(a, scene::Inactive{});
  EXPECT_EQ(row_dim_factor(s.world(), a), 0.45f);
  EXPECT_EQ(row_dim_factor(s.world(), c), 0.45f);
  EXPECT_EQ(row_dim_factor(s.world(), d), 0.45f);
  EXPECT_EQ(row_dim_factor(s.world(), b), 1.0f);
}

TEST(AddObjectMenus, FourteenKindsInMenuOrder) {
  auto entries = add_object_entries();
  ASSERT_EQ(entries.size(), 14u);
  std::vector<int> kinds;
  for (auto& e : entries) kinds.push_back(e.kind);
  // Kinds are identifiers, not positions: entry 3 is Pyramid with kind 6, and 8 is not offered.
  // Code that takes a kind must read it from the entry instead of using the menu index.
  EXPECT_EQ(kinds, (std::vector<int>{7, 0, 1, 6, 2, 4, 5, 3, 9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(entries[3].name, "Pyramid");
  EXPECT_EQ(entries[7].name, "Quad");
  EXPECT_EQ(add_root_label(entries[10]), "Add Camera (2D)");
}

}  // namespace
}  // namespace zub::editor::hierarchy
