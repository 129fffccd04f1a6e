// Camera, Debug, Interface and Cinematic members run from scripts.

#include <gtest/gtest.h>

#include "data/members/script_world.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/input/input.hpp"

namespace zub::script::test {
namespace {

using namespace gamesys;

// Script text and the printed result, or the "error: ..." text, it must give.
struct Row {
  const char* body;
  const char* expected;
};

// Runs the rows in order on one object. What a row changes stays for the next one, and `takes`
// names the built-in module the body uses.
void check(ScriptWorld& w, Entity self, std::string_view takes, std::span<const Row> rows) {
  for (const Row& r : rows) EXPECT_EQ(w.run(self, takes, r.body), r.expected) << r.body;
}

// Three objects cover the cases: Eye has an active perspective camera, Flat an inactive
// orthographic one and Plain none at all. The active flag decides which camera projects for Plain.
TEST(CameraMembers, ProjectionAndActivity) {
  ScriptWorld w;
  // Eye stands at z = 10 and looks along -z, so the origin lies in the middle of its view at a
  // depth of 10.
  Entity eye = w.spawn("Eye", {0, 0, 10});
  w.world().insert(eye, Camera{});
  Entity flat = w.spawn("Flat");
  Camera ortho;
  ortho.projection = Orthographic{};
  ortho.active = false;
  w.world().insert(flat, ortho);
  Entity plain = w.spawn("Plain");
  // The field of view is held between 1 and 179 degrees: 0 becomes 1 and 500 becomes 179. No Input
  // resource exists yet, and the middle of the screen is (640, 360), half of 1280 by 720. The ray
  // through that pixel runs straight along -z.
  const Row eye_rows[] = {
      {"GIVE Camera.Active", "TRUE"},
      {"GIVE Camera.Size", "error: Camera.Size: this camera is perspective; use FieldOfView / SetFieldOfView"},
      {"Camera.SetFieldOfView(0)\nGIVE Camera.FieldOfView", "1.0"},
      {"Camera.SetFieldOfView(500)\nGIVE Camera.FieldOfView", "179.0"},
      {"Camera.SetFieldOfView(90)\nGIVE Camera.WorldToScreen(VECTOR(0, 0, 0))", "(640.0, 360.0, 10.0)"},
      {"OBJECT ray: Camera.ScreenToRay(VECTOR(640, 360, 0))\nGIVE ray[\"Direction\"]", "(0.0, 0.0, -1.0)"},
      {"GIVE Camera.WorldToScreen(1)", "error: Camera.WorldToScreen: the point must be a VECTOR"},
      {"GIVE Camera.Zoom()", "error: Camera.Zoom: unknown member `Zoom`"},
  };
  check(w, eye, "Camera", eye_rows);
  // A size of 0 is raised to 0.01. It is stored as a float and printed as a double, hence
  // 0.009999999776482582.
  const Row flat_rows[] = {
      {"GIVE Camera.Active", "FALSE"},
      {"Camera.SetSize(0)\nGIVE Camera.Size", "0.009999999776482582"},
      {"GIVE Camera.FieldOfView", "error: Camera.FieldOfView: this camera is orthographic; use Size / SetSize"},
      {"GIVE Camera.SetSize(\"x\")", "error: Camera.SetSize: the size must be a number"},
  };
  check(w, flat, "Camera", flat_rows);
  // The order matters: MakeActive on an object without a camera still switches off the active one,
  // so the same WorldToScreen call works before it and fails after it.
  const Row plain_rows[] = {
      {"GIVE Camera.Size", "error: Camera.Size: this object has no Camera"},
      {"GIVE Camera.Zoom()", "error: Camera.Zoom: this object has no Camera"},
      // Without a camera of its own the active camera projects.
      {"GIVE Camera.WorldToScreen(VECTOR(0, 0, 0))", "(640.0, 360.0, 10.0)"},
      {"Camera.MakeActive()\nGIVE Camera.Active", "FALSE"},
      {"GIVE Camera.WorldToScreen(VECTOR(0, 0, 0))", "error: Camera.WorldToScreen: there's no active camera"},
  };
  check(w, plain, "Camera", plain_rows);
  EXPECT_FALSE(w.world().get<Camera>(eye)->active);
  // Now an object that has a camera is made active, and its own flag changes.
  EXPECT_EQ(w.run(flat, "Camera", "Camera.MakeActive()\nGIVE Camera.Active"), "TRUE");

  input::Input in;
  in.screen_size = {200, 100};
  w.world().insert_resource(std::move(in));
  // Size is the full height of the view: 100 pixels show 10 units, which is 10 pixels per unit.
  // The point x = 5 lies 50 pixels right of the middle, 100 + 50 = 150, y stays at 50 and the
  // depth is 3.
  EXPECT_EQ(w.run(flat, "Camera", "Camera.SetSize(10)\nGIVE Camera.WorldToScreen(VECTOR(5, 0, -3))"),
            "(150.0, 50.0, 3.0)");
}

TEST(DebugMembers, LinesGoToDebugLines) {
  ScriptWorld w;
  Entity self = w.spawn("Self");
  // A fixed clock lets the end times of the lines be worked out below.
  w.world().resource_mut<core::Time>()->elapsed = 2.0;
  EXPECT_EQ(w.run(self, "Debug", "GIVE Debug.Line(VECTOR(0, 0, 0), VECTOR(1, 0, 0))"),
            "error: Debug.Line: debug drawing is off");
  // The arguments are checked before the resource: drawing is still off here, yet the bad end
  // point is what gets reported.
  EXPECT_EQ(w.run(self, "Debug", "GIVE Debug.Line(VECTOR(0, 0, 0), 1)"), "error: Debug.Line: to must be a VECTOR");
  w.world().insert_resource(DebugLines{});
  const Row rows[] = {
      {"GIVE Debug.Line(VECTOR(0, 0, 0), VECTOR(1, 0, 0), [1, 0, 0], 3)", "NULL"},
      {"GIVE Debug.Ray(VECTOR(1, 1, 1), VECTOR(0, 5, 0), VECTOR(0, 1, 0))", "NULL"},
      {"GIVE Debug.Sphere(VECTOR(0, 0, 0), 0)", "NULL"},
      {"GIVE Debug.Sphere(VECTOR(0, 0, 0))", "error: Debug.Sphere: the radius must be a number"},
      {"GIVE Debug.Clock() >= 0", "TRUE"},
      {"GIVE Debug.Draw()", "error: Debug.Draw: unknown member `Draw`"},
  };
  check(w, self, "Debug", rows);
  auto lines = w.world().resource<DebugLines>()->lines;
  // One line from Line, one from Ray and 72 from Sphere, which makes 74. The rows that end in an
  // error add none.
  ASSERT_EQ(lines.size(), 74u);
  EXPECT_EQ(lines[0].color, (Vec4{1, 0.9f, 0.2f, 1}));  // a list is not a colour
  // Drawn at 2.0 for 3 seconds, so it stays until 5.0. The duration still counts although the
  // colour before it was not accepted.
  EXPECT_EQ(lines[0].until, 5.0);
  // Ray takes a start and a direction, not an end point: (1, 1, 1) + (0, 5, 0) = (1, 6, 1).
  EXPECT_EQ(lines[1].to, (Vec3{1, 6, 1}));
  EXPECT_EQ(lines[1].color, (Vec4{0, 1, 0, 1}));
  // Without a duration the end time is the current time.
  EXPECT_EQ(lines[1].until, 2.0);
  // A radius of 0 is accepted and puts the sphere's points on its centre.
  EXPECT_EQ(lines[73].from, (Vec3{0, 0, 0}));
}

TEST(InterfaceMembers, OverridesByElementId) {
  ScriptWorld w;
  Entity self = w.spawn("Self");
  // The element id is checked before the resource, so a wrong id is reported even while interfaces
  // are off.
  EXPECT_EQ(w.run(self, "Interface", "GIVE Interface.Show(3)"), "error: Interface.Show: Show(\"element-id\", ...)");
  EXPECT_EQ(w.run(self, "Interface", "GIVE Interface.Show(\"hp\")"), "error: Interface.Show: interfaces are off");
  w.world().insert_resource(InterfaceOverrides{});
  const Row rows[] = {
      {"GIVE Interface.Hide(\"hp\")", "NULL"},
      {"GIVE Interface.SetText(\"hp\", 2.0)", "NULL"},
      {"GIVE Interface.SetColor(\"hp\", 1, 0, 0)", "NULL"},
      {"GIVE Interface.SetColor(\"hp\", VECTOR(0, 0, 1), 0.5)", "NULL"},
      {"GIVE Interface.SetBackground(\"hp\", VECTOR(0.5, 0.5, 0.5))", "NULL"},
      {"GIVE Interface.SetBackground(\"hp\")",
       "error: Interface.SetBackground: expected (r, g, b), (r, g, b, a) or a VECTOR"},
      {"GIVE Interface.SetText(\"name\")", "NULL"},
      {"GIVE Interface.Blink(\"hp\")", "error: Interface.Blink: unknown member `Blink`"},
  };
  check(w, self, "Interface", rows);
  auto ui = w.world().resource<InterfaceOverrides>();
  EXPECT_FALSE(ui->visibility.at("hp"));
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Each property is kept once, in the order first set; the second SetColor replaced the first in
  // place. Channels are cut to whole bytes, not rounded: 0.5 * 255 = 127.5 gives 7f. The refused
  // SetBackground left the earlier value standing.
  EXPECT_EQ(ui->properties.at("hp"), (Pairs{{"text", "2.0"}, {"color", "#0000ff7f"}, {"background", "#7f7f7fff"}}));
  // SetText without a text stores an empty one, so the element is still overridden.
  EXPECT_EQ(ui->properties.at("name"), (Pairs{{"text", ""}}));
}

TEST(CinematicMembers, CommandsAndState) {
  ScriptWorld w;
  Entity self = w.spawn("Self");
  EXPECT_EQ(w.run(self, "Cinematic", "GIVE Cinematic.Playing"), "error: Cinematic.Playing: cinematics are off");
  w.world().insert_resource(CinematicControl{});
  // Here the missing add-on is reported before the wrong argument; the same call names the
  // argument once `available` is set.
  EXPECT_EQ(w.run(self, "Cinematic", "GIVE Cinematic.Play(1)"),
            "error: Cinematic.Play: install the Cinematics Torvel (Project → Torvel Manager)");
  w.world().resource_mut<CinematicControl>()->available = true;
  // Nothing in this test carries out the commands, so Current and Playing show that Play updates
  // the state a script reads at once.
  const Row rows[] = {
      {"GIVE Cinematic.Current", "NULL"},
      {"GIVE Cinematic.Play(1)", "error: Cinematic.Play: Play(\"CinematicName\")"},
      {"Cinematic.Play(\"Intro\")\nGIVE Cinematic.Current", "Intro"},
      {"GIVE Cinematic.Playing", "TRUE"},
      {"Cinematic.Skip()\nCinematic.Stop()\nGIVE Cinematic.Shot", "0"},
      {"GIVE Cinematic.Time", "0.0"},
      {"GIVE Cinematic.Available", "TRUE"},
      {"GIVE Cinematic.Rewind()", "error: Cinematic.Rewind: unknown member `Rewind`"},
  };
  check(w, self, "Cinematic", rows);
  auto& commands = w.world().resource<CinematicControl>()->commands;
  // Play, Skip and Stop each queue one command in call order. The refused Play(1) and the unknown
  // Rewind queue nothing.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(std::get<PlayCinematic>(commands[0]).name, "Intro");
  EXPECT_TRUE(std::holds_alternative<SkipShot>(commands[1]));
  EXPECT_TRUE(std::holds_alternative<StopCinematic>(commands[2]));
}

}  // namespace
}  // namespace zub::script::test
