/*
 * Runs one action node at a time in a headless app and checks what it does to its object, or which
 * message it leaves on the console. one_action builds the graph around the node under test; Wired
 * and send let a value of the wrong type reach one of its pins. Scene adds a turned parent, so
 * that world and local space give different numbers. Graph and event must be in place before the
 * first frame, which runs the flow.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "diagram_fixture.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::diagram::test {
namespace {

// Compares by component with an absolute tolerance of 1e-4, because turning by a quaternion leaves
// rounding errors. A NaN component gives false.
bool near(Vec3 a, Vec3 b) { return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f; }

// An input that receives a value of another type than its pin's: the payload of an
// event declared with the pin's type but sent with `value`, the one way such a value
// passes validation.
struct Wired {
  std::string pin;
  ValueType declared;
  Value value;
};

// Without `wired`, OnStart (id 1) triggers the action (id 2). With it, the custom event "W" (id 3)
// both triggers the action and feeds the pin named in `wired`, and node 1 stays unwired so that
// the action runs once.
Graph one_action(NodeKind k, std::map<std::string, Value> inputs, const std::optional<Wired>& wired) {
  Graph g{.nodes = {node(1, kind::OnStart{}), node(2, std::move(k), std::move(inputs))}};
  if (!wired) {
    g.links.push_back(wire(1, "then", 2, "exec"));
    return g;
  }
  g.nodes.push_back(node(3, kind::OnCustomEvent{"W", wired->declared}));
  g.links.push_back(wire(3, "then", 2, "exec"));
  g.links.push_back(wire(3, "payload", 2, wired->pin));
  return g;
}

void send(Game& g, const std::optional<Wired>& wired) {
  // The name must match the "W" that one_action listens for. Without `wired` nothing is queued, as
  // OnStart starts the flow.
  if (wired) g.world().resource_mut<gamesys::DiagramEvents>()->events.push_back({"W", wired->value, std::nullopt});
}

// A parent at (10, 0, 0) turned 90° about Y, and a child under it that runs a diagram
// with the one node `k` (id 2) wired after an OnStart.
struct Scene {
  Game g;
  ecs::Entity parent, child;
  Scene(NodeKind k, std::map<std::string, Value> inputs, std::optional<Wired> wired = std::nullopt) {
    scene::Transform t;
    t.translation = {10, 0, 0};
    t.rotation = scene::quat_from_euler_degrees({0, 90, 0});
    parent = scene::spawn_with_transform(g.world(), "parent", t);
    // The file is written before the Diagram component that names it is inserted, and transforms
    // are propagated after set_parent, so the first frame finds both the graph and the world
    // transforms in place.
    g.write("a.zdiagram", one_action(std::move(k), std::move(inputs), wired));
    send(g, wired);
    child = scene::spawn_with_transform(g.world(), "child", scene::Transform{});
    scene::set_parent(g.world(), child, parent, 0);
    scene::propagate_transforms(g.world());
    g.world().insert(child, gamesys::bridge::Diagram{"a.zdiagram"});
    g.world().insert(child, gamesys::Model{});
    g.world().insert(child, gamesys::Sprite{});
  }
  scene::Transform local() { return *g.world().get<scene::Transform>(child); }
};

TEST(Actions, TransformsAreSetInTheSpaceTheNodeNames) {
  {
    // In world space the position lies (2, 0, 0) from the parent at (10, 0, 0). A turn of 90°
    // about Y carries +Z onto +X, so undoing it gives (0, 0, 2).
    Scene s(kind::SetPosition{Space::World}, {{"position", Value{Vec3{12, 0, 0}}}});
    s.g.frame();
    EXPECT_TRUE(near(s.local().translation, Vec3{0, 0, 2})) << s.local().translation.x;  // in the turned parent's space
  }
  {
    Scene s(kind::SetPosition{Space::Local}, {{"position", Value{Vec3{1, 2, 3}}}});
    s.g.frame();
    EXPECT_TRUE(near(s.local().translation, Vec3{1, 2, 3}));
  }
  {
    Scene s(kind::SetRotation{Space::World}, {{"rotation", Value{Vec3{0, 90, 0}}}});
    s.g.frame();
    Quat q = s.local().rotation;
    // q and -q are the same rotation, so the sign of w is dropped; |w| = 1 means no turn of its
    // own.
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-4f);  // the parent already turns it
  }
  {
    Scene s(kind::SetScale{}, {}, Wired{"scale", ValueType::of(ValueKind::Vector3), Value{std::int64_t{2}}});
    s.g.frame();
    EXPECT_EQ(s.local().scale, (Vec3{0, 0, 0}));  // not a vector: read as zero
  }
}

TEST(Actions, VisibilityAndTint) {
  {
    Scene s(kind::SetVisible{}, {}, Wired{"visible", ValueType::of(ValueKind::Bool), Value{1.0}});
    s.g.frame();
    EXPECT_FALSE(s.g.world().get<gamesys::Model>(s.child)->visible);  // not a Bool: false
    EXPECT_FALSE(s.g.world().get<gamesys::Sprite>(s.child)->visible);
  }
  {
    Scene s(kind::SetTint{}, {{"color", Value{Vec4{1, 0, 0, 1}}}});
    // The child has both a Model and a Sprite; the Model takes the tint and the Sprite keeps its
    // colour.
    Vec4 sprite_before = s.g.world().get<gamesys::Sprite>(s.child)->color;
    s.g.frame();
    EXPECT_EQ(s.g.world().get<gamesys::Model>(s.child)->color, (Vec4{1, 0, 0, 1}));
    EXPECT_EQ(s.g.world().get<gamesys::Sprite>(s.child)->color, sprite_before);
  }
}

TEST(Actions, MoveOverTimeReachesItsDestinationAndCompletes) {
  Game g;
  g.write("m.zdiagram",
          Graph{.nodes = {node(1, kind::OnStart{}),
                          node(2, kind::MoveOverTime{}, {{"destination", Value{Vec3{4, 0, 0}}}, {"duration", Value{0.4}}}),
                          node(3, kind::SetVisible{}, {{"visible", Value{false}}})},
                .links = {wire(1, "then", 2, "exec"), wire(2, "completed", 3, "exec")}});
  ecs::Entity e = g.spawn("mover", "m.zdiagram");
  auto x = [&] { return g.world().get<scene::Transform>(e)->translation.x; };
  // The move lasts from 0.1 to 0.5. At 0.3 it has done 0.2 / 0.4 of the way, so x = 2. The last
  // frame ends at 0.6, where going on at the same speed would give x = 5, so the 4 also shows that
  // it stops at the destination.
  g.frame(0.1f);  // the move starts at 0.1
  g.frame(0.2f);  // half way at 0.3
  EXPECT_NEAR(x(), 2.0f, 1e-4f);
  EXPECT_TRUE(g.world().get<gamesys::Model>(e)->visible);
  g.frame(0.3f);
  EXPECT_NEAR(x(), 4.0f, 1e-4f);
  EXPECT_FALSE(g.world().get<gamesys::Model>(e)->visible);  // "completed" followed
  EXPECT_TRUE(g.world().resource<DiagramRuntime>()->waits.empty());
}

TEST(Actions, FailuresNameWhatIsMissing) {
  struct Row {
    NodeKind kind;
    std::map<std::string, Value> inputs;
    std::optional<Wired> wired;
    std::string message;
  };
  // The child here has a Transform but no Model, Rigid Body, Audio Source or Script. A clip made
  // of a space and a no-break space counts as no clip. The SetScriptField row reports its value
  // type, not the absent Script.
  const Row rows[] = {
      {kind::SetTransform{}, {}, Wired{"transform", ValueType::of(ValueKind::Transform), Value{Vec3{}}}, "needs a Transform"},
      {kind::SetTint{}, {}, Wired{"color", ValueType::of(ValueKind::Color), Value{1.0}}, "needs a Color"},
      {kind::SetTint{}, {}, std::nullopt, "\"child\" has no Model or Sprite to tint"},
      {kind::ApplyImpulse{}, {}, std::nullopt, "\"child\" has no dynamic Rigid Body"},
      {kind::PlaySound{}, {{"clip", Value{std::string(" \u00a0")}}}, std::nullopt,
       "\"child\" has no Audio Source (or give Play Sound a sound file)"},
      {kind::RunScript{"f", {}}, {}, std::nullopt, "\"child\" has no Script to run"},
      {kind::SetScriptField{"hp", ValueType::of(ValueKind::Vector2)}, {}, std::nullopt,
       "this value can't be stored in a script field"},
      {kind::EmitEvent{"e", ValueType::of(ValueKind::Transform)}, {}, std::nullopt, "this payload type can't be sent"},
  };
  for (const Row& row : rows) {
    // A new Game for each row keeps the console lines of one row out of the count of the next.
    Game g;
    g.write("f.zdiagram", one_action(row.kind, row.inputs, row.wired));
    send(g, row.wired);
    ecs::Entity e = scene::spawn_with_transform(g.world(), "child", scene::Transform{});
    g.world().insert(e, gamesys::bridge::Diagram{"f.zdiagram"});
    g.frame();
    auto lines = g.lines_of("diagram");
    ASSERT_EQ(lines.size(), 1u) << row.message;
    EXPECT_TRUE(lines[0].ends_with(": " + row.message)) << lines[0];
  }
}

}  // namespace
}  // namespace zub::diagram::test
