// The host side of scripts: module dispatch, DISPLAY sources, TAKE of files and
// the names and tags members.

#include <fstream>

#include <gtest/gtest.h>

#include "script_fixture.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/script/conversions.hpp"
#include "zub/script/host.hpp"

namespace zub::script::test {
namespace {

using x::XValue;

// Calls host members directly, with no script in between. The members are initialised in the order
// written, and later ones use earlier ones: self and res need g, and host needs all of them, so
// the order must stay.
struct Call {
  Game g;
  ecs::Entity self = scene::spawn_with_transform(g.world(), "self", scene::Transform{});
  std::vector<HostRequest> requests;
  std::optional<resource::Resources> res = resource::Resources{g.project.root, nullptr};
  // The last argument is the map of running instances; null means that the calls see no other
  // scripts.
  HostContext host{g.world(), self, res, requests, nullptr};

  x::HostResult operator()(std::string_view module, std::string_view member, std::vector<XValue> args = {}) {
    return host.call_member(module, member, args);
  }
};

// A known module with an unknown member is reported as an unknown module, as Diagram.Listen shows.
// A known member without its arguments answers with its usage.
TEST(Host, DispatchErrors) {
  Call call;
  struct Row {
    const char* module;
    const char* member;
    const char* message;
  };
  const Row rows[] = {
      {"Nope", "X", "unknown module `Nope`"},
      {"Diagram", "Listen", "unknown module `Diagram`"},
      {"Scene", "FindAll", "FindAll(\"Name\")"},
      {"Entity", "AddTag", "AddTag(\"Tag\")"},
  };
  for (const Row& row : rows) {
    auto r = call(row.module, row.member);
    ASSERT_FALSE(r) << row.module << "." << row.member;
    EXPECT_EQ(r.error(), row.message);
  }
  ecs::Entity other = scene::spawn_with_transform(call.g.world(), "other", scene::Transform{});
  scene::despawn_recursive(call.g.world(), other);
  std::vector<XValue> none;
  // After is called without arguments too, yet the error is about the object: whether it still
  // exists is checked before the arguments are.
  auto dead = call_host_member(call.host, other, "Time", "After", none);
  ASSERT_FALSE(dead);
  EXPECT_EQ(dead.error(), "that object no longer exists");
}

// An empty name is a real search: it finds b, whose name is empty, and not the named entities.
// Tags match without regard to case.
TEST(Host, NamesAndTags) {
  Call call;
  ecs::World& w = call.g.world();
  ecs::Entity a = scene::spawn_with_transform(w, "crate", scene::Transform{});
  ecs::Entity b = scene::spawn_with_transform(w, "", scene::Transform{});
  w.insert(a, gamesys::Tags{{"enemy", "big"}});
  auto found = call("Scene", "FindAll", {XValue::string("")});
  ASSERT_TRUE(found);
  EXPECT_EQ(x::fmt_x_value(*found), x::fmt_x_value(entity_id_values(std::vector<ecs::Entity>{b})));
  auto tagged = call("Scene", "FindTagged", {XValue::string("ENEMY")});
  EXPECT_EQ(x::fmt_x_value(*tagged), x::fmt_x_value(entity_id_values(std::vector<ecs::Entity>{a})));

  call.host.entity = a;
  ASSERT_TRUE(call("Entity", "AddTag", {XValue::string("Enemy")}));
  // Adding "Enemy" where "enemy" exists leaves one tag, in the new spelling and at the end of the
  // list.
  EXPECT_EQ(w.get<gamesys::Tags>(a)->tags, (std::vector<std::string>{"big", "Enemy"}));
  EXPECT_TRUE(call("Entity", "HasTag", {XValue::string("BIG")})->as_bool());
  call.host.entity = call.self;
  // Removing a tag the object lacks succeeds and leaves it with an empty Tags component.
  ASSERT_TRUE(call("Entity", "RemoveTag", {XValue::string("x")}));
  ASSERT_TRUE(w.get<gamesys::Tags>(call.self));
  EXPECT_TRUE(w.get<gamesys::Tags>(call.self)->tags.empty());
}

TEST(Host, DisplaySourceIsTheEntityName) {
  Call call;
  call.host.display("hello");
  // Spawned without a name, so the display line falls back to the entity's own text form.
  ecs::Entity nameless = call.g.world().spawn();
  call.host.entity = nameless;
  call.host.display("anon");
  auto lines = call.g.lines();
  EXPECT_EQ(lines, (std::vector<std::string>{"self: hello", nameless.to_string() + ": anon"}));
}

TEST(Host, TakeReadsProjectFilesOnly) {
  Call call;
  call.g.project.write("lib/util.zx", "INTEGER CREATE Seven()[ GIVE 7 ]\n");
  // A real file next to the project folder, so a refusal below can't come from the file being
  // absent. The process id keeps parallel runs apart.
  fs::path outside = call.g.project.root.parent_path() / ("zub_script_secret_" + std::to_string(::getpid()) + ".zx");
  std::ofstream(outside) << "INTEGER CREATE Secret()[ GIVE 1 ]\n";
  EXPECT_TRUE(call.host.read_source("lib/util.zx"));
  // Neither climbing out with ".." nor an absolute path may reach it.
  EXPECT_FALSE(call.host.read_source("../" + outside.filename().string()));
  EXPECT_FALSE(call.host.read_source(outside.string()));
  EXPECT_FALSE(call.host.read_source("missing.zx"));

  // The same path through TAKE in a running script: the refusal appears as an ordinary "file not
  // found" error.
  call.g.project.write("take.zx", "TAKE \"../" + outside.filename().string() + "\"\nCREATE Take[ ]\n");
  call.g.spawn("taker", "take.zx");
  call.g.frame(0.1f);
  auto errors = call.g.lines_of("x");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("file not found"), std::string::npos) << errors[0];
  // The file lies outside the project folder, so the test removes it itself.
  fs::remove(outside);
}

}  // namespace
}  // namespace zub::script::test
