/*
 * Checks helpers that shorten a list in place: rows, file names, recent paths, keyed records,
 * links, input events and entities. The tests compare what is left, its order included, and
 * several put in duplicates or near matches to show how exact the comparison is.
 * consume_shortcut_presses also reports whether it took a press out.
 */
#include "zub/editor/ui/list_helpers.hpp"

#include <gtest/gtest.h>

#include <set>

#include "zub/gamesys/components/all.hpp"

namespace zub::editor::ui {
namespace {

namespace fs = std::filesystem;

struct Row {
  ecs::Entity entity;
  int depth = 0;
};

TEST(ListHelpers, KeepRowsInSetKeepsOrder) {
  std::vector<Row> rows = {{{1, 0}}, {{2, 0}}, {{3, 0}}, {{4, 0}}};
  // The set is given as 4 then 2, yet the result is 2 then 4: order comes from the rows, not from
  // the set.
  keep_rows_in_set(rows, std::set<ecs::Entity>{{4, 0}, {2, 0}});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].entity, (ecs::Entity{2, 0}));
  EXPECT_EQ(rows[1].entity, (ecs::Entity{4, 0}));
  std::vector<Row> empty;
  keep_rows_in_set(empty, std::set<ecs::Entity>{{1, 0}});
  EXPECT_TRUE(empty.empty());
}

TEST(ListHelpers, ProjectMarkerAndStrings) {
  // Only the marker at the top level is dropped, and both copies of it; the same file name inside
  // a folder is kept.
  std::vector<std::string> files = {"scenes/main.zscene", "zub.project", "sub/zub.project", "zub.project"};
  drop_project_marker(files);
  EXPECT_EQ(files, (std::vector<std::string>{"scenes/main.zscene", "sub/zub.project"}));

  std::vector<std::string> ticked = {"a", "b", "a", "A"};
  // Each exact copy goes, while "A" stays because case counts.
  remove_string(ticked, "a");
  EXPECT_EQ(ticked, (std::vector<std::string>{"b", "A"}));
  std::vector<std::string> none;
  remove_string(none, "a");
  drop_project_marker(none);
  EXPECT_TRUE(none.empty());
}

TEST(ListHelpers, RecentPathsComparedByComponent) {
  // The first and third entries equal "/games/./demo" once doubled and trailing slashes and "."
  // are passed over. "demo2" only shares the beginning and must stay.
  std::vector<fs::path> recent = {"/games/demo", "/games/other", "/games//demo/", "C:\\games\\demo", "/games/demo2"};
  remove_recent_path(recent, "/games/./demo");
  EXPECT_EQ(recent, (std::vector<fs::path>{"/games/other", "C:\\games\\demo", "/games/demo2"}));
  remove_recent_path(recent, "C:/games/demo");  // the other separator
  EXPECT_EQ(recent, (std::vector<fs::path>{"/games/other", "/games/demo2"}));
  EXPECT_FALSE(same_path("/games/Demo", "/games/demo"));
}

TEST(ListHelpers, KeyedRecordsAndLinks) {
  struct Record {
    std::string key;
    int value;
  };
  std::vector<Record> records = {{"steam", 1}, {"itch", 2}, {"steam", 3}};
  // The spelled-out return type makes the lambda hand back a reference; without it the key would
  // be copied for each record.
  remove_keyed_records(records, "steam", [](const Record& r) -> const std::string& { return r.key; });
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].value, 2);

  using diagram::Link;
  // The first and last links are equal in both nodes and both pins, so a single call removes the
  // two of them.
  std::vector<Link> links = {{{1, "out"}, {2, "in"}}, {{1, "out"}, {3, "in"}}, {{1, "out"}, {2, "in"}}};
  remove_link(links, Link{{1, "out"}, {2, "in"}});
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].to.node, 3u);
  remove_link(links, Link{{1, "out"}, {3, "other"}});  // a different pin is another link
  EXPECT_EQ(links.size(), 1u);
}

TEST(ListHelpers, ShortcutPressesOfGivenBindings) {
  editor::FrameInput input;
  KeyModifiers ctrl{.ctrl = true, .command = true};
  // In order: a fresh press of S, its release, a repeat of S, and a fresh press of Y.
  input.events = {{"S", true, false, ctrl}, {"S", false, false, ctrl}, {"S", true, true, ctrl}, {"Y", true, false, ctrl}};
  Bindings save{Binding{"S", false, false, true, false}, std::nullopt};
  EXPECT_TRUE(consume_shortcut_presses(input, Shortcut::save, save));
  ASSERT_EQ(input.events.size(), 3u);  // the release and the repeat stay
  EXPECT_FALSE(input.events[0].pressed);
  EXPECT_TRUE(input.events[1].repeat);

  Bindings redo{Binding{"Z", true, false, true, false}, Binding{"Y", false, false, true, false}};
  EXPECT_TRUE(consume_shortcut_presses(input, Shortcut::redo, redo));  // through the alternate
  EXPECT_EQ(input.events.size(), 2u);
  // The earlier call took the Y press out, so one press cannot trigger the shortcut twice.
  EXPECT_FALSE(consume_shortcut_presses(input, Shortcut::redo, redo));
}

TEST(ListHelpers, EntitiesWithEveryComponent) {
  ecs::World world;
  ecs::Entity a = world.spawn(), b = world.spawn(), c = world.spawn();
  world.insert(a, gamesys::Camera{});
  world.insert(a, gamesys::Light{});
  world.insert(b, gamesys::Camera{});
  // Deliberately not in spawn order, so that the checks below show the list's own order being
  // kept.
  std::vector<ecs::Entity> list = {c, b, a};
  keep_entities_with<gamesys::Camera>(world, list);
  EXPECT_EQ(list, (std::vector<ecs::Entity>{b, a}));
  // An entity needs all the listed components: b has a Camera but no Light and drops out.
  keep_entities_with<gamesys::Camera, gamesys::Light>(world, list);
  EXPECT_EQ(list, (std::vector<ecs::Entity>{a}));
}

}  // namespace
}  // namespace zub::editor::ui
