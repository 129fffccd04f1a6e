// The tree and panel drawn in a headless ImGui frame with synthetic input.

#include <gtest/gtest.h>

#include "zub/editor/hierarchy/hierarchy.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/search.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::hierarchy {
namespace {

using ui::testing::UiHarness;

struct PanelFixture : ::testing::Test {
  UiHarness h;
  EditorUi ui = new_editor_ui({}, {});
  std::vector<HierarchyAction> actions;
  ui::DrawnTextLog log;

  PanelFixture() { ui::apply_theme(true); }
  World& world() { return h.state->world(); }
  Entity root(std::string_view name, std::uint32_t order) {
    Entity e = scene::spawn_with_transform(world(), name, scene::Transform{});
    world().insert(e, scene::RootOrder{order});
    return e;
  }
  // One frame of the tree alone, in a window at the top left, scrolled down by `scroll`
  // points; `drawn_from` and `drawn_to` are where the tree started and where its last
  // item (the empty area) starts.
  void tree_frame(float scroll = 0) {
    actions.clear();
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({300, 400});
      ImGui::Begin("tree", nullptr, ImGuiWindowFlags_NoDecoration);
      if (scroll > 0) ImGui::SetScrollY(scroll);
      drawn_from = ImGui::GetCursorScreenPos().y;
      auto rows = hierarchy_rows(world(), ui.collapsed_entities, ui::search_query_lower(ui.search_query));
      hierarchy_tree(rows, *h.state, ui, actions);
      drawn_to = ImGui::GetItemRectMin().y;
      ImGui::End();
    });
  }
  float drawn_from = 0, drawn_to = 0;
  // A primary-button drag in small steps, one tree frame each; `actions` holds the drop's.
  void drag_in_tree(Vec2 from, Vec2 to) {
    h.move(from);
    tree_frame();
    h.button_down(0, from);
    tree_frame();
    for (int i = 1; i <= 4; ++i) {
      h.move({from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4});
      tree_frame();
    }
    h.button_up(0, to);
    tree_frame();
  }
  void panel_frame() {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({300, 400});
      ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
      hierarchy_panel(ui, *h.state);
      ImGui::End();
    });
  }
  Vec2 centre_of(std::string_view text) {
    const ui::DrawnText* t = log.find(text);
    EXPECT_TRUE(t) << text;
    if (!t) return {};
    return {(t->rect.min.x + t->rect.max.x) * 0.5f, (t->rect.min.y + t->rect.max.y) * 0.5f};
  }
  std::vector<std::size_t> tags() {
    std::vector<std::size_t> out;
    for (auto& a : actions) out.push_back(a.index());
    return out;
  }
};

TEST_F(PanelFixture, DoubleClickSelectsThenRenamesUnlessPlaying) {
  Entity e = root("Crate", 0);
  for (bool playing : {false, true}) {
    h.state->playing = playing;
    tree_frame();
    Vec2 at = centre_of("Crate");
    h.click(at, 0, 1);
    tree_frame();
    EXPECT_EQ(tags(), (std::vector<std::size_t>{0})) << playing;
    h.advance(0.1);
    h.click(at, 0, 2);
    tree_frame();
    if (playing) {
      EXPECT_EQ(tags(), (std::vector<std::size_t>{0}));
    } else {
      ASSERT_EQ(tags(), (std::vector<std::size_t>{0, 5}));
      EXPECT_EQ(std::get<action::BeginRename>(actions[1]).entity, e);
    }
    h.advance(1.0);
  }
}

// Opened by a double-click, typed into over the following frames, then ended.
TEST_F(PanelFixture, RenameFieldKeepsWhatIsTypedUntilItEnds) {
  enum class End { enter, escape, click_elsewhere };
  const std::pair<End, const char*> cases[] = {
      {End::enter, "Box"}, {End::escape, "Crate"}, {End::click_elsewhere, "Box"}};
  Entity e = root("Crate", 0);
  for (auto [end, expected] : cases) {
    world().get_mut<scene::Name>(e)->value = "Crate";
    h.advance(1.0);
    panel_frame();
    Vec2 at = centre_of("Crate");
    h.click(at, 0, 1);
    panel_frame();
    h.advance(0.1);
    h.click(at, 0, 2);
    panel_frame();
    ASSERT_EQ(h.state->rename_text, "Crate");
    for (int i = 0; i < 3; ++i) panel_frame();  // the field shows and takes the focus
    EXPECT_EQ(h.state->rename_text, "Crate") << "the field closed by itself";
    h.type("Box");
    panel_frame();
    EXPECT_EQ(h.state->rename_text, "Box");
    switch (end) {
      case End::enter: h.tap("Enter"); break;
      case End::escape: h.tap("Escape"); break;
      case End::click_elsewhere: h.click({150, 380}); break;  // the empty area below the rows
    }
    panel_frame();
    panel_frame();
    EXPECT_FALSE(h.state->rename_text) << expected;
    EXPECT_EQ(world().get<scene::Name>(e)->value, expected);
  }
}

TEST_F(PanelFixture, RowDraggedOntoTheEmptyAreaBecomesTheLastRoot) {
  root("A", 0);
  Entity b = root("B", 1);
  root("C", 2);
  tree_frame();
  Vec2 from = centre_of("B");
  auto empty = ui::ui_mark(h.ui, "hierarchy_empty");
  ASSERT_TRUE(empty);
  Vec2 to{empty->min.x + 40, empty->min.y + 30};
  drag_in_tree(from, to);
  ASSERT_EQ(tags(), (std::vector<std::size_t>{4}));
  auto move = std::get<action::Move>(actions[0]);
  EXPECT_EQ(move.entity, b);
  EXPECT_FALSE(move.parent);
  EXPECT_EQ(move.index, after_last);
}

TEST_F(PanelFixture, RowDroppedOnTheUpperQuarterOfALaterSiblingLandsJustBeforeIt) {
  Entity a = root("A", 0);
  root("B", 1);
  root("C", 2);
  tree_frame();
  Vec2 from = centre_of("A");
  Vec2 c = centre_of("C");
  Vec2 to{c.x, c.y - 12 + 3};  // rows are 24 high: 3 below the top edge of C's row
  drag_in_tree(from, to);
  ASSERT_EQ(tags(), (std::vector<std::size_t>{4}));
  auto move = std::get<action::Move>(actions[0]);
  EXPECT_EQ(move.entity, a);
  EXPECT_EQ(move.index, 1u);
  apply_hierarchy_actions(*h.state, ui, actions);
  std::vector<std::string> names;
  for (Entity e : scene::root_entities(world())) names.push_back(entity_display_name(world(), e));
  EXPECT_EQ(names, (std::vector<std::string>{"B", "A", "C"}));
}

// A row dropped before a root whose subtree is a large part of the scene, then the
// move undone and redone: the subtree's entities keep their handles throughout, and
// the moved root, which keeps its place in the world, comes back where it stood.
TEST_F(PanelFixture, DropBeforeALargeSubtreeIsUndoneKeepingTheOtherEntities) {
  const Entity big = root("Big", 0);
  std::vector<Entity> children;
  for (int i = 0; i < 2500; ++i) {
    children.push_back(scene::spawn_with_transform(world(), "c" + std::to_string(i), scene::Transform{}));
    scene::append_child_unchecked(world(), children.back(), big);
  }
  const Entity other = root("Other", 1);
  scene::Transform& placed = *world().get_mut<scene::Transform>(other);
  placed.translation = {1, 2, 3};
  placed.rotation = quat_from_axis_angle({0.3f, 1, 0.2f}, 0.7f);
  placed.scale = {2, 2, 2};
  scene::propagate_transforms(world());
  ui.collapsed_entities.insert(big);
  h.state->sync_history(true);
  const SceneFile before = capture_editor_scene(world());
  tree_frame();
  const Vec2 from = centre_of("Other");
  const Vec2 b = centre_of("Big");
  drag_in_tree(from, {b.x, b.y - 12 + 3});
  apply_hierarchy_actions(*h.state, ui, actions);
  h.state->sync_history(true);
  ASSERT_EQ(scene::root_entities(world()), (std::vector<Entity>{other, big}));
  const SceneFile after = capture_editor_scene(world());
  auto kept = [&](const char* what) {
    EXPECT_EQ(scene::children_of(world(), big), children) << what;
    EXPECT_TRUE(world().is_alive(other)) << what;
  };
  h.state->undo();
  h.state->sync_history(true);
  kept("undo");
  EXPECT_TRUE(same_document(capture_editor_scene(world()), before));
  h.state->redo();
  h.state->sync_history(true);
  kept("redo");
  EXPECT_TRUE(same_document(capture_editor_scene(world()), after));
}

TEST_F(PanelFixture, AddMenuOfTheEmptyAreaAddsARoot) {
  root("A", 0);
  tree_frame();
  auto empty = ui::ui_mark(h.ui, "hierarchy_empty");
  ASSERT_TRUE(empty);
  Vec2 at{empty->min.x + 20, empty->min.y + 10};
  h.move(at);
  tree_frame();
  h.button_down(1, at);
  tree_frame();
  h.button_up(1, at);
  tree_frame();
  tree_frame();
  ASSERT_TRUE(log.contains("Add Camera (2D)"));
  Vec2 entry = centre_of("Add Camera (2D)");
  h.move(entry);
  tree_frame();
  h.button_down(0, entry);
  tree_frame();
  h.button_up(0, entry);
  tree_frame();
  ASSERT_EQ(tags(), (std::vector<std::size_t>{1}));
  EXPECT_EQ(std::get<action::AddChild>(actions[0]).kind, 11);
  EXPECT_FALSE(std::get<action::AddChild>(actions[0]).parent);
  tree_frame();
  EXPECT_FALSE(log.contains("Add Camera (2D)"));  // the menu closed
}

// Of a long list scrolled to its middle only the rows in sight are drawn, each where
// it would stand with all of them laid out: a click picks the row under the pointer,
// and the empty area still starts below the last row.
TEST_F(PanelFixture, ScrolledLongListDrawsTheRowsInSightInTheirPlaces) {
  std::vector<Entity> rows;
  for (std::uint32_t i = 0; i < 300; ++i) rows.push_back(root("Row " + std::to_string(i), i));
  tree_frame(150 * 25.0f);
  tree_frame(150 * 25.0f);  // the scroll is applied from the second frame
  EXPECT_FLOAT_EQ(drawn_to, drawn_from + 300 * 25.0f) << "the empty area after every row";
  EXPECT_TRUE(log.contains("Row 150"));
  EXPECT_TRUE(log.contains("Row 160"));
  EXPECT_FALSE(log.contains("Row 140"));
  EXPECT_FALSE(log.contains("Row 170"));
  h.click(centre_of("Row 155"));
  tree_frame(150 * 25.0f);
  ASSERT_EQ(tags(), (std::vector<std::size_t>{0}));
  EXPECT_EQ(std::get<action::Select>(actions[0]).entity, rows[155]);
}

TEST_F(PanelFixture, ClickOnTheEmptyAreaClearsTheSelection) {
  root("Crate", 0);
  tree_frame();
  auto empty = ui::ui_mark(h.ui, "hierarchy_empty");
  ASSERT_TRUE(empty);
  h.click({empty->min.x + 20, empty->min.y + 20});
  tree_frame();
  ASSERT_EQ(tags(), (std::vector<std::size_t>{0}));
  EXPECT_FALSE(std::get<action::Select>(actions[0]).entity);
}

TEST_F(PanelFixture, ChildrenOfADisabledObjectDrawFaded) {
  Entity a = root("Parent", 0);
  Entity c = scene::spawn_with_transform(world(), "Kid", scene::Transform{});
  scene::set_parent(world(), c, a, 0);
  root("Other", 1);
  world().insert(a, scene::Inactive{});
  tree_frame();
  const ImU32 name = tree_colours(true).name;
  const ui::DrawnText* kid = log.find("Kid");
  const ui::DrawnText* other = log.find("Other");
  ASSERT_TRUE(kid && other);
  EXPECT_EQ(kid->colour, ui::faded(name, 0.45f));
  EXPECT_EQ(ui::premultiplied(kid->colour), (ui::Rgba8{16, 15, 20, 115}));
  EXPECT_EQ(other->colour, name);
}

TEST_F(PanelFixture, NoMatchShowsTheNoticeAndTheEmptyAreaStillWorks) {
  root("Crate", 0);
  ui.search_query = "  zebra ";
  panel_frame();
  EXPECT_TRUE(log.contains("No matching objects."));
  EXPECT_FALSE(log.contains("Crate"));
  ui.search_query = "   ";
  panel_frame();
  EXPECT_FALSE(log.contains("No matching objects."));
  EXPECT_TRUE(log.contains("Crate"));
}

TEST_F(PanelFixture, AssetsTabShowsOnlyTheAssetsView) {
  root("Crate", 0);
  ui.left_dock_on_assets = true;
  panel_frame();
  EXPECT_TRUE(log.contains("ASSETS"));
  EXPECT_FALSE(log.contains("OBJECTS"));
  ui.objects_open = false;
  ui.left_dock_on_assets = false;
  panel_frame();
  EXPECT_TRUE(log.contains("ASSETS"));
  EXPECT_FALSE(log.contains("Objects"));  // no tabs with one view
}

// A name of a million characters is shortened by measuring only what shows: the
// panel keeps drawing frames and answering clicks. (Shortening it a character at a
// time, measuring the rest each time, never finishes a frame.)
TEST_F(PanelFixture, AVeryLongNameIsShortenedToItsRow) {
  std::string name;
  while (name.size() < 1'000'000) name += "Wide name ";
  Entity e = root(name, 0);
  root("Crate", 1);
  panel_frame();
  const ui::DrawnText* row = nullptr;
  for (const ui::DrawnText& t : log.entries)
    if (t.text.starts_with("Wide name")) row = &t;
  ASSERT_NE(row, nullptr);
  const std::string shown = row->text;
  ASSERT_TRUE(shown.ends_with("\xE2\x80\xA6")) << shown;
  const std::string kept = shown.substr(0, shown.size() - 3);
  EXPECT_TRUE(name.starts_with(kept));
  EXPECT_GT(kept.size(), 10u);                // as much as the row holds,
  EXPECT_LE(row->rect.max.x, 300.0f - 8);     // inside the panel
  EXPECT_TRUE(log.contains("Crate"));  // a short name stays whole
  h.click(row->rect.center());
  for (int i = 0; i < 3; ++i) panel_frame();
  EXPECT_EQ(h.state->selected, e);
}

}  // namespace
}  // namespace zub::editor::hierarchy
