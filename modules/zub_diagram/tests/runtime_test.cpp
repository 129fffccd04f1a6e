/*
 * Runs whole diagrams in a small game world: a test writes diagram and script files, spawns
 * objects that name them, steps frames, and then looks at components, log lines and the
 * `DiagramRuntime` resource. That resource carries the state between frames, including the loaded
 * diagrams, the instances with their variables, and the call counter. Several tests depend on
 * which frame something happens in, so adding or dropping a `frame()` call changes what they
 * check.
 */
#include <gtest/gtest.h>

#include "diagram_fixture.hpp"
#include "zub/gamesys/resources.hpp"

namespace zub::diagram::test {
namespace {

// The component is dereferenced without a check, so the entity must have a `Model`. The same goes
// for `color`.
bool visible(Game& g, ecs::Entity e) { return g.world().get<gamesys::Model>(e)->visible; }
Vec4 color(Game& g, ecs::Entity e) { return g.world().get<gamesys::Model>(e)->color; }

TEST(Runtime, DiagramReactsToStartAndToAScriptsEmit) {
  Game g;
  // The graph holds two separate flows: start hides the door, and the `Tint` event colours it. The
  // event declares its payload as a color, and the script's four-number list arrives on the wire
  // as a `Vec4`.
  g.write("door.zdiagram",
          Graph{.nodes = {node(1, kind::OnStart{}), node(2, kind::SetVisible{}, {{"visible", Value{false}}}),
                          node(3, kind::OnCustomEvent{"Tint", ValueType::of(ValueKind::Color)}),
                          node(4, kind::SetTint{})},
                .links = {wire(1, "then", 2, "exec"), wire(3, "then", 4, "exec"), wire(3, "payload", 4, "color")}});
  g.write("emit.zx", "TAKE Diagram\nCREATE E[ CREATE Init()[ Diagram.Emit(\"Tint\", [1, 0, 0.5, 1]) ] ]\n");
  ecs::Entity door = g.spawn("door", "door.zdiagram");
  ecs::Entity emitter = scene::spawn_with_transform(g.world(), "emitter", scene::Transform{});
  g.world().insert(emitter, gamesys::Script{"emit.zx", {}});
  // Establishes that the door starts out visible, so that the later `false` can only come from the
  // frame.
  ASSERT_TRUE(visible(g, door));
  g.frame();
  EXPECT_FALSE(visible(g, door));
  EXPECT_EQ(color(g, door), (Vec4{1, 0, 0.5f, 1}));
  EXPECT_TRUE(g.lines_of("diagram").empty()) << ::testing::PrintToString(g.lines_of("diagram"));
  EXPECT_TRUE(g.lines_of("x").empty()) << ::testing::PrintToString(g.lines_of("x"));
  // The sender is the emitting script's object.
  const DiagramInstance* inst = find_instance(*g.world().resource<DiagramRuntime>(), door);
  ASSERT_NE(inst, nullptr);
  // What evaluation saw on the wire is kept for the editor, at both ends.
  EXPECT_EQ(pin_value(*inst, {4, "color"}), (Value{Vec4{1, 0, 0.5f, 1}}));
  EXPECT_EQ(pin_value(*inst, {3, "payload"}), (Value{Vec4{1, 0, 0.5f, 1}}));
  EXPECT_EQ(pin_value(*inst, {2, "visible"}), Value{false});
  EXPECT_EQ(pin_value(*inst, {2, "nope"}), std::nullopt);
  ASSERT_TRUE(node_time(*inst, 4));
  EXPECT_FALSE(node_time(*inst, 99));
  const Value* sender = event_value(*inst, {3, "sender"});
  ASSERT_NE(sender, nullptr);
  // An entity reference packs the index into the low 32 bits and the generation into the high 32.
  // Index 7 with generation 1 would be 4294967303. The generation is widened before the shift so
  // that its bits aren't lost.
  EXPECT_EQ(std::get<EntityRef>(sender->data).id, std::uint64_t(emitter.index) | (std::uint64_t(emitter.generation) << 32));
}

TEST(Runtime, ScriptCallsAreAnsweredInTheNextFrame) {
  Game g;
  g.write("calc.zx",
          "CREATE Calc[\n"
          "  INTEGER CREATE Add(INTEGER a, INTEGER b)[ GIVE a + b ]\n"
          "]\n");
  const ValueType Int = ValueType::of(ValueKind::Int);
  // Start's `then` output has two wires and both are followed, so the good and the failing call
  // are made in the same frame. The first computes 2 + 3, and since `r` holds text its integer
  // result is stored as "5".
  g.write("call.zdiagram",
          Graph{.nodes = {node(1, kind::OnStart{}),
                          node(2, kind::RunScript{"Add", {Int, Int}}, {{"arg0", Value{std::int64_t{2}}}, {"arg1", Value{std::int64_t{3}}}}),
                          node(3, kind::SetVariable{"r"}), node(4, kind::RunScript{"Missing", {}}),
                          node(5, kind::SetVariable{"e"})},
                .links = {wire(1, "then", 2, "exec"), wire(2, "then", 3, "exec"), wire(2, "result", 3, "value"),
                          wire(1, "then", 4, "exec"), wire(4, "failed", 5, "exec"), wire(4, "error", 5, "value")},
                .variables = {{"r", VariableScope::Object, Value{std::string()}},
                              {"e", VariableScope::Object, Value{std::string()}}}});
  ecs::Entity calc = g.spawn("calc", "call.zdiagram");
  g.world().insert(calc, gamesys::Script{"calc.zx", {}});
  g.frame();
  // Looks the instance up anew on each call and returns a copy of the value, so a result doesn't
  // depend on what later frames do to the instance.
  auto variable = [&](std::string_view name) {
    const auto& vars = find_instance(*g.world().resource<DiagramRuntime>(), calc)->object_variables;
    return vars.at(std::string(name));
  };
  // The call has been made but not answered yet, so the variable still has its default.
  EXPECT_EQ(variable("r"), Value{std::string()});
  g.frame();
  EXPECT_EQ(variable("r"), Value{std::string("5")});
  EXPECT_EQ(variable("e"), Value{std::string("calc.zx has no function `Missing`")});
  EXPECT_EQ(g.lines_of("diagram"),
            std::vector<std::string>{
                "call.zdiagram › Run Script: Missing on \"calc\": the script failed: calc.zx has no function `Missing`"});
  // The failed call counts as well as the successful one.
  EXPECT_EQ(g.world().resource<DiagramRuntime>()->call_counter, 2u);
}

TEST(Runtime, BrokenDiagramsReportOnceAndRunNothing) {
  struct Row {
    bool resources;
    std::string path;
    std::string text;  // written when not empty
    std::string line;
  };
  const Row rows[] = {
      {false, "a.zdiagram", "", "a.zdiagram has errors and won't run: no project"},
      {true, "bad.zdiagram", "{\"nodes\":1}", "bad.zdiagram has errors and won't run: invalid type: integer `1`, expected a sequence at line 1 column 10"},
      {true, "ev.zdiagram", "{\"nodes\":[{\"id\":1,\"kind\":{\"type\":\"OnCustomEvent\",\"event\":\" \"}}]}",
       "ev.zdiagram has errors and won't run: Name the event."},
  };
  // Two objects share each path and two frames run. Two lines, not four, show that the report is
  // made once per object and isn't repeated per frame, while the single `loaded` entry shows that
  // even a broken diagram is kept once per path.
  for (const Row& row : rows) {
    Game g(row.resources);
    if (!row.text.empty()) g.write(row.path, row.text);
    g.spawn("one", row.path);
    g.spawn("two", row.path);
    g.frame();
    g.frame();
    EXPECT_EQ(g.lines_of("diagram"), (std::vector<std::string>{row.line, row.line})) << row.path;
    EXPECT_EQ(g.world().resource<DiagramRuntime>()->loaded.size(), 1u);
  }
  Game missing;
  missing.spawn("m", "gone.zdiagram");
  missing.frame();
  ASSERT_EQ(missing.lines_of("diagram").size(), 1u);
  EXPECT_TRUE(missing.lines_of("diagram")[0].starts_with("gone.zdiagram has errors and won't run: reading gone.zdiagram"))
      << missing.lines_of("diagram")[0];
}

TEST(Runtime, ALoopOfActionsStopsAtTheBudget) {
  Game g;
  // Nodes 2 and 3 trigger each other without end, so `frame()` returns only because the budget
  // cuts the flow off.
  g.write("loop.zdiagram", Graph{.nodes = {node(1, kind::OnStart{}), node(2, kind::SetVisible{}),
                                           node(3, kind::SetVisible{})},
                                 .links = {wire(1, "then", 2, "exec"), wire(2, "then", 3, "exec"),
                                           wire(3, "then", 2, "exec")}});
  g.spawn("spinner", "loop.zdiagram");
  g.frame();
  EXPECT_EQ(g.lines_of("diagram"),
            std::vector<std::string>{
                "loop.zdiagram › Set Visible on \"spinner\": stopped: more than 10000 nodes ran this frame (a loop?)"});
}

TEST(Runtime, NodeErrorsNameThePathTitleAndObject) {
  Game g;
  g.write("e.zdiagram", Graph{.nodes = {node(1, kind::OnStart{}), node(2, kind::SetGravityScale{}),
                                        node(3, kind::SetVisible{})},
                              .links = {wire(1, "then", 2, "exec"), wire(2, "then", 3, "exec")}});
  ecs::Entity e = g.spawn("lamp", "e.zdiagram");
  g.world().insert(e, gamesys::Model{.visible = true});
  g.frame();
  EXPECT_EQ(g.lines_of("diagram"), std::vector<std::string>{"e.zdiagram › Set Gravity Scale on \"lamp\": \"lamp\" has no Rigid Body (add Physics to it)"});
  EXPECT_TRUE(visible(g, e));  // the flow stops at the failed node
  auto rt = g.world().resource<DiagramRuntime>();
  ASSERT_TRUE(rt->instances[0].last_error);
  // The error is kept with the id of the node that failed, here 2, beside the logged line.
  EXPECT_EQ(rt->instances[0].last_error->first, 2u);
}

TEST(Runtime, CinematicRequestsReachDiagramsAndStayForTheCinematicsRuntime) {
  Game g;
  g.write("watch.zdiagram", Graph{.nodes = {node(1, kind::OnCustomEvent{"PlayCinematic", std::nullopt}),
                                            node(2, kind::SetVisible{}, {{"visible", Value{false}}})},
                                  .links = {wire(1, "then", 2, "exec")}});
  ecs::Entity watcher = g.spawn("watcher", "watch.zdiagram");
  // The resource has to exist before events can be pushed into it below. The frame that follows
  // runs with no events waiting.
  g.world().insert_resource(gamesys::DiagramEvents{});
  g.frame();
  {
    auto events = g.world().resource_mut<gamesys::DiagramEvents>();
    events->events.push_back({"PlayCinematic", Value{std::string("intro")}, std::nullopt});
    events->events.push_back({"StopCinematic", std::nullopt, std::nullopt});
    // `Other` is the control: it is gone after the frame, while the two cinematic requests stay.
    events->events.push_back({"Other", std::nullopt, std::nullopt});
  }
  g.frame();
  EXPECT_FALSE(visible(g, watcher));  // the diagram saw the request
  {
    auto events = g.world().resource<gamesys::DiagramEvents>();
    ASSERT_EQ(events->events.size(), 2u);  // left for the cinematics runtime, later in the frame
    EXPECT_EQ(events->events[0].name, "PlayCinematic");
    EXPECT_EQ(events->events[1].name, "StopCinematic");
  }
  // Showing the object again makes a second delivery visible, since that would hide it once more.
  g.world().get_mut<gamesys::Model>(watcher)->visible = true;
  g.frame();  // nobody took them: they are not handed to the diagrams again
  EXPECT_TRUE(visible(g, watcher));
  EXPECT_TRUE(g.world().resource<gamesys::DiagramEvents>()->events.empty());

  // A request the cinematics runtime took after the diagrams ran (emitted in
  // LateUpdate) reaches them in the next frame and is not handed back.
  gamesys::DiagramEvent late{"PlayCinematic", Value{std::string("intro")}, std::nullopt};
  // The mark keeps the request from being left in the queue for a second taker, but the diagrams
  // still get to see it.
  late.cinematics_taken = true;
  g.world().resource_mut<gamesys::DiagramEvents>()->events.push_back(late);
  g.frame();
  EXPECT_FALSE(visible(g, watcher));
  EXPECT_TRUE(g.world().resource<gamesys::DiagramEvents>()->events.empty());
}

}  // namespace
}  // namespace zub::diagram::test
