// Values a script instance left in reference cycles are freed when the
// instance ends: play stops, the script is replaced or reloaded, or its
// entity goes.

#include <functional>

#include <gtest/gtest.h>

#include "script_fixture.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/script/systems.hpp"
#include "zub/x/value.hpp"

namespace zub::script::test {
namespace {

// The instance holds itself, and a list of objects that hold themselves.
const char* kRing =
    "CREATE Ring[\n"
    "  ANY Self\n"
    "  INDEX Kept\n"
    "  CREATE Init()[\n"
    "    Self: THIS\n"
    "    GRAB i IN 200 [\n"
    "      OBJECT o: {n: i}\n"
    "      o.me: o\n"
    "      Kept.Add(o)\n"
    "    ]\n"
    "    Kept.Add(Kept)\n"
    "  ]\n"
    "]\n";

TEST(Cycles, EndingAnInstanceFreesItsCycles) {
  struct Row {
    const char* name;
    std::function<void(Game&, ecs::Entity)> end;
  } rows[] = {
      {"stop", [](Game& g, ecs::Entity) { stop_scripts(g.world()); }},
      {"despawn",
       [](Game& g, ecs::Entity e) {
         scene::despawn_recursive(g.world(), e);
         g.frame(0.1f);
       }},
      {"other script",
       [](Game& g, ecs::Entity e) {
         g.world().get_mut<gamesys::Script>(e)->path = "empty.zx";
         g.frame(0.1f);
       }},
  };
  for (const Row& row : rows) {
    Game g;
    g.project.write("ring.zx", kRing);
    g.project.write("empty.zx", "CREATE Empty[ ]\n");
    ecs::Entity e = g.spawn("ring", "ring.zx");
    g.frame(0.1f);
    const std::size_t running = x::x_live_objects();
    row.end(g, e);
    EXPECT_LE(x::x_live_objects() + 200, running) << row.name;
  }
}

}  // namespace
}  // namespace zub::script::test
