// The settled-frame history step, undo and redo, and the scene comparison.

#include <cmath>
#include <functional>
#include <limits>
#include <span>

#include "editor_fixture.hpp"
#include "zub/editor/references.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

void move_x(World& w, std::string_view name, float x) {
  w.get_mut<scene::Transform>(*scene::find_entity_by_name(w, name))->translation.x = x;
}

TEST_F(EditorTest, EditsBecomeStepsAndTheStackKeeps200) {
  open("basic");
  for (int i = 1; i <= 201; ++i) {
    move_x(w(), "Ground", static_cast<float>(i));
    s().sync_history(false);  // a drag in progress records nothing
    s().sync_history(true);
    s().sync_history(true);  // an idle settled frame records nothing
  }
  EXPECT_EQ(s().undo_stack.size(), 200u);
  // The oldest kept entry is the state after the first edit: the opened scene is gone.
  EXPECT_FLOAT_EQ(s().undo_stack.front().entity(2).transform.translation.x, 1.0f);
}

TEST_F(EditorTest, UndoToTheSavedStateIsClean) {
  open("basic");
  move_x(w(), "Ground", 3.0f);
  s().sync_history(true);
  EXPECT_TRUE(s().scene_is_dirty());
  s().undo();
  EXPECT_FALSE(s().scene_is_dirty());
  EXPECT_FLOAT_EQ(w().get<scene::Transform>(*scene::find_entity_by_name(w(), "Ground"))->translation.x, 0.0f);
  s().redo();
  EXPECT_TRUE(s().scene_is_dirty());
  EXPECT_FLOAT_EQ(w().get<scene::Transform>(*scene::find_entity_by_name(w(), "Ground"))->translation.x, 3.0f);
  // A new step after an undo empties the redo stack.
  s().undo();
  move_x(w(), "Ground", 5.0f);
  s().sync_history(true);
  EXPECT_TRUE(s().redo_stack.empty());
}

TEST_F(EditorTest, ChangeAndChangeBackBetweenFramesIsNoStep) {
  open("basic");
  move_x(w(), "Ground", 3.0f);
  move_x(w(), "Ground", 0.0f);
  s().sync_history(true);
  EXPECT_TRUE(s().undo_stack.empty());
}

TEST_F(EditorTest, UndoKeepsTheSelectionByHierarchyPosition) {
  open("basic");
  s().selected = *scene::find_entity_by_name(w(), "Hat");  // position 1
  move_x(w(), "Ground", 3.0f);
  s().sync_history(true);
  s().undo();
  ASSERT_TRUE(s().selected);
  EXPECT_EQ(entity_display_name(w(), *s().selected), "Hat");

  // A restored scene with fewer entities than the position selects nothing.
  s().selected = *scene::find_entity_by_name(w(), "Ground");  // position 2
  s().delete_entity(*scene::find_entity_by_name(w(), "Player"));
  s().sync_history(true);
  s().selected = *scene::find_entity_by_name(w(), "Ground");  // now position 0
  s().undo();
  ASSERT_TRUE(s().selected);
  EXPECT_EQ(entity_display_name(w(), *s().selected), "Player");
  s().selected = *scene::find_entity_by_name(w(), "Ground");
  s().redo();
  EXPECT_FALSE(s().selected);
}

TEST_F(EditorTest, HistoryIsFrozenWhilePlaying) {
  open("basic");
  move_x(w(), "Ground", 3.0f);
  s().sync_history(true);
  start_play(s(), ui_);
  move_x(w(), "Ground", 9.0f);
  s().sync_history(true);
  s().undo();
  EXPECT_EQ(s().undo_stack.size(), 1u);
  EXPECT_FLOAT_EQ(w().get<scene::Transform>(*scene::find_entity_by_name(w(), "Ground"))->translation.x, 9.0f);
  s().stop_play();
}

// Enough records for several branches: the steps of one-field edits share every
// leaf but the edited one, and undo and redo still give back each scene exactly.
TEST_F(EditorTest, StepsShareWhatTheyDoNotChange) {
  open("basic");
  for (int i = 0; i < 9000; ++i) {
    scene::Transform t;
    t.translation.x = static_cast<float>(i);
    scene::spawn_with_transform(w(), "E" + std::to_string(i), t);
  }
  s().sync_history(true);
  const SceneFile before = s().current_snapshot;
  for (std::string_view name : {"E8500", "E10"}) {
    move_x(w(), name, -1.0f);
    s().sync_history(true);
  }
  ASSERT_EQ(s().undo_stack.size(), 3u);
  const HistoryScene& a = s().undo_stack[1];
  const HistoryScene& b = s().undo_stack[2];
  ASSERT_EQ(a.branches().size(), 3u);
  std::size_t leaves = 0, shared = 0;
  for (std::size_t i = 0; i < a.branches().size(); ++i)
    for (std::size_t l = 0; l < a.branches()[i]->size(); ++l, ++leaves)
      shared += (*a.branches()[i])[l] == (*b.branches()[i])[l];
  EXPECT_EQ(leaves - shared, 1u);  // the leaf holding E8500
  EXPECT_EQ(a.branches()[0] == b.branches()[0], true);
  EXPECT_EQ(b.document(), s().undo_stack[2].document());

  s().undo();
  s().undo();
  EXPECT_TRUE(same_document(capture_editor_scene(w()), before));
  s().redo();
  s().redo();
  EXPECT_FLOAT_EQ(w().get<scene::Transform>(*scene::find_entity_by_name(w(), "E10"))->translation.x, -1.0f);
  EXPECT_FLOAT_EQ(w().get<scene::Transform>(*scene::find_entity_by_name(w(), "E8500"))->translation.x, -1.0f);
  // Settled frames after an undo or redo record nothing new.
  s().sync_history(true);
  EXPECT_EQ(s().undo_stack.size(), 3u);
  EXPECT_TRUE(s().redo_stack.empty());
}

// A settled frame records what changed through any mutable access, even when the
// same counters moved back and forth or the world was replaced in between.
TEST_F(EditorTest, SettledFramesSeeEveryKindOfChange) {
  open("basic");
  s().sync_history(true);
  s().sync_history(true);
  EXPECT_TRUE(s().undo_stack.empty());
  Entity ground = *scene::find_entity_by_name(w(), "Ground");
  w().insert(ground, gamesys::Tags{{"new"}});
  s().sync_history(true);
  EXPECT_EQ(s().undo_stack.size(), 1u);
  w().get_mut<scene::Name>(ground)->value = "Floor";
  s().sync_history(true);
  EXPECT_EQ(s().undo_stack.size(), 2u);
  s().delete_entity(*scene::find_entity_by_name(w(), "Hat"));
  s().sync_history(true);
  EXPECT_EQ(s().undo_stack.size(), 3u);
  s().undo();
  EXPECT_TRUE(scene::find_entity_by_name(w(), "Hat"));
}

// The world holds `document` as spawning it afresh would: the same document, and the
// same global transforms entity by entity in hierarchy order.
void expect_world_holds(World& w, const SceneFile& document, const std::string& what) {
  EXPECT_TRUE(same_document(capture_editor_scene(w), document)) << what;
  World fresh;
  auto spawned = gamesys::spawn_scene(fresh, document);
  ASSERT_TRUE(spawned) << what;
  const std::vector<Entity> order = hierarchy_order(w);
  ASSERT_EQ(order.size(), spawned->size()) << what;
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    auto have = w.get<scene::GlobalTransform>(order[i]);
    auto want = fresh.get<scene::GlobalTransform>((*spawned)[i]);
    wrong += !have || !want || !(have->matrix == want->matrix);
  }
  EXPECT_EQ(wrong, 0u) << what;
}

// Each settled frame reads only the storages that changed since the last one; after
// every kind of edit the kept state must still be what a whole capture gives, each
// edit one step, and undo and redo must walk back and forth through the same states,
// the world each time as spawning that state would make it. Every other edit is saved
// before its settled frame: the file must be what a whole capture writes.
// A small scene and one whose names and models are many enough to be kept as values.
class EditEveryKind : public EditorTest, public ::testing::WithParamInterface<int> {};
INSTANTIATE_TEST_SUITE_P(History, EditEveryKind, ::testing::Values(300, 1500));

TEST_P(EditEveryKind, IsCapturedAsAWholeCaptureWould) {
  open("basic");
  const int count = GetParam();
  for (int i = 0; i < count; ++i) {
    scene::Transform t;
    t.translation.x = static_cast<float>(i);
    Entity spawned = scene::spawn_with_transform(w(), "E" + std::to_string(i), t);
    if (count > 1000) w().insert(spawned, gamesys::Model{});
  }
  s().sync_history(true);
  auto e = [&](std::string_view name) { return *scene::find_entity_by_name(w(), name); };
  struct Edit {
    const char* what;
    std::function<void()> apply;
  } edits[] = {
      {"a moved entity", [&] { move_x(w(), "E150", -3.0f); }},
      {"a renamed entity", [&] { w().get_mut<scene::Name>(e("E70"))->value = "Seventy"; }},
      {"a component added", [&] { w().insert(e("E10"), gamesys::Sprite{}); }},
      {"one added and one removed in a frame",
       [&] {
         w().insert(e("E20"), gamesys::Sprite{});
         w().remove<gamesys::Sprite>(e("E10"));
       }},
      {"a component changed", [&] { w().get_mut<gamesys::Sprite>(e("E20"))->texture = "sprites/a.png"; }},
      {"switched off", [&] { w().insert(e("E30"), scene::Inactive{}); }},
      {"tags", [&] { w().insert(e("E40"), gamesys::Tags{{"t"}}); }},
      {"a name removed", [&] { w().remove<scene::Name>(e("E60")); }},
      {"renamed after a name went", [&] { w().get_mut<scene::Name>(e("E90"))->value = "Ninety"; }},
      {"a name changed and set back, another changed",
       [&] {
         w().get_mut<scene::Name>(e("E91"))->value = "Other";
         w().get_mut<scene::Name>(e("Other"))->value = "E91";
         w().get_mut<scene::Name>(e("E92"))->value = "Ninety-two";
       }},
      {"a model added or changed",
       [&] {
         if (!w().has<gamesys::Model>(e("E93"))) w().insert(e("E93"), gamesys::Model{});
         w().get_mut<gamesys::Model>(e("E93"))->color.x = 0.25f;
       }},
      {"a component removed", [&] { w().remove<gamesys::Sprite>(e("E20")); }},
      {"fields of entities far apart",
       [&] {
         move_x(w(), "E3", 30.0f);
         w().get_mut<scene::Transform>(e("E280"))->scale.y = 2.0f;
         w().insert(e("E281"), gamesys::Light{});
       }},
      {"a child moved", [&] { w().get_mut<scene::Transform>(e("E100"))->translation.z = 4.0f; }},
      {"switched on again", [&] { w().remove<scene::Inactive>(e("E30")); }},
      {"a new entity", [&] { scene::spawn_with_transform(w(), "New", scene::Transform{}); }},
      {"a new child of the last entity",
       [&] { scene::set_parent(w(), scene::spawn_with_transform(w(), "Newer", scene::Transform{}), e("New"), 0); }},
      {"a deleted entity", [&] { s().delete_entity(e("E5")); }},
      {"a new parent", [&] { scene::set_parent(w(), e("E100"), e("E200"), 0); }},
      {"a parent moved earlier under a root, its child two levels down",
       [&] { scene::set_parent(w(), e("E200"), e("E160"), 0); }},
      {"a grandchild made a root between others", [&] { s().move_entity(e("E100"), std::nullopt, 3); }},
      {"an entity deleted in the middle", [&] { s().delete_entity(e("E150")); }},
      {"a parent deleted with its children", [&] { s().delete_entity(e("E160")); }},
      {"a root moved later under another", [&] { scene::set_parent(w(), e("E21"), e("E270"), scene::append_position); }},
      {"a parent and its child duplicated in the middle", [&] { s().duplicate_entity_into_scene(e("E270")); }},
      {"a deletion and a rename in one frame",
       [&] {
         s().delete_entity(e("E45"));
         w().get_mut<scene::Name>(e("E46"))->value = "Forty-six";
       }},
      {"a transform removed", [&] { w().remove<scene::Transform>(e("E250")); }},
      {"a root moved first", [&] { w().insert(e("E299"), scene::RootOrder{0}); }},
      {"a value changed and set back, another changed",
       [&] {
         move_x(w(), "E1", 5.0f);
         move_x(w(), "E1", 1.0f);
         move_x(w(), "E2", 7.0f);
       }},
  };
  std::vector<SceneFile> states{capture_editor_scene(w())};
  bool save = false;
  for (const Edit& edit : edits) {
    const std::size_t steps = s().undo_stack.size();
    edit.apply();
    scene::propagate_transforms(w());  // as every editor frame does before its history step
    if ((save = !save)) {
      ASSERT_TRUE(s().save_scene()) << edit.what;
      EXPECT_EQ(read_file(s().project->resources.root / *s().scene_path),
                *gamesys::write_scene_file(capture_editor_scene(w())))
          << "saved after " << edit.what;
    }
    s().sync_history(true);
    states.push_back(capture_editor_scene(w()));
    EXPECT_TRUE(same_document(s().current_snapshot, states.back())) << edit.what;
    EXPECT_EQ(s().undo_stack.size(), steps + 1) << edit.what;
    EXPECT_EQ(s().scene_is_dirty(), !save) << edit.what;
  }
  // The selection stays at its place in the hierarchy, and goes with its entity.
  auto select_last = [&] {
    s().selected = hierarchy_order(w()).back();
    return hierarchy_order(w()).size() - 1;
  };
  auto expect_selected_at = [&](std::size_t at, const std::string& what) {
    const std::vector<Entity> order = hierarchy_order(w());
    EXPECT_EQ(s().selected, at < order.size() ? std::optional(order[at]) : std::nullopt) << what;
  };
  for (std::size_t i = states.size() - 1; i-- > 0;) {
    const std::size_t at = select_last();
    s().undo();
    expect_world_holds(w(), states[i], std::string("undo to before ") + edits[i].what);
    expect_selected_at(at, std::string("undo to before ") + edits[i].what);
    s().sync_history(true);
    EXPECT_TRUE(s().redo_stack.size() == states.size() - 1 - i) << "no step after undo";
    EXPECT_TRUE(same_document(s().current_snapshot, states[i])) << "undo to before " << edits[i].what;
  }
  for (std::size_t i = 1; i < states.size(); ++i) {
    const std::size_t at = select_last();
    s().redo();
    expect_world_holds(w(), states[i], std::string("redo ") + edits[i - 1].what);
    expect_selected_at(at, std::string("redo ") + edits[i - 1].what);
    s().sync_history(true);
    EXPECT_EQ(s().redo_stack.size(), states.size() - 1 - i) << "no step after redo";
  }
  // Back two steps and forward one, down the whole history, so that each kind is undone
  // and redone after others; what the history's capture saves is the world each time.
  std::size_t now = states.size() - 1;
  auto step = [&](bool back, std::size_t middle_selected) {
    const std::vector<Entity> order = hierarchy_order(w());
    const std::size_t at = middle_selected % order.size();
    s().selected = order[at];
    if (back) s().undo();
    else s().redo();
    now = back ? now - 1 : now + 1;
    const std::string what = std::string(back ? "undo to before " : "redo ") + edits[back ? now : now - 1].what;
    expect_world_holds(w(), states[now], what + ", mixed");
    expect_selected_at(at, what + ", mixed");
    s().sync_history(true);
    ASSERT_TRUE(s().save_scene()) << what;
    EXPECT_EQ(read_file(s().project->resources.root / *s().scene_path),
              *gamesys::write_scene_file(capture_editor_scene(w())))
        << "saved after " << what << ", mixed";
  };
  while (now >= 2) {
    step(true, now * 37);
    step(true, now * 11);
    step(false, now * 5);
  }
}

// The first edit after opening a scene shares every leaf but its own with the state
// the scene was opened in.
TEST_F(EditorTest, TheFirstStepSharesTheOpenedScene) {
  open("basic");
  for (int i = 0; i < 9000; ++i) scene::spawn_with_transform(w(), "E" + std::to_string(i), scene::Transform{});
  ASSERT_TRUE(s().save_scene());
  ASSERT_TRUE(read_scene(*s().scene_path));
  ASSERT_TRUE(s().undo_stack.empty());
  move_x(w(), "E8500", 2.0f);
  s().sync_history(true);
  ASSERT_EQ(s().undo_stack.size(), 1u);
  const HistoryScene& opened = s().undo_stack[0];
  const HistoryScene& now = s().current_snapshot;
  ASSERT_EQ(opened.branches().size(), now.branches().size());
  std::size_t leaves = 0, shared = 0;
  for (std::size_t i = 0; i < now.branches().size(); ++i)
    for (std::size_t l = 0; l < now.branches()[i]->size(); ++l, ++leaves)
      shared += (*opened.branches()[i])[l] == (*now.branches()[i])[l];
  EXPECT_EQ(leaves - shared, 1u);
  s().undo();
  EXPECT_FLOAT_EQ(w().get<scene::Transform>(*scene::find_entity_by_name(w(), "E8500"))->translation.x, 0.0f);
  EXPECT_FALSE(s().scene_is_dirty());
}

// Opening a scene over one with history starts afresh and clean; what is saved then
// is what an undo back to it makes clean again.
TEST_F(EditorTest, ReopeningALargeSceneStartsCleanWithoutHistory) {
  open("basic");
  for (int i = 0; i < 5000; ++i) scene::spawn_with_transform(w(), "E" + std::to_string(i), scene::Transform{});
  ASSERT_TRUE(s().save_scene());
  move_x(w(), "E10", 1.0f);
  s().sync_history(true);
  move_x(w(), "E20", 1.0f);
  s().sync_history(true);
  s().undo();
  ASSERT_EQ(s().undo_stack.size(), 1u);
  ASSERT_EQ(s().redo_stack.size(), 1u);

  ASSERT_TRUE(read_scene(*s().scene_path));
  EXPECT_TRUE(s().undo_stack.empty());
  EXPECT_TRUE(s().redo_stack.empty());
  EXPECT_FALSE(s().scene_is_dirty());
  EXPECT_TRUE(same_document(s().current_snapshot, capture_editor_scene(w())));
  EXPECT_TRUE(same_document(s().saved_snapshot, capture_editor_scene(w())));
  EXPECT_FLOAT_EQ(w().get<scene::Transform>(*scene::find_entity_by_name(w(), "E10"))->translation.x, 0.0f);

  move_x(w(), "E4999", 3.0f);
  s().sync_history(true);
  EXPECT_TRUE(s().scene_is_dirty());
  ASSERT_TRUE(s().save_scene());
  EXPECT_FALSE(s().scene_is_dirty());
  s().undo();
  EXPECT_TRUE(s().scene_is_dirty());
  s().redo();
  EXPECT_FALSE(s().scene_is_dirty());
  EXPECT_FLOAT_EQ(w().get<scene::Transform>(*scene::find_entity_by_name(w(), "E4999"))->translation.x, 3.0f);
}

// Roots "R0", "R1"... in turn, each with children "Rr c0", "Rr c1"... at x = 1, 2...
void spawn_groups(World& w, int roots, int children) {
  for (int r = 0; r < roots; ++r) {
    Entity root = scene::spawn_with_transform(w, "R" + std::to_string(r), scene::Transform{});
    for (int c = 0; c < children; ++c) {
      scene::Transform t;
      t.translation.x = static_cast<float>(c + 1);
      scene::set_parent(w, scene::spawn_with_transform(w, "R" + std::to_string(r) + " c" + std::to_string(c), t), root,
                        scene::append_position);
    }
  }
  scene::propagate_transforms(w);
}

Entity named(World& w, std::string_view name) { return *scene::find_entity_by_name(w, name); }

struct TreeEdit {
  const char* what;
  std::function<void(EditorState&, World&)> edit;
  bool others_kept = true;  // every entity outside the change keeps its handle
};

// Each edit made on a fresh scene of groups, then undone and redone: the world holds
// each state as spawning it would, and (unless the edit says otherwise) the entities
// outside the change keep their handles.
void undo_and_redo_each(EditorState& s, const fs::path& project, int roots, int children, std::span<const TreeEdit> rows) {
  for (const TreeEdit& row : rows) {
    ASSERT_TRUE(s.open_project(project)) << row.what;
    World& w = s.world();
    spawn_groups(w, roots, children);
    s.sync_history(true);
    const SceneFile before = capture_editor_scene(w);
    const std::string last_name = "R" + std::to_string(roots - 1) + " c" + std::to_string(children - 1);
    const Entity first = named(w, "R0"), last = named(w, last_name);
    row.edit(s, w);
    scene::propagate_transforms(w);
    s.sync_history(true);
    const SceneFile after = capture_editor_scene(w);
    ASSERT_FALSE(same_document(before, after)) << row.what;
    // The step, renewed from what changed, is the scene captured whole.
    EXPECT_TRUE(same_document(s.current_snapshot, after)) << row.what;
    s.undo();
    expect_world_holds(w, before, std::string("undo ") + row.what);
    s.redo();
    expect_world_holds(w, after, std::string("redo ") + row.what);
    if (row.others_kept) {
      EXPECT_TRUE(w.is_alive(first) && w.is_alive(last)) << row.what;
      EXPECT_EQ(named(w, "R0"), first) << row.what;
      EXPECT_EQ(named(w, last_name), last) << row.what;
    }
    s.undo();
    s.sync_history(true);
    EXPECT_TRUE(s.redo_stack.size() == 1 && same_document(s.current_snapshot, before)) << row.what;
  }
}

// Undo and redo of a change to the tree change only the entities it concerns: those
// outside it keep their handles, so what holds on to them (the selection, a panel)
// still names them.
TEST_F(EditorTest, UndoOfTreeChangesKeepsTheOtherEntities) {
  auto e = named;
  const TreeEdit rows[] = {
      {"a root deleted in the middle", [&](EditorState& s, World& w) { s.delete_entity(e(w, "R5")); }},
      {"a child deleted", [&](EditorState& s, World& w) { s.delete_entity(e(w, "R5 c1")); }},
      {"a parent deleted with its children", [&](EditorState& s, World& w) { s.delete_entity(e(w, "R3")); }},
      {"a child moved to a later root", [&](EditorState&, World& w) { scene::set_parent(w, e(w, "R2 c0"), e(w, "R7"), 1); }},
      {"a root moved under an earlier child",
       [&](EditorState&, World& w) { scene::set_parent(w, e(w, "R8"), e(w, "R1 c1"), 0); }},
      {"a root moved first", [&](EditorState& s, World& w) { s.move_entity(e(w, "R6"), std::nullopt, 0); }},
      {"a child made a root", [&](EditorState& s, World& w) { s.move_entity(e(w, "R4 c2"), std::nullopt, 2); }},
      // Dragged in the Objects list: each keeps its place in the world, so its Transform changes too.
      {"a child dragged under a later child", [&](EditorState& s, World& w) { s.move_entity(e(w, "R2 c0"), e(w, "R7 c1"), 0); }},
      {"a root dragged under an earlier child", [&](EditorState& s, World& w) { s.move_entity(e(w, "R8"), e(w, "R1 c1"), 1); }},
      {"a parent duplicated", [&](EditorState& s, World& w) { s.duplicate_entity_into_scene(e(w, "R4")); }},
  };
  undo_and_redo_each(s(), open("basic"), 10, 3, rows);
}

// The same in a scene large enough that the records a tree change shifts are read in
// pieces side by side: the step is found, or, when it holds another change too far along
// (a rename a piece away from the first record read), not taken for a plain move.
TEST_F(EditorTest, UndoOfTreeChangesInALargeScene) {
  auto e = named;
  auto rename = [&](World& w, std::string_view name, std::string to) { w.get_mut<scene::Name>(e(w, name))->value = to; };
  const TreeEdit rows[] = {
      {"a child moved to an early root", [&](EditorState&, World& w) { scene::set_parent(w, e(w, "R1500 c3"), e(w, "R1"), 0); }},
      {"a root moved first", [&](EditorState& s, World& w) { s.move_entity(e(w, "R1500"), std::nullopt, 0); }},
      {"a child dragged under an early child",
       [&](EditorState& s, World& w) { s.move_entity(e(w, "R1500 c3"), e(w, "R1 c2"), 0); }},
      {"an entity deleted early", [&](EditorState& s, World& w) { s.delete_entity(e(w, "R2 c1")); }},
      {"a move and a rename far along",
       [&](EditorState&, World& w) {
         scene::set_parent(w, e(w, "R1500 c3"), e(w, "R1"), 0);
         rename(w, "R1200 c4", "Renamed");
       },
       false},
      {"a deletion and a rename far along",
       [&](EditorState& s, World& w) {
         s.delete_entity(e(w, "R2 c1"));
         rename(w, "R1000 c2", "Renamed");
       },
       false},
  };
  undo_and_redo_each(s(), open("basic"), 1600, 9, rows);
}

// A scene just opened, changed, undone and saved is the file it was opened from; a
// second change made after the undo is undone as well, from the places the first
// undo left noted.
TEST_F(EditorTest, OpenedSceneChangedUndoneAndSavedIsTheFile) {
  struct Row {
    const char* what;
    std::function<void(EditorState&, World&)> first, second;
  };
  auto e = named;
  const Row rows[] = {
      {"deletions", [&](EditorState& s, World& w) { s.delete_entity(e(w, "R700 c1")); },
       [&](EditorState& s, World& w) { s.delete_entity(e(w, "R900")); }},
      {"a new parent, then a deletion after it",
       [&](EditorState&, World& w) { scene::set_parent(w, e(w, "R1500 c3"), e(w, "R1"), 0); },
       [&](EditorState& s, World& w) { s.delete_entity(e(w, "R1500 c4")); }},
      {"a root moved first, then a new entity",
       [&](EditorState& s, World& w) { s.move_entity(e(w, "R1200"), std::nullopt, 0); },
       [&](EditorState&, World& w) { scene::spawn_with_transform(w, "New", scene::Transform{}); }},
  };
  open("basic");
  spawn_groups(w(), 1600, 9);
  ASSERT_TRUE(s().save_scene());
  const fs::path file = s().project->resources.root / *s().scene_path;
  const std::string text = read_file(file);
  for (const Row& row : rows) {
    ASSERT_TRUE(read_scene(*s().scene_path)) << row.what;
    const SceneFile opened = capture_editor_scene(w());
    row.first(s(), w());
    s().sync_history(true);
    s().undo();
    s().sync_history(true);
    expect_world_holds(w(), opened, std::string("undo ") + row.what);
    EXPECT_FALSE(s().scene_is_dirty()) << row.what;
    row.second(s(), w());
    s().sync_history(true);
    s().undo();
    s().sync_history(true);
    expect_world_holds(w(), opened, std::string("second undo ") + row.what);
    ASSERT_TRUE(s().save_scene(DocumentOverwrite::confirmed)) << row.what;
    EXPECT_EQ(read_file(file), text) << row.what;
  }
}

TEST(SameScene, FieldRules) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto record = [](float x, std::string name = "A") {
    EntityData e;
    e.name = std::move(name);
    e.transform.translation.x = x;
    return e;
  };
  EntityData with_extra = record(0.0f);
  with_extra.extra.values["note"] = json::Value("kept");
  EntityData with_light = record(0.0f);
  with_light.light = gamesys::Light{};
  EntityData nan_light = with_light;
  nan_light.light->range = nan;
  EntityData nan_light2 = nan_light;
  // Heights as the scene text writes them: thousandths, and null for NaN and infinity.
  auto ground = [](std::vector<float> heights) {
    EntityData e;
    e.name = "Ground";
    gamesys::terrain::Terrain t;
    t.resolution = 2;
    t.heights = std::move(heights);
    e.terrain = t;
    return e;
  };
  const float inf = std::numeric_limits<float>::infinity();

  struct Case {
    const char* what;
    std::vector<EntityData> a, b;
    bool same;
  } cases[] = {
      {"empty", {}, {}, true},
      {"negative zero", {record(-0.0f)}, {record(0.0f)}, true},
      {"NaN in one field on both sides", {record(nan)}, {record(nan)}, true},
      {"NaN inside a component", {nan_light}, {nan_light2}, true},
      {"NaN against a number", {record(nan)}, {record(1.0f)}, false},
      {"number", {record(1.0f)}, {record(1.5f)}, false},
      {"name bytes", {record(0.0f, "a")}, {record(0.0f, "A")}, false},
      {"kept key", {with_extra}, {record(0.0f)}, false},
      {"component present on one side", {with_light}, {record(0.0f)}, false},
      {"equal heights", {ground({0, 1, 2, 3})}, {ground({0, 1, 2, 3})}, true},
      {"a height", {ground({0, 1, 2, 3})}, {ground({0, 1, 2.5f, 3})}, false},
      {"a height within a thousandth", {ground({0, 1, 2, 3})}, {ground({0, 1, 2.0001f, 3})}, true},
      {"NaN and infinity heights", {ground({nan, 1, inf, 3})}, {ground({inf, 1, nan, 3})}, true},
      {"a NaN height against a number", {ground({nan, 1, 2, 3})}, {ground({0, 1, 2, 3})}, false},
      {"a colour", {ground({0, 1, 2, 3})}, {[&] {
         EntityData e = ground({0, 1, 2, 3});
         e.terrain->sand.x = 0.5f;
         return e;
       }()}, false},
      {"record order", {record(0.0f, "a"), record(0.0f, "b")}, {record(0.0f, "b"), record(0.0f, "a")}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_scene(c.a, c.b), c.same) << c.what;
}

TEST(SceneReferences, RewriteEveryEqualText) {
  SceneFile doc;
  EntityData a;
  a.name = "sprites/hero.png";  // an equal text anywhere counts, names too
  a.sprite = gamesys::Sprite{};
  a.sprite->texture = "sprites/hero.png";
  EntityData b;
  b.id = 1;
  b.name = "B";
  b.tags = {"sprites/hero.png.bak", "sprites/Hero.png"};
  doc.entities = {a, b};
  auto rewritten = rewrite_scene_references(doc, "sprites/hero.png", "sprites/knight.png");
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(rewritten->second, 2u);
  EXPECT_EQ(rewritten->first.entities[0].sprite->texture, "sprites/knight.png");
  EXPECT_EQ(rewritten->first.entities[1].tags, b.tags);
  EXPECT_FALSE(rewrite_scene_references(doc, "sprites/none.png", "x"));
}

TEST(SceneReferences, RewriteReachesValuesAndExtrasAndKeepsEveryOtherValueExact) {
  SceneFile doc;
  EntityData e;
  e.script = gamesys::Script{"scripts/a.x", {{"target", std::string("sprites/hero.png")}, {"n", std::int64_t{-3}}}};
  e.extra.values["my_sprite"] = "sprites/hero.png";
  e.extra.values["sprites/hero.png"] = 1;  // a key, never rewritten
  // Terrain heights are rounded to thousandths in scene text; the in-memory road keeps them.
  e.terrain = gamesys::terrain::Terrain{};
  e.terrain->resolution = 2;
  e.terrain->heights = {0.12345f, 1.0f, 2.0004f, -0.0005f};
  e.transform.translation = {0.1f, 1e-30f, 3.4e38f};
  doc.entities = {e};
  auto rewritten = rewrite_scene_references(doc, "sprites/hero.png", "sprites/knight.png");
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(rewritten->second, 2u);
  SceneFile want = doc;
  want.entities[0].script->values["target"] = std::string("sprites/knight.png");
  want.entities[0].extra.values["my_sprite"] = "sprites/knight.png";
  EXPECT_EQ(rewritten->first, want);
}

}  // namespace
}  // namespace zub::editor::testing
