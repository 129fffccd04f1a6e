// Timers, coroutines, events to diagrams, calls from diagrams and collisions.

#include <map>

#include <gtest/gtest.h>

#include "script_fixture.hpp"
#include "zub/collider/service.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/input/input.hpp"
#include "zub/script/conversions.hpp"
#include "zub/script/events.hpp"

namespace zub::script::test {
namespace {

// Lines of `source` per frame, frames counted from 1.
std::map<int, std::vector<std::string>> run_frames(Game& g, std::string_view source, int frames, float dt) {
  std::map<int, std::vector<std::string>> out;
  // Count of lines already given to a frame. lines_of returns the lines since the start, so those
  // from index seen on are new.
  std::size_t seen = 0;
  for (int f = 1; f <= frames; ++f) {
    g.frame(dt);
    auto lines = g.lines_of(source);
    // A frame without new lines gets no entry here; a test that reads it through operator[] finds
    // an empty list.
    for (std::size_t i = seen; i < lines.size(); ++i) out[f].push_back(lines[i]);
    seen = lines.size();
  }
  return out;
}

// With frames of 0.125 s, a delay of 0.25 set in frame 1 is due two frames later, in frame 3. The
// repeating timer is due again in frame 5 and would be in frame 7, had the second tick not
// cancelled it. The exact times matter: a step such as 0.1 would gather rounding error and could
// move a call to the next frame.
TEST(Timers, FireAtTheirDueTimesAndCoroutinesResumeAfterWait) {
  Game g;
  g.project.write("clock.zx",
                  "TAKE Time\n"
                  "CREATE Clock[\n"
                  "  INTEGER Ticks: 0\n"
                  "  INTEGER TickId: 0\n"
                  "  CREATE Init()[\n"
                  "    Time.After(0.25, \"Once\", \"a\")\n"
                  "    TickId: Time.Every(0.25, \"Tick\")\n"
                  "    Time.Start(\"Co\", 2)\n"
                  "  ]\n"
                  "  CREATE Once(STRING s)[ DISPLAY[\"once\", s] ]\n"
                  "  CREATE Tick()[\n"
                  "    Ticks: Ticks + 1\n"
                  "    DISPLAY[\"tick\", Ticks]\n"
                  "    IF (Ticks == 2)[ Time.Cancel(TickId) ]\n"
                  "  ]\n"
                  "  CREATE Co(INTEGER n)[\n"
                  "    DISPLAY[\"co start\", n]\n"
                  "    WAIT 0.25\n"
                  "    DISPLAY[\"co resumed\"]\n"
                  "    WAIT 0\n"
                  "    DISPLAY[\"co again\"]\n"
                  "  ]\n"
                  "]\n");
  g.spawn("clock", "clock.zx");
  // Eighths of a second add up exactly.
  auto frames = run_frames(g, "clock", 8, 0.125f);
  using L = std::vector<std::string>;
  EXPECT_EQ(frames[1], L{"co start 2"});  // started in Init: first part in the same pass
  EXPECT_TRUE(frames[2].empty());
  // Three things are due at the same time, and their order is part of the check: the single timer,
  // the repeating one, then the coroutine. The "a" shows that extra arguments of After reach the
  // method.
  EXPECT_EQ(frames[3], (L{"once a", "tick 1", "co resumed"}));
  EXPECT_EQ(frames[4], L{"co again"});  // WAIT 0 resumes in the next pass
  // Ticks becomes 2 here, so Tick cancels its own timer while it is being run by that timer.
  EXPECT_EQ(frames[5], L{"tick 2"});
  EXPECT_TRUE(frames[6].empty());
  EXPECT_TRUE(frames[7].empty());  // cancelled
  // Script errors are listed under the source "x", so an empty list means that the script ran
  // without one.
  EXPECT_TRUE(g.lines_of("x").empty()) << ::testing::PrintToString(g.lines_of("x"));
}

// Wrong arguments must end as a script error that names the member called, with one error line for
// one bad call.
TEST(Timers, RefusedArgumentsAreScriptErrors) {
  struct Row {
    const char* call;
    const char* message;
  };
  const Row rows[] = {
      {"Time.After(\"soon\", \"X\")", "Time.After: the delay in seconds must be a number"},
      {"Time.Every(1, 2)", "Time.Every: the method name must be a STRING"},
      {"Time.Cancel(2.5)", "Time.Cancel: Cancel(timer) takes what After or Every gave back"},
      {"Time.Start(3)", "Time.Start: Start(\"Method\", ...)"},
      {"Time.Stop(\"x\")", "Time.Stop: Stop(coroutine) takes what Start gave back"},
  };
  for (const Row& row : rows) {
    // A new game for each row keeps the error lines of one call out of the count for the next.
    Game g;
    // The call is placed inside Init, so a single frame is enough to run it.
    g.project.write("t.zx", std::string("TAKE Time\nCREATE T[ CREATE Init()[ ") + row.call + " ] ]\n");
    g.spawn("t", "t.zx");
    g.frame(0.1f);
    auto errors = g.lines_of("x");
    ASSERT_EQ(errors.size(), 1u) << row.call;
    // Looks for the message within the line, which leaves the text around it free.
    EXPECT_NE(errors[0].find(row.message), std::string::npos) << errors[0];
  }
}

TEST(Diagrams, EmitReachesTheEventQueueInCallOrder) {
  Game g;
  // The queue must be in the world before the script runs, because Emit fails when there is none.
  g.world().insert_resource(gamesys::DiagramEvents{});
  g.project.write("emit.zx",
                  "TAKE Diagram\n"
                  "CREATE Emit[ CREATE Init()[\n"
                  "  Diagram.Emit(\"Opened\", 3)\n"
                  "  Diagram.Emit(\"\")\n"
                  "  Diagram.Emit(\"Tint\", [1, 0.5, 0, 1])\n"
                  "  Diagram.Emit(\"Bad\", NULL)\n"
                  "] ]\n");
  ecs::Entity e = g.spawn("emitter", "emit.zx");
  g.frame(0.1f);
  auto events = g.world().resource<gamesys::DiagramEvents>();
  // Four calls give three events: NULL can't be sent, so the last call ends in an error and queues
  // nothing. An empty name is accepted.
  ASSERT_EQ(events->events.size(), 3u);
  EXPECT_EQ(events->events[0].name, "Opened");
  EXPECT_EQ(events->events[0].value, (gamedata::Value{std::int64_t{3}}));
  EXPECT_EQ(events->events[0].sender, e);
  EXPECT_EQ(events->events[1].name, "");
  // Emit without a second argument queues an event with no value, which differs from passing NULL.
  EXPECT_FALSE(events->events[1].value.has_value());
  // A list of four numbers becomes a Vec4, even where integers and fractions are mixed.
  EXPECT_EQ(events->events[2].value, (gamedata::Value{Vec4{1, 0.5f, 0, 1}}));
  auto errors = g.lines_of("x");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Diagram.Emit: this value can't be sent to a diagram"), std::string::npos) << errors[0];
}

// Covers both directions. A value without a diagram form becomes nullopt, and nullopt reads as
// NULL in a script, so such a value does not survive the trip.
TEST(Diagrams, ValuesCrossBetweenScriptsAndDiagramsInTheSharedValueType) {
  using gamedata::Value;
  using x::XValue;
  struct Row {
    XValue script;
    std::optional<Value> diagram;
    std::string back;  // the diagram value as the script sees it again
  };
  // The type need not survive either: integer 0 inside a list of four returns as a float, since
  // Vec4 holds floats. A list of three numbers is refused although Vec3 exists; a script has its
  // own vector value for that.
  const Row rows[] = {
      {XValue::boolean(true), Value{true}, "TRUE"},
      {XValue::integer(-4), Value{std::int64_t{-4}}, "-4"},
      {XValue::number(2.5), Value{2.5}, "2.5"},
      {XValue::string("hi"), Value{std::string("hi")}, "hi"},
      {XValue::vector(1, 2, 3), Value{Vec3{1, 2, 3}}, x::fmt_x_value(XValue::vector(1, 2, 3))},
      {x::x_value_list({XValue::number(1), XValue::integer(0), XValue::number(0.5), XValue::number(1)}),
       Value{Vec4{1, 0, 0.5f, 1}},
       x::fmt_x_value(x::x_value_list({XValue::number(1), XValue::number(0), XValue::number(0.5), XValue::number(1)}))},
      {x::x_value_list({XValue::number(1), XValue::number(2), XValue::number(3)}), std::nullopt, "NULL"},
      {x::x_value_list({XValue::number(1), XValue::string("a"), XValue::number(3), XValue::number(4)}), std::nullopt,
       "NULL"},
      {XValue(), std::nullopt, "NULL"},
  };
  for (const Row& row : rows) {
    // The way back starts from row.diagram and not from the result of this call, so a fault in one
    // direction does not hide or cause one in the other.
    EXPECT_EQ(event_value_from_x(row.script), row.diagram) << x::fmt_x_value(row.script);
    EXPECT_EQ(x::fmt_x_value(diagram_value_to_x(row.diagram)), row.back) << row.back;
  }
  // Kinds that have no script form arrive as NULL.
  for (const Value& v : {Value{Vec2{1, 2}}, Value{gamedata::TransformValue{}}, Value{gamedata::RowRef{"d", "r"}},
                         Value{gamedata::EntityRef{}}})
    EXPECT_TRUE(diagram_value_to_x(v).is_null());
}

// The world gets no DiagramEvents here, so Emit must report that diagrams are off instead of
// dropping the event silently.
TEST(Diagrams, EmitWithoutDiagramsFails) {
  Game g;
  g.project.write("emit.zx", "TAKE Diagram\nCREATE Emit[ CREATE Init()[ Diagram.Emit(\"A\") ] ]\n");
  g.spawn("emitter", "emit.zx");
  g.frame(0.1f);
  auto errors = g.lines_of("x");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Diagram.Emit: diagrams are off"), std::string::npos) << errors[0];
}

// The five requests cover a result, a call that gives nothing, an unknown function, an object
// without a script and a function that fails. Results keep the order of the requests and carry
// their call ids.
TEST(Diagrams, CallsFromDiagramsAreAnsweredInRequestOrder) {
  Game g;
  g.project.write("calc.zx",
                  "CREATE Calc[\n"
                  "  INTEGER CREATE Add(INTEGER a, INTEGER b)[ GIVE a + b ]\n"
                  "  CREATE Nothing()[ ]\n"
                  "  CREATE Boom()[ INTEGER n: \"x\" ]\n"
                  "]\n");
  ecs::Entity calc = g.spawn("calc", "calc.zx");
  ecs::Entity bare = scene::spawn_with_transform(g.world(), "bare", scene::Transform{});
  gamesys::ScriptCalls calls;
  // A request holds the function name, its arguments, the call id and the target entity.
  calls.requests = {
      {"Add", {gamedata::Value{std::int64_t{2}}, gamedata::Value{std::int64_t{3}}}, 7, calc},
      {"Nothing", {}, 8, calc},
      {"Missing", {}, 9, calc},
      {"Add", {}, 10, bare},
      {"Boom", {}, 11, calc},
  };
  g.world().insert_resource(std::move(calls));
  // One frame both starts the script and answers the calls waiting for it.
  g.frame(0.1f);
  auto results = g.world().resource<gamesys::ScriptCalls>();
  // Answered requests are taken off the list, failed ones included, so they are not run again in
  // the next frame.
  EXPECT_TRUE(results->requests.empty());
  ASSERT_EQ(results->results.size(), 5u);
  // std::get throws if the outcome is not a failure, so a call that wrongly succeeds also fails
  // the test.
  auto failure = [&](std::size_t i) { return std::get<gamesys::ScriptCallFailed>(results->results[i].outcome).message; };
  EXPECT_EQ(results->results[0].call_id, 7u);
  EXPECT_EQ(std::get<gamesys::ScriptCallDone>(results->results[0].outcome).value, (gamedata::Value{std::int64_t{5}}));
  // A function that gives nothing counts as done, with an empty value, and not as failed.
  EXPECT_FALSE(std::get<gamesys::ScriptCallDone>(results->results[1].outcome).value.has_value());
  EXPECT_EQ(failure(2), "calc.zx has no function `Missing`");
  EXPECT_EQ(failure(3), "bare has no script running");
  // Boom stands on the fourth line of calc.zx, and the message starts with that position.
  EXPECT_TRUE(failure(4).starts_with("calc.zx:4:")) << failure(4);
  // A failing diagram call neither reports nor stops the script.
  EXPECT_TRUE(g.lines_of("x").empty());
  EXPECT_FALSE(g.world().resource<ScriptRuntime>()->instances.at(calc).failed);
}

// Checks the event from both sides: A prints the other entity and the contact, while B prints the
// other entity for the hit and for the end of the trigger.
TEST(Collisions, BothSidesHearTheEventWithTheirOwnNormal) {
  Game g;
  // A has no OnTriggerEnd, so the second event also shows that a missing handler is passed over
  // without an error.
  g.project.write("a.zx",
                  "CREATE A[ CREATE OnCollision(INTEGER other, OBJECT contact)[ DISPLAY[other, contact] ] ]\n");
  g.project.write("b.zx",
                  "CREATE B[\n"
                  "  CREATE OnCollision(INTEGER other)[ DISPLAY[\"hit\", other] ]\n"
                  "  CREATE OnTriggerEnd(INTEGER other)[ DISPLAY[\"left\", other] ]\n"
                  "]\n");
  ecs::Entity a = g.spawn("a", "a.zx");
  ecs::Entity b = g.spawn("b", "b.zx");
  collider::CollisionEvents events;
  // The two flags at the end choose the handler: true, false arrives as OnCollision, and false,
  // true in the next event as OnTriggerEnd.
  events.events.push_back({a, b, Vec3{1, 2, 3}, Vec3{0, 1, 0}, 4.5f, true, false});
  events.events.push_back({a, b, Vec3{}, Vec3{}, 0, false, true});
  g.world().insert_resource(std::move(events));
  g.frame(0.1f);  // loaded and initialised: no events before Init
  EXPECT_TRUE(g.lines_of("a").empty());
  g.frame(0.1f);
  // The event's normal is (0, 1, 0), and A, its first entity, hears it negated. The zeros are
  // written as -0.0 because texts are compared, and negating a zero changes its sign, which the
  // text can show.
  std::string contact = x::fmt_x_value(x::x_value_object({{"Point", x::XValue::vector(1, 2, 3)},
                                                         {"Normal", x::XValue::vector(-0.0, -1, -0.0)},
                                                         {"Strength", x::XValue::number(4.5)}}));
  EXPECT_EQ(g.lines_of("a"), std::vector<std::string>{std::to_string(entity_id(b)) + " " + contact});
  // B's OnCollision takes one parameter and is still called: the contact is left out when the
  // function has no place for it.
  EXPECT_EQ(g.lines_of("b"), (std::vector<std::string>{"hit " + std::to_string(entity_id(a)),
                                                       "left " + std::to_string(entity_id(a))}));
  EXPECT_TRUE(g.lines_of("x").empty()) << ::testing::PrintToString(g.lines_of("x"));
}

// Answers every ray with a hit on one entity, five units ahead.
class OneTarget final : public collider::PhysicsService {
 public:
  explicit OneTarget(ecs::Entity target) : target_(target) {}
  std::optional<collider::PhysicsHit> raycast(Vec3 origin, Vec3 direction, float, std::optional<ecs::Entity>) const override {
    rays.push_back(direction);
    origins.push_back(origin);
    // The distance limit and the excluded entity are ignored. From the origin along (0, 0, -1) the
    // hit point is (0, 0, -5), which the click test expects.
    return collider::PhysicsHit{target_, 5.0f, origin + direction * 5.0f, Vec3{0, 0, 1}};
  }
  // The members from here on just satisfy the interface: queries find nothing and setters do
  // nothing, so a click that used one of them instead of raycast would find no target.
  std::optional<Vec3> linear_velocity(ecs::Entity) const override { return std::nullopt; }
  void set_linear_velocity(ecs::Entity, Vec3) override {}
  std::optional<Vec3> angular_velocity(ecs::Entity) const override { return std::nullopt; }
  void set_angular_velocity(ecs::Entity, Vec3) override {}
  void apply_impulse(ecs::Entity, Vec3) override {}
  void add_force(ecs::Entity, Vec3) override {}
  std::optional<collider::PhysicsHit> raycast_layers(Vec3, Vec3, float, std::optional<ecs::Entity>,
                                                     std::uint32_t) const override {
    return std::nullopt;
  }
  std::vector<ecs::Entity> overlap_sphere(Vec3, float, std::optional<ecs::Entity>, std::uint32_t) const override {
    return {};
  }
  std::optional<collider::PhysicsHit> sphere_cast(Vec3, Vec3, float, float, std::optional<ecs::Entity>,
                                                  std::uint32_t) const override {
    return std::nullopt;
  }
  std::vector<ecs::Entity> contacts(ecs::Entity) const override { return {}; }
  void suspend_gravity(ecs::Entity, bool) override {}
  Vec3 gravity() const override { return {}; }
  void set_gravity(Vec3) override {}

  // Both lists are mutable because raycast is const in the interface. They grow together, so the
  // same index in each describes one ray.
  mutable std::vector<Vec3> rays;
  mutable std::vector<Vec3> origins;

 private:
  ecs::Entity target_;
};

// The cursor is at the centre of the screen and the camera is unrotated, so the ray goes straight
// along -z.
TEST(Click, ReachesTheScriptUnderTheCursorOncePerPress) {
  Game g;
  g.project.write("target.zx", "CREATE Target[ CREATE OnClick(OBJECT hit)[ DISPLAY[\"clicked\", hit] ] ]\n");
  ecs::Entity camera = scene::spawn_with_transform(g.world(), "camera", scene::Transform{});
  g.world().insert(camera, gamesys::Camera{});
  ecs::Entity target = g.spawn("target", "target.zx");
  auto physics = std::make_unique<OneTarget>(target);
  // The world takes ownership of the service below. This plain pointer stays valid as long as the
  // Physics resource is neither replaced nor removed.
  OneTarget* seen = physics.get();
  g.world().insert_resource(collider::Physics{std::move(physics)});
  input::Input in;
  in.screen_size = Vec2{800, 600};
  in.mouse_position = Vec2{400, 300};
  input::input_key_down(in, "MouseLeft");
  g.world().insert_resource(std::move(in));

  g.frame(0.1f);  // Init runs before the click step of the same pass
  std::string hit = x::fmt_x_value(x::x_value_object({{"Point", x::XValue::vector(0, 0, -5)},
                                                     {"Normal", x::XValue::vector(0, 0, 1)},
                                                     {"Distance", x::XValue::number(5.0)}}));
  EXPECT_EQ(g.lines_of("target"), std::vector<std::string>{"clicked " + hit});
  // One press casts exactly one ray. The size is asserted before the first element is read.
  ASSERT_EQ(seen->rays.size(), 1u);
  EXPECT_NEAR(seen->rays[0].z, -1.0f, 1e-6f);

  // Ends the input frame by hand: the press is no longer new, but the button stays down because no
  // release was sent.
  input::input_end_frame_state(*g.world().resource_mut<input::Input>());
  g.frame(0.1f);  // held, not pressed again
  EXPECT_EQ(g.lines_of("target").size(), 1u);
}

TEST(Click, RayFromTheCameraAsItStandsAndAStandInScreen) {
  // Rows: screen size, cursor. No known screen size stands for 1280 x 720.
  struct Row {
    Vec2 screen;
    Vec2 cursor;
  };
  // (640, 360) is the centre of 1280 x 720 as (400, 300) is of 800 x 600, so both rows expect the
  // same ray along -z.
  const Row rows[] = {{{0, 0}, {640, 360}}, {{800, 600}, {400, 300}}};
  for (const Row& row : rows) {
    Game g;
    g.project.write("target.zx", "CREATE Target[ CREATE OnClick()[ DISPLAY[\"clicked\"] ] ]\n");
    ecs::Entity camera = scene::spawn_with_transform(g.world(), "camera", scene::Transform{});
    g.world().insert(camera, gamesys::Camera{});
    ecs::Entity target = g.spawn("target", "target.zx");
    auto physics = std::make_unique<OneTarget>(target);
    OneTarget* seen = physics.get();
    g.world().insert_resource(collider::Physics{std::move(physics)});
    g.frame(0.1f);  // Init
    // Moved after the last propagation: the ray still starts where the camera is now.
    g.world().get_mut<scene::Transform>(camera)->translation = Vec3{3, 0, 0};
    input::Input in;
    in.screen_size = row.screen;
    in.mouse_position = row.cursor;
    input::input_key_down(in, "MouseLeft");
    // Input goes in after the Init frame, so the press is seen once the camera has moved, and the
    // single recorded ray belongs to that frame.
    g.world().insert_resource(std::move(in));
    g.frame(0.1f);
    EXPECT_EQ(g.lines_of("target"), std::vector<std::string>{"clicked"}) << row.screen.x;
    ASSERT_EQ(seen->rays.size(), 1u);
    EXPECT_NEAR(seen->rays[0].z, -1.0f, 1e-6f);
    // The camera was spawned at the origin, so a ray built from its older world position would
    // start at (0, 0, 0).
    EXPECT_EQ(seen->origins[0], (Vec3{3, 0, 0}));
  }
}

}  // namespace
}  // namespace zub::script::test
