/*
 * Saves generated scripts and diagrams into a temporary project, then checks the returned path,
 * the file text, the target entity's component and the status line. Files and components from one
 * save stay in place for the next, so the order of calls within a test matters.
 */
#include "zub/editor/quib/saving.hpp"

#include <gtest/gtest.h>

#include "quib_fixture.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/quib/reply.hpp"
#include "zub/scene/components.hpp"

namespace zub::editor::quib {
namespace {

struct Saving : testing::QuibProject {
  Entity object(std::string name) {
    Entity e = w().spawn();
    w().insert(e, scene::Transform{});
    // An empty name leaves the entity without a Name component, which is how the diagram test
    // reaches the fallback file name.
    if (!name.empty()) w().insert(e, scene::Name{std::move(name)});
    return e;
  }
};

TEST_F(Saving, ScriptsTakeTheNextFreeName) {
  const std::string code = "CREATE PlayerController[\n]";
  auto checked = ::zub::quib::check_generated_script(code);
  // Both layers must hold a value before the double dereference below.
  ASSERT_TRUE(checked && *checked);
  const std::string stem = ::zub::quib::script_file_stem(**checked);
  Entity hero = object("Hero");
  // The existing script path shows that a save replaces it.
  w().insert(hero, gamesys::Script{"scripts/old.x", {}});

  EXPECT_EQ(save_generated_script(s(), code, stem, hero), "scripts/player_controller.x");
  EXPECT_EQ(text("scripts/player_controller.x"), code + "\n");
  EXPECT_EQ(w().get<gamesys::Script>(hero)->path, "scripts/player_controller.x");
  ASSERT_TRUE(s().status);
  EXPECT_EQ(s().status->text, "Quib fetched scripts/player_controller.x \xF0\x9F\x90\xBE");

  plain();
  // The first save occupies player_controller.x, so the same stem moves on to _2; with no target
  // entity, hero keeps its earlier script.
  EXPECT_EQ(save_generated_script(s(), code, stem, std::nullopt), "scripts/player_controller_2.x");
  EXPECT_EQ(s().status->text, "Saved script scripts/player_controller_2.x");
  EXPECT_EQ(w().get<gamesys::Script>(hero)->path, "scripts/player_controller.x");  // nothing attached
  EXPECT_EQ(unique_project_path(s(), "scripts", stem, "x"), "scripts/player_controller_3.x");
}

TEST_F(Saving, DiagramsAreNamedAfterTheObject) {
  EXPECT_EQ(diagram_save_stem("Door!"), "door_");
  EXPECT_EQ(diagram_save_stem("Entity"), "entity");
  // With no letter or digit to keep, the stem falls back to a fixed word instead of underscores.
  EXPECT_EQ(diagram_save_stem("!!"), "quib");
  EXPECT_EQ(diagram_save_stem("_Gate_"), "_gate_");

  // Here next_id is 3 although a node already has id 9, so the check has to raise it.
  auto graph = ::zub::quib::check_generated_diagram(
      R"({"nodes":[{"id":1,"kind":{"type":"OnStart"}},{"id":9,"kind":{"type":"GetSelf"}}],"next_id":3})", {});
  ASSERT_TRUE(graph) << graph.error();
  Entity door = object("Door!");
  // Closed first, so that finding it open later proves the save opened it.
  s().diagram_open = false;
  EXPECT_EQ(save_generated_diagram(s(), *graph, door), "diagrams/door_.zdiagram");
  auto saved = diagram::graph_from_json(text("diagrams/door_.zdiagram"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->next_id, 9u);  // the raised id is what is saved
  EXPECT_EQ(w().get<gamesys::bridge::Diagram>(door)->graph, "diagrams/door_.zdiagram");
  EXPECT_TRUE(s().diagram_open);
  EXPECT_EQ(s().status->text, "Quib dug up diagrams/door_.zdiagram \xF0\x9F\x90\xBE (press 7 to see it)");

  Entity unnamed = object("");
  EXPECT_EQ(save_generated_diagram(s(), *graph, unnamed), "diagrams/entity.zdiagram");
  s().selected = unnamed;
  EXPECT_EQ(live_selection(s()), unnamed);
  // Nothing here resets the selection, so live_selection itself must reject the despawned entity.
  w().despawn(unnamed);
  EXPECT_EQ(live_selection(s()), std::nullopt);
}

}  // namespace
}  // namespace zub::editor::quib
