/*
 * Checks the text that tells the assistant about the open project: its sections, their limits and
 * the style preference added at the end. Tests build a small scene, then read one section at a
 * time through `section`, which builds the whole context anew on each call. Expected values are
 * made by hand or from `context_object_line`, so order and cut positions are compared exactly.
 */
#include "zub/editor/quib/context.hpp"

#include <gtest/gtest.h>

#include "quib_fixture.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/scene/components.hpp"

namespace zub::editor::quib {
namespace {

using testing::QuibProject;

struct Context : QuibProject {
  void clear_scene() {
    for (Entity e : hierarchy_order(w())) w().despawn(e);
  }
  // An empty name adds no Name component at all, which is how the tests get an unnamed object.
  Entity object(std::string name) {
    Entity e = w().spawn();
    w().insert(e, scene::Transform{});
    if (!name.empty()) w().insert(e, scene::Name{std::move(name)});
    return e;
  }
  std::string section(std::string_view title) {
    auto c = build_assistant_context(s());
    if (!c) return {};
    std::string head = "## " + std::string(title) + "\n";
    auto at = c->find(head);
    if (at == std::string::npos) return {};
    at += head.size();
    // A section ends at the first blank line. For the last section `find` gives npos, and `substr`
    // then stops at the end of the text.
    return c->substr(at, c->find("\n\n", at) - at);
  }
};

TEST_F(Context, ObjectLinesAndTheirCap) {
  clear_scene();
  Entity door = object("Door");
  w().insert(door, gamesys::physics::Collider{});
  w().insert(door, gamesys::physics::RigidBody{});
  w().insert(door, gamesys::Script{"scripts/door.zx", {}});
  Entity unnamed = object("");
  EXPECT_EQ(context_object_line(w(), door), "- Door, Collider, Rigid Body, Script scripts/door.zx");
  EXPECT_EQ(context_object_line(w(), unnamed), "- Entity");

  // 75 objects: the first 60 in root order, each root before its descendants.
  clear_scene();
  std::vector<Entity> roots;
  for (int i = 0; i < 75; ++i) roots.push_back(object("o" + std::to_string(i)));
  // Makes o1 a child of o0, so the expected order has to come from the hierarchy rather than from
  // a flat list.
  scene::set_parent(w(), roots[1], roots[0], 0);
  std::string expected;
  std::vector<Entity> order = hierarchy_order(w());
  for (std::size_t i = 0; i < 60; ++i) expected += (i ? "\n" : "") + context_object_line(w(), order[i]);
  std::string objects = section("Scene objects");
  EXPECT_EQ(objects, expected);
  // The section has no line break at its end, so 60 lines hold 59 of them.
  EXPECT_EQ(std::count(objects.begin(), objects.end(), '\n') + 1, 60);
  EXPECT_NE(objects.find("- o0\n- o1\n"), std::string::npos);
}

TEST_F(Context, SelectionScriptIsCutAtCharacters) {
  clear_scene();
  Entity hero = object("Hero");
  s().selected = hero;
  EXPECT_EQ(section("Selection"), "Selected: Hero");

  // Missing file: only the selection line.
  w().insert(hero, gamesys::Script{"scripts/hero.x", {}});
  EXPECT_EQ(section("Selection"), "Selected: Hero");

  std::string script;
  for (int i = 0; i < 5000; ++i) script += i % 2 ? "a" : "\xC3\xA9";  // 5000 characters, 7500 bytes
  testing::write_file(file("scripts/hero.x"), script);
  std::string selection = section("Selection");
  std::string expected_code;
  // The limit counts characters: 3000 of them are 4500 bytes here, half of them two bytes long. A
  // cut counted in bytes would give a shorter text.
  for (int i = 0; i < 3000; ++i) expected_code += i % 2 ? "a" : "\xC3\xA9";
  EXPECT_EQ(selection, "Selected: Hero\nIts script scripts/hero.x:\n```x\n" + expected_code + "\n```");

  // The selection still names the despawned entity, and the section must then be absent.
  w().despawn(hero);
  EXPECT_EQ(section("Selection"), "");
}

TEST_F(Context, ConsoleProjectCapAndPreference) {
  clear_scene();
  {
    auto console = w().resource_mut<core::Console>();
    console->lines.clear();
    // Twenty problems and one harmless line: the newest problems come first and eight are kept,
    // bad 19 down to bad 12, while "fine" is left out.
    for (int i = 0; i < 20; ++i) console->lines.push_back({"x", "bad " + std::to_string(i), 2});
    console->lines.push_back({"editor", "fine", 0});
  }
  std::string problems = section("Recent console problems");
  EXPECT_TRUE(problems.starts_with("- [x] bad 19\n- [x] bad 18"));
  EXPECT_EQ(std::count(problems.begin(), problems.end(), '\n') + 1, 8);
  EXPECT_EQ(section("Project"), "Diagram");
  EXPECT_TRUE(build_assistant_context(s())->starts_with("## Project\nDiagram\n\n"));

  // Past 10,000 bytes the text ends with "\n…", and outside the friendly style the
  // 124-byte preference follows the cut.
  for (int i = 0; i < 60; ++i) object(std::string(300, 'n'));
  // Sixty names of 300 bytes come to more than 18,000 bytes, well past the limit.
  auto big = build_assistant_context(s());
  ASSERT_TRUE(big);
  // The ending is a line break and a three-byte ellipsis, 4 bytes on top of the 10,000 kept.
  EXPECT_EQ(big->size(), 10000u + 4);
  EXPECT_TRUE(big->ends_with("\n\xE2\x80\xA6"));
  EXPECT_EQ(response_style_preference.size(), 124u);
  auto plain = with_style_preference(big, false);
  EXPECT_EQ(*plain, *big + "\n\n" + std::string(response_style_preference));
  EXPECT_EQ(with_style_preference(big, true), big);
  // With no context to follow, the preference stands alone, without the blank line that otherwise
  // separates the two.
  EXPECT_EQ(with_style_preference(std::nullopt, false), std::optional<std::string>(response_style_preference));
  EXPECT_EQ(with_style_preference(std::nullopt, true), std::nullopt);
}

// Uses the bare harness instead of the project fixture: with no project open the style is friendly
// and the context still exists.
TEST(ContextStyle, FriendlyWithoutAProject) {
  ui::testing::UiHarness h;
  EXPECT_TRUE(friendly_style(*h.state));
  auto c = build_assistant_context(*h.state);
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->starts_with("## Project\nNo project\n\n"));
}

}  // namespace
}  // namespace zub::editor::quib
