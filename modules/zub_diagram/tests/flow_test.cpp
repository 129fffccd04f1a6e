/*
 * Runs whole diagrams frame by frame and checks in what order their nodes run, how events,
 * triggers and delays start or resume a flow, and how instances come and go with their objects. A
 * test writes a graph, spawns objects with it and calls frame; what ran is read from the event
 * queue, from node_time or from a changed component. Diagrams take the queued events after the
 * start flows and before the timers, so emitted shows what was sent later than that.
 */
#include <gtest/gtest.h>

#include "diagram_fixture.hpp"
#include "zub/collider/service.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/scene/components.hpp"

namespace zub::diagram::test {
namespace {

NodeKind emit(std::string name) { return kind::EmitEvent{std::move(name), std::nullopt}; }

// The names of the events the diagrams emitted this frame, in order.
std::vector<std::string> emitted(Game& g) {
  std::vector<std::string> out;
  for (const auto& e : g.world().resource<gamesys::DiagramEvents>()->events) out.push_back(e.name);
  return out;
}

TEST(Flow, WiresRunLastStoredFirstAndEachContinuationToItsEnd) {
  // Nodes 2 and 3 both hang on the timer; 3 was wired last and runs first, giving B, A. Both run
  // before either continuation. Then come A2, after the node that ran last, and B2, which leads
  // into the Sequence: then0 runs to its end, S0 and S0b, before then1 gives S1.
  Game g;
  // A timer fires in the second frame, after this frame's events were taken, so what
  // its flow emits stays in the queue in emission order.
  g.write("order.zdiagram",
          Graph{.nodes = {node(1, kind::OnTimer{}, {{"interval", Value{0.0}}, {"repeat", Value{false}}}),
                          node(2, emit("A")), node(3, emit("B")), node(4, emit("A2")), node(5, emit("B2")),
                          node(6, kind::Sequence{0}), node(7, emit("S0")), node(8, emit("S0b")), node(9, emit("S1"))},
                .links = {wire(1, "then", 2, "exec"), wire(1, "then", 3, "exec"), wire(2, "then", 4, "exec"),
                          wire(3, "then", 5, "exec"), wire(5, "then", 6, "exec"), wire(6, "then0", 7, "exec"),
                          wire(7, "then", 8, "exec"), wire(6, "then1", 9, "exec")}});
  g.spawn("o", "order.zdiagram");
  // Even with an interval of 0 the timer isn't due in the frame that creates it.
  g.frame();
  EXPECT_TRUE(emitted(g).empty());
  g.frame();
  EXPECT_EQ(emitted(g), (std::vector<std::string>{"B", "A", "A2", "B2", "S0", "S0b", "S1"}));
  g.frame();
  EXPECT_TRUE(emitted(g).empty());  // not repeating: fired once
}

TEST(Flow, DelaysAndEventsContinueInTheirFrames) {
  // A negative delay counts as due at once. The start flow forks into this delay and the Ping
  // event, so the first frame shows the event handled and the delay still waiting.
  Game g;
  g.write("d.zdiagram",
          Graph{.nodes = {node(1, kind::OnStart{}), node(2, kind::Delay{}, {{"seconds", Value{-1.0}}}),
                          node(3, emit("late")), node(4, emit("Ping")),
                          node(5, kind::OnCustomEvent{"Ping", std::nullopt}),
                          node(6, kind::SetVisible{}, {{"visible", Value{false}}})},
                .links = {wire(1, "then", 2, "exec"), wire(2, "then", 3, "exec"), wire(1, "then", 4, "exec"),
                          wire(5, "then", 6, "exec")}});
  ecs::Entity e = g.spawn("o", "d.zdiagram");
  g.frame();
  // An event from an OnStart flow reaches the diagrams in the same frame.
  EXPECT_FALSE(g.world().get<gamesys::Model>(e)->visible);
  EXPECT_TRUE(emitted(g).empty());
  // node_time has no value until the node has run, so this works whether or not the event it
  // emitted is still queued.
  auto late_ran = [&] { return node_time(*find_instance(*g.world().resource<DiagramRuntime>(), e), 3); };
  EXPECT_FALSE(late_ran());
  g.frame();  // a delay due at once continues in the next frame
  EXPECT_TRUE(late_ran());
}

TEST(Flow, TriggersFireOnBothObjectsWithTheOther) {
  Game g;
  g.write("t.zdiagram",
          Graph{.nodes = {node(1, kind::OnTriggerEnter{}), node(2, kind::SetVisible{}, {{"visible", Value{false}}})},
                .links = {wire(1, "then", 2, "exec")}});
  ecs::Entity a = g.spawn("a", "t.zdiagram");
  ecs::Entity b = g.spawn("b", "t.zdiagram");
  ecs::Entity c = g.spawn("c", "t.zdiagram");
  collider::CollisionEvents events;
  // The contacts are put in by hand, so no physics step is needed. The last flag marks a trigger
  // contact; a takes part in both contacts, c in the second alone, and so c stays visible.
  events.events.push_back({a, b, {}, {}, 0, true, true});
  events.events.push_back({a, c, {}, {}, 0, true, false});  // not a trigger contact
  g.world().insert_resource(std::move(events));
  g.frame();
  EXPECT_FALSE(g.world().get<gamesys::Model>(a)->visible);
  EXPECT_FALSE(g.world().get<gamesys::Model>(b)->visible);
  EXPECT_TRUE(g.world().get<gamesys::Model>(c)->visible);
  auto rt = g.world().resource<DiagramRuntime>();
  const Value* other = event_value(*find_instance(*rt, b), {1, "other"});
  ASSERT_NE(other, nullptr);
  // An object id packs the index into the low 32 bits and the generation into the high 32: index 5
  // of generation 2 is 2 * 2^32 + 5 = 8589934597.
  EXPECT_EQ(std::get<EntityRef>(other->data).id, std::uint64_t(a.index) | (std::uint64_t(a.generation) << 32));
}

TEST(Flow, InstancesFollowTheActiveObjects) {
  Game g;
  // SetVariable pulls its value through Math from GetVariable, so a start stores n + 1. Both
  // objects share the scene variable: the first start takes it from 0 to 1, the second from 1 to
  // 2.
  g.write("s.zdiagram",
          Graph{.nodes = {node(1, kind::OnStart{}), node(2, kind::SetVariable{"n"}), node(3, kind::Math{}, {{"b", Value{1.0}}}),
                          node(4, kind::GetVariable{"n"})},
                .links = {wire(1, "then", 2, "exec"), wire(3, "result", 2, "value"), wire(4, "value", 3, "a")},
                .variables = {{"n", VariableScope::Scene, Value{0.0}}}});
  g.spawn("one", "s.zdiagram");
  ecs::Entity two = g.spawn("two", "s.zdiagram");
  auto scene_n = [&] { return g.world().resource<DiagramRuntime>()->scene_variables.at("n"); };
  g.frame();
  EXPECT_EQ(scene_n(), Value{2.0});  // each start adds 1 to the shared variable
  // An inactive object loses its instance. Active again, it gets a new one whose OnStart takes n
  // from 2 to 3; the object that stayed active doesn't start again.
  g.world().insert(two, scene::Inactive{});
  g.frame();
  EXPECT_EQ(g.world().resource<DiagramRuntime>()->instances.size(), 1u);
  g.world().remove<scene::Inactive>(two);
  g.frame();  // back: a new instance starts again; the scene variable keeps its value
  EXPECT_EQ(g.world().resource<DiagramRuntime>()->instances.size(), 2u);
  EXPECT_EQ(scene_n(), Value{3.0});
}

TEST(Flow, TheSceneLosingItsLastDiagramEndsItsInstanceAndWait) {
  Game g;
  // The delay of 100 s can't end within six frames of 0.1 s, so a wait that goes away was removed
  // with its instance.
  g.write("w.zdiagram",
          Graph{.nodes = {node(1, kind::OnStart{}), node(2, kind::SetVariable{"n"}), node(3, kind::Math{}, {{"b", Value{1.0}}}),
                          node(4, kind::GetVariable{"n"}), node(5, kind::Delay{}, {{"seconds", Value{100.0}}})},
                .links = {wire(1, "then", 2, "exec"), wire(3, "result", 2, "value"), wire(4, "value", 3, "a"),
                          wire(2, "then", 5, "exec")},
                .variables = {{"n", VariableScope::Scene, Value{0.0}}}});
  // Objects without a diagram, one a parent, around the one that gets it.
  ecs::Entity root = scene::spawn_with_transform(g.world(), "root", scene::Transform{});
  for (int i = 0; i < 3; ++i)
    scene::set_parent(g.world(), scene::spawn_with_transform(g.world(), "child", scene::Transform{}), root,
                      scene::append_position);
  ecs::Entity o = scene::spawn_with_transform(g.world(), "o", scene::Transform{});
  scene::set_parent(g.world(), o, root, scene::append_position);
  auto rt = [&] { return g.world().resource<DiagramRuntime>(); };
  struct Step {
    const char* what;
    int change;  // +1 gives o the diagram, -1 takes it away, 0 leaves it
    std::size_t instances, waits;
    double n;  // the scene variable once it exists
  };
  // Removing the diagram ends the wait but keeps n at 1, and the new start counts on to 2.
  const Step steps[] = {
      {"no diagram in the scene", 0, 0, 0, 0},
      {"the first one starts and waits", +1, 1, 1, 1},
      {"it goes on waiting", 0, 1, 1, 1},
      {"the last one taken away", -1, 0, 0, 1},
      {"none again", 0, 0, 0, 1},
      {"given back, it starts anew", +1, 1, 1, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.change > 0) g.world().insert(o, gamesys::bridge::Diagram{"w.zdiagram"});
    if (step.change < 0) g.world().remove<gamesys::bridge::Diagram>(o);
    g.frame();
    EXPECT_EQ(rt()->instances.size(), step.instances);
    EXPECT_EQ(rt()->waits.size(), step.waits);
    // In the first step no diagram has declared n yet, so there is nothing to look up.
    if (step.n > 0) {
      EXPECT_EQ(rt()->scene_variables.at("n"), Value{step.n});
    }
  }
  EXPECT_TRUE(g.lines_of("diagram").empty()) << ::testing::PrintToString(g.lines_of("diagram"));
}

TEST(Flow, AnEventFollowsTheWiresOfItsPinWhenAnEarlierNodeHasItsId) {
  Game g;
  // The first node with id 5 is an action; the event that shares the id still starts
  // the flow along the wire from (5, "then").
  g.write("dup.zdiagram",
          Graph{.nodes = {node(5, kind::SetScale{}, {{"scale", Value{Vec3{2, 2, 2}}}}), node(5, kind::OnStart{}),
                          node(6, kind::SetScale{}, {{"scale", Value{Vec3{3, 3, 3}}}})},
                .links = {wire(5, "then", 6, "exec")}});
  // A lookup by id alone would find the action, the first node 5. A scale of 3 shows that the flow
  // left from the event, and the empty console that the repeated id isn't reported.
  ecs::Entity e = g.spawn("o", "dup.zdiagram");
  g.frame();
  EXPECT_EQ(g.world().get<scene::Transform>(e)->scale, (Vec3{3, 3, 3}));
  EXPECT_TRUE(g.lines_of("diagram").empty()) << ::testing::PrintToString(g.lines_of("diagram"));
}

TEST(Flow, ALongChainOfActionsLoadsAndRunsUpToTheBudget) {
  Game g;
  const std::uint32_t n = 100000;
  Graph chain{.nodes = {node(1, kind::OnStart{})}};
  for (std::uint32_t i = 2; i <= n; ++i) {
    chain.nodes.push_back(node(i, kind::SetVisible{}));
    chain.links.push_back(wire(i - 1, "then", i, "exec"));
  }
  g.write("chain.zdiagram", chain);
  ecs::Entity e = g.spawn("o", "chain.zdiagram");
  g.frame();
  const DiagramInstance* inst = find_instance(*g.world().resource<DiagramRuntime>(), e);
  ASSERT_NE(inst, nullptr);
  // The event node isn't counted in the budget: with 10000 allowed, nodes 2 to 10001 run, and the
  // stop is recorded at node 10002, the first one refused.
  const std::uint32_t last = 1 + node_budget_per_frame;
  EXPECT_TRUE(node_time(*inst, last));
  EXPECT_FALSE(node_time(*inst, last + 1));
  ASSERT_TRUE(inst->last_error);
  EXPECT_EQ(inst->last_error->first, last + 1);
  EXPECT_EQ(inst->last_error->second, "stopped: more than 10000 nodes ran this frame (a loop?)");
}

}  // namespace
}  // namespace zub::diagram::test
