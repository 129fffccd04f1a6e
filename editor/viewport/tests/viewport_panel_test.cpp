// The Scene View panel over several frames of the headless UI, as a user reaches
// it: the move gizmo's marks and a drag on its X arrow, the camera inset, the canvas
// hint, clicks that pick (or not), placement from the context menu, the wheel and
// the Game View, the Rig mode strip and a sculpt drag on a terrain.
#include <gtest/gtest.h>

#include "zub/editor/rig_volumes.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/viewport/placement.hpp"
#include "zub/editor/viewport/viewport_panel.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/rigg/operations.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::viewport {
namespace {

class ScenePanel : public ::testing::Test {
 protected:
  void SetUp() override { ui::apply_theme(false); }
  EditorState& s() { return *h.state; }
  void frame() {
    log.clear();
    h.frame([&] {
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({size.x, size.y});
      ImGui::Begin("view", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      ImGui::PopStyleVar();
      viewport_panel(s(), ui, 1.0f);
      ImGui::End();
    });
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  Vec2 mark(std::string_view name) {
    auto r = ui::ui_mark(h.ui, name);
    EXPECT_TRUE(r) << name;
    return r ? r->center() : Vec2{};
  }
  void click(Vec2 at, int button = 0) {
    h.click(at, button);
    frames(2);
  }
  void click_text(std::string_view text) { h.click_text(log, text, [&] { frame(); }); }
  Vec3 translation(Entity e) { return s().world().get<scene::Transform>(e)->translation; }
  // The editor camera 30 units from the origin, looking down at it from 0.9 rad.
  void look_down_at_the_middle() {
    EditorCamera& cam = s().editor_camera;
    cam.target = {};
    cam.yaw = 0;
    cam.pitch = 0.9f;
    cam.distance = 30;
    cam.focusing = false;
  }

  ui::testing::UiHarness h;
  EditorUi ui = new_editor_ui({}, {});
  ui::DrawnTextLog log;
  ImVec2 size{1000, 700};
};

TEST_F(ScenePanel, DraggingTheXArrowMovesTheCubeAlongX) {
  Entity cube = s().add_object(0, std::nullopt);
  s().selected = cube;
  frames(3);
  EXPECT_TRUE(ui::ui_mark(h.ui, "gizmo_x_base"));
  Vec2 tip = mark("gizmo_x_tip");
  const Vec3 start = translation(cube);
  h.move(tip);
  h.button_down(0, tip);
  frame();
  for (float dx : {20.0f, 60.0f, 100.0f}) {
    h.move(tip + Vec2{dx, 0});
    frame();
  }
  h.button_up(0, tip + Vec2{100, 0});
  frame();
  Vec3 now = translation(cube);
  EXPECT_GT(now.x, start.x + 0.3f);
  EXPECT_EQ(now.y, start.y);
  EXPECT_EQ(now.z, start.z);
  EXPECT_EQ(s().selected, cube);
  // The drag is over: moving the pointer again changes nothing.
  h.move(tip + Vec2{200, 0});
  frame();
  EXPECT_EQ(translation(cube), now);
}

TEST_F(ScenePanel, DraggingTheZRingWithSnapTurnsTheCubeInSteps) {
  Entity cube = s().add_object(0, std::nullopt);
  s().selected = cube;
  EditorCamera& cam = s().editor_camera;
  cam.target = {0, 0.5f, 0};
  cam.yaw = 0;
  cam.pitch = 0;
  cam.distance = 10;
  frames(2);
  const Vec2 o{500, 350};  // the cube's origin, straight ahead
  // A quarter turn along the ring (63 points in radius), clockwise on screen.
  const Vec2 path[] = {o + Vec2{44.5f, 44.5f}, o + Vec2{20, 60}, o + Vec2{0, 63}, o + Vec2{-30, 55}, o + Vec2{-44.5f, 44.5f}};
  auto snap = [](ui::FrameInput& in) { in.set_modifiers({.ctrl = true, .command = true}); };
  h.move(path[0]);
  h.button_down(0, path[0]);
  h.input(snap);
  frame();
  for (Vec2 p : path) {
    h.move(p);
    h.input(snap);
    frame();
  }
  h.button_up(0, path[4]);
  frame();
  Quat q = s().world().get<scene::Transform>(cube)->rotation;
  // −90 degrees about +Z: the ring's screen y points down, world y up.
  EXPECT_NEAR(q.z, -0.70710678f, 1e-4);
  EXPECT_NEAR(q.w, 0.70710678f, 1e-4);
  EXPECT_NEAR(q.x, 0, 1e-6);
  EXPECT_NEAR(q.y, 0, 1e-6);
  EXPECT_EQ(translation(cube), (Vec3{0, 0.5f, 0}));
}

TEST_F(ScenePanel, ASelectedCameraShowsTheInset) {
  struct Row {
    float width;
    Vec2 inset;
  } rows[] = {{1000, {300, 168.75f}}, {400, {180, 101.25f}}, {2000, {420, 236.25f}}};
  Entity camera = s().add_object(10, std::nullopt);
  s().selected = camera;
  for (const Row& r : rows) {
    size = {r.width, 700};
    frames(2);
    auto rect = ui::ui_mark(h.ui, "camera_preview");
    ASSERT_TRUE(rect) << r.width;
    EXPECT_FLOAT_EQ(rect->max.x - rect->min.x, r.inset.x);
    EXPECT_FLOAT_EQ(rect->max.y - rect->min.y, r.inset.y);
    EXPECT_EQ(ui.camera_preview, camera);
  }
  s().selected.reset();
  frame();
  EXPECT_FALSE(ui.camera_preview);
  EXPECT_EQ(ui.camera_preview_size, (std::array<std::uint32_t, 2>{0, 0}));
}

TEST_F(ScenePanel, CanvasHintWithAndWithoutASelection) {
  s().canvas_mode = true;
  frames(2);
  EXPECT_TRUE(log.contains("Select an object, then drag to draw its path"));
  s().selected = s().add_object(0, std::nullopt);
  frames(2);
  EXPECT_FALSE(log.contains("Select an object, then drag to draw its path"));
  EXPECT_TRUE(ui::ui_mark(h.ui, "canvas_ground"));
}

TEST_F(ScenePanel, ClicksPickButNeverWhilePlaying) {
  Entity cube = s().add_object(0, std::nullopt);
  s().selected.reset();
  frames(2);
  // The editor camera looks at the cube's middle: the view's centre.
  const Vec2 centre{500, 350};
  s().playing = true;
  click(centre);
  EXPECT_FALSE(s().selected);
  EXPECT_TRUE(ui.game_input_captured);
  s().playing = false;
  click(centre);
  EXPECT_EQ(s().selected, cube);
  click({40, 660});
  EXPECT_FALSE(s().selected);
  // A double click selects and frames.
  s().editor_camera.focusing = false;
  h.click(centre, 0, 2);
  frames(2);
  EXPECT_EQ(s().selected, cube);
  EXPECT_TRUE(s().editor_camera.focusing);
}

TEST_F(ScenePanel, ContextMenuArmsAPlacementThatOnlyAPrimaryClickPlaces) {
  frames(2);
  click({300, 300}, 1);
  EXPECT_TRUE(ui::ui_mark(h.ui, "viewport_add_plane"));
  ASSERT_NO_FATAL_FAILURE(click_text("Add Cube"));
  ASSERT_EQ(viewport_tools(h.ui).pending_placement, std::optional<std::uint8_t>(0));
  EXPECT_TRUE(log.contains("Click to place Cube · Esc cancels"));
  const auto count = s().world().entity_count();
  click({520, 420}, 1);  // a secondary click neither places nor opens the menu
  EXPECT_EQ(s().world().entity_count(), count);
  EXPECT_FALSE(log.contains("Add Cube"));
  const Vec2 at{520, 420};
  const Vec3 expected = placement_point(s(), ui, at);
  click(at);
  EXPECT_FALSE(viewport_tools(h.ui).pending_placement);
  ASSERT_TRUE(s().selected);
  Vec3 t = translation(*s().selected);
  EXPECT_NEAR(t.x, expected.x, 1e-4);
  EXPECT_NEAR(t.y, 0.5f, 1e-4);
  EXPECT_NEAR(t.z, expected.z, 1e-4);
}

TEST_F(ScenePanel, EscapeCancelsAPlacement) {
  viewport_tools(h.ui).pending_placement = kind_plane;
  h.move({500, 350});
  frames(2);
  EXPECT_TRUE(ui::ui_mark(h.ui, "viewport_placement_ghost"));
  EXPECT_TRUE(log.contains("Click to place Plane · Esc cancels"));
  h.tap("Escape");
  frames(2);
  EXPECT_FALSE(viewport_tools(h.ui).pending_placement);
  EXPECT_FALSE(log.contains("Click to place Plane · Esc cancels"));
}

TEST_F(ScenePanel, TheWheelZoomsTheSceneViewButNotTheGameView) {
  h.move({500, 350});
  frames(2);
  const float start = s().editor_camera.distance;
  h.input([](ui::FrameInput& in) { in.wheel(0, 1); });
  frames(6);
  EXPECT_LT(s().editor_camera.distance, start);
  s().game_camera = true;
  const float now = s().editor_camera.distance;
  h.input([](ui::FrameInput& in) { in.wheel(0, 1); });
  frames(6);
  EXPECT_EQ(s().editor_camera.distance, now);
  EXPECT_TRUE(log.contains("This scene has no active camera, so this is the editor camera. Edit in Scene View."));
  EXPECT_TRUE(log.contains("GAME VIEW"));
}

TEST_F(ScenePanel, ToolbarChips) {
  frames(2);
  s().rig_mode = true;
  ASSERT_NO_FATAL_FAILURE(click_text("✏  Canvas"));
  EXPECT_TRUE(s().canvas_mode);
  EXPECT_FALSE(s().rig_mode);
  // Closing the only open view from its chip keeps it open.
  ui.inspector_open = false;
  ui.left_dock_open = false;
  ui.main_view_open = false;
  s().console_open = false;
  s().assistant_open = false;
  s().diagram_open = true;
  ASSERT_NO_FATAL_FAILURE(click_text("◫  Diagram"));
  EXPECT_TRUE(s().diagram_open);
  ASSERT_TRUE(s().status);
  EXPECT_EQ(s().status->text, "Keep at least one view open.");
}

// The Rig mode strip over a model, first without a rig, then with one.
class RigStrip : public ScenePanel {
 protected:
  void SetUp() override {
    ScenePanel::SetUp();
    robot = s().add_object(0, std::nullopt);
    s().world().get_mut<scene::Name>(robot)->value = "Robot";
    s().selected = robot;
    s().rig_mode = true;
    frames(2);
  }
  const ui::DrawnText& item(std::string_view text) {
    const ui::DrawnText* t = log.find(text);
    EXPECT_NE(t, nullptr) << text;
    static const ui::DrawnText none;
    return t ? *t : none;
  }
  // A press and a release in frames of their own, as a hand makes them: the view under
  // the strip then sees its button held and does not pick.
  void press(std::string_view text) {
    h.click_text(log, text, [&] { frame(); }, {.by_hand = true, .frames_after = 3});
  }
  std::vector<Entity> volumes() {
    std::vector<Entity> out;
    for (Entity e : scene::collect_subtree(s().world(), robot))
      if (s().world().has<gamesys::rig::RigVolume>(e)) out.push_back(e);
    return out;
  }
  Entity robot;
};

TEST_F(RigStrip, AModelWithoutARigOffersOneAndThenShowsTheFullRow) {
  ASSERT_TRUE(log.contains("RIGG"));
  EXPECT_TRUE(ui::ui_mark(h.ui, "rig_heading"));
  EXPECT_EQ(item("RIGG").colour, IM_COL32(64, 235, 204, 255));
  EXPECT_TRUE(log.contains("Rig Robot"));
  EXPECT_FALSE(log.contains("Fit"));
  press("Rig Robot");
  EXPECT_TRUE(s().world().has<gamesys::rig::Rig>(robot));
  EXPECT_TRUE(s().rig_mode);
  for (const char* t : {"Robot", "Fit", "Pose", "Weights", "Humanoid preset", "+ Volume", "Mirror L\xE2\x86\x94R",
                        "Animation", "Done"})
    EXPECT_TRUE(log.contains(t)) << t;
  EXPECT_FALSE(log.contains("Rig Robot"));
  // The owner itself is selected: no "Select mesh", and nothing to mirror.
  EXPECT_FALSE(log.contains("Select mesh"));
  EXPECT_FALSE(item("Mirror L\xE2\x86\x94R").enabled);
  EXPECT_FALSE(log.contains("Reset pose"));
  // Fit is the selected chip: the title colour of the dark theme.
  EXPECT_EQ(item("Fit").colour, IM_COL32(250, 249, 252, 255));
  EXPECT_EQ(item("Pose").colour, IM_COL32(181, 177, 192, 255));
}

TEST_F(RigStrip, VolumesSelectMeshAndThePreset) {
  s().world().insert(robot, gamesys::rig::Rig{});
  frames(2);
  ASSERT_TRUE(log.contains("Humanoid preset"));
  press("+ Volume");
  press("Sphere (joint)");
  ASSERT_EQ(volumes().size(), 1u);
  const Entity sphere = volumes().front();
  EXPECT_EQ(s().selected, sphere);
  frame();
  // Any volume under the owner hides the preset; a selected volume brings "Select mesh".
  EXPECT_FALSE(log.contains("Humanoid preset"));
  EXPECT_TRUE(item("Mirror L\xE2\x86\x94R").enabled);
  press("Mirror L\xE2\x86\x94R");
  ASSERT_TRUE(s().status);
  EXPECT_EQ(s().status->text, "Mirroring needs a matching L_/R_ name on the other side");
  EXPECT_EQ(volumes().size(), 1u);
  press("Select mesh");
  EXPECT_EQ(s().selected, robot);
  frame();
  EXPECT_FALSE(log.contains("Select mesh"));
}

TEST_F(RigStrip, AnimationSwitchesToPoseAndDoneLeaves) {
  s().world().insert(robot, gamesys::rig::Rig{});
  frames(2);
  RigEditorState& rig = s().rig_editor;
  ASSERT_FALSE(rig.pose_mode);
  press("Animation");
  EXPECT_TRUE(rig.timeline_visible);
  EXPECT_TRUE(rig.pose_mode);
  EXPECT_TRUE(log.contains("Reset pose"));
  press("Animation");
  EXPECT_FALSE(rig.timeline_visible);
  EXPECT_TRUE(rig.pose_mode);
  press("Fit");
  EXPECT_FALSE(rig.pose_mode);
  press("Weights");
  EXPECT_TRUE(rig.weights_view);
  press("Done");
  EXPECT_FALSE(s().rig_mode);
  EXPECT_FALSE(log.contains("RIGG"));
  // Play mode hides the strip and keeps its flags.
  s().rig_mode = true;
  s().playing = true;
  frames(2);
  EXPECT_FALSE(log.contains("RIGG"));
  EXPECT_TRUE(rig.weights_view);
}

// A pointer that rests on a strip button and clicks within one frame (a quick click
// between two idle frames) clicks the button, not the scene below it.
TEST_F(RigStrip, AQuickClickOnTheStripIsNoPickInTheScene) {
  s().world().insert(robot, gamesys::rig::Rig{});
  const Entity hip = add_rig_volume(s(), robot, gamesys::rig::RigSphere{0.1f}, "Hip");
  ASSERT_EQ(s().selected, hip);
  frames(3);
  const ui::DrawnText* pose = log.find("Pose");
  ASSERT_NE(pose, nullptr);
  h.move(pose->rect.center());
  frames(2);
  h.click(pose->rect.center());
  frames(2);
  EXPECT_EQ(s().selected, hip);
  EXPECT_TRUE(s().rig_editor.pose_mode);
}

// A terrain selected with Raise on: the outline follows the pointer over it, and a drag
// through the panel raises the heights under the pointer and nowhere far from it.
TEST_F(ScenePanel, RaiseDraggedOverATerrainRaisesItUnderThePointer) {
  const Entity terrain = s().add_object(kind_terrain, std::nullopt);
  {
    auto t = s().world().get_mut<gamesys::terrain::Terrain>(terrain);
    ASSERT_TRUE(t);
    std::fill(t->heights.begin(), t->heights.end(), 0.0f);
  }
  s().world().get_mut<scene::Transform>(terrain)->translation = {};
  scene::propagate_transforms(s().world());
  s().selected = terrain;
  s().sculpt_tool = static_cast<std::uint8_t>(gamesys::terrain::BrushMode::Raise);
  s().brush_size = 2;
  look_down_at_the_middle();
  const Vec2 centre{500, 350};  // the camera looks at the terrain's middle
  h.move(centre);
  frames(2);
  auto circle = ui::ui_mark(h.ui, "brush_circle");
  ASSERT_TRUE(circle);
  EXPECT_LT(circle->min.x, centre.x);
  EXPECT_GT(circle->max.x, centre.x);
  const std::vector<float> before = s().world().get<gamesys::terrain::Terrain>(terrain)->heights;
  h.button_down(0, centre);
  frame();
  for (float dx : {4.0f, 8.0f, 12.0f, 8.0f, 4.0f}) {
    h.move(centre + Vec2{dx, 0});
    frame();
  }
  h.button_up(0, centre);
  frame();
  const gamesys::terrain::Terrain after = *s().world().get<gamesys::terrain::Terrain>(terrain);
  const std::uint32_t n = after.resolution;
  ASSERT_EQ(after.heights.size(), before.size());
  const float middle = after.heights[(n / 2) * n + n / 2];
  EXPECT_GT(middle, 0.0f);
  // Corners lie far outside a brush of radius 2.
  for (std::size_t i : {std::size_t{0}, std::size_t{n - 1}, std::size_t{n * (n - 1)}, std::size_t{n * n - 1}})
    EXPECT_EQ(after.heights[i], 0.0f) << i;
  // The camera did not orbit: the stroke held the pointer.
  EXPECT_EQ(s().editor_camera.yaw, 0.0f);
  // Released: moving on changes nothing more.
  const std::vector<float> done = after.heights;
  h.move(centre + Vec2{40, 0});
  frames(2);
  EXPECT_EQ(s().world().get<gamesys::terrain::Terrain>(terrain)->heights, done);
}


// With the default gestures the sculpt and pan buttons are both the primary one: a Raise
// drag paints the terrain and leaves the camera where it was, with and without the
// canvas on; a secondary-button drag over the same terrain still orbits.
TEST_F(ScenePanel, ARaiseDragSculptsWithoutMovingTheCamera) {
  ASSERT_EQ(s().controls.gestures.sculpt, GestureButton::left);
  ASSERT_EQ(s().controls.gestures.pan, GestureButton::left);
  const Entity terrain = s().add_object(kind_terrain, std::nullopt);
  s().world().get_mut<scene::Transform>(terrain)->translation = {};
  scene::propagate_transforms(s().world());
  s().selected = terrain;
  s().sculpt_tool = static_cast<std::uint8_t>(gamesys::terrain::BrushMode::Raise);
  const Vec2 centre{500, 350};
  struct Case {
    bool canvas;
    int button;
    bool sculpts;
  } cases[] = {{false, 0, true}, {true, 0, true}, {false, 1, false}};
  for (const Case& c : cases) {
    s().canvas_mode = c.canvas;
    look_down_at_the_middle();
    const EditorCamera& cam = s().editor_camera;
    const EditorCamera before_cam = cam;
    const std::vector<float> before = s().world().get<gamesys::terrain::Terrain>(terrain)->heights;
    h.move(centre);
    frames(2);
    h.button_down(c.button, centre);
    frame();
    for (float dx : {10.0f, 25.0f, 40.0f, 60.0f, 80.0f}) {
      ui::take_repaint_request(h.ui);
      h.move(centre + Vec2{dx, dx / 2});
      frame();
      // A stroke's next frame comes at once, however slow the last one was.
      if (c.sculpts) {
        EXPECT_EQ(ui::take_repaint_request(h.ui), std::optional<double>(0.0)) << dx;
      }
    }
    h.button_up(c.button, centre + Vec2{80, 40});
    frames(2);
    const std::vector<float>& after = s().world().get<gamesys::terrain::Terrain>(terrain)->heights;
    EXPECT_EQ(after != before, c.sculpts) << c.canvas << c.button;
    if (c.sculpts) {
      EXPECT_EQ(cam.target.x, before_cam.target.x) << c.canvas;
      EXPECT_EQ(cam.target.y, before_cam.target.y) << c.canvas;
      EXPECT_EQ(cam.target.z, before_cam.target.z) << c.canvas;
      EXPECT_EQ(cam.yaw, before_cam.yaw) << c.canvas;
      EXPECT_EQ(cam.pitch, before_cam.pitch) << c.canvas;
      EXPECT_EQ(cam.distance, before_cam.distance) << c.canvas;
      EXPECT_FALSE(s().world().has<gamesys::physics::PathFollow>(terrain)) << c.canvas;
    } else {
      EXPECT_NE(cam.yaw, before_cam.yaw);
    }
  }
}

}  // namespace
}  // namespace zub::editor::viewport
