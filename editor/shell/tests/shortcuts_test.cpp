// Shortcuts by where the user works, the keyboard camera, and dropped files.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "zub/editor/shell/editor_camera.hpp"
#include "zub/editor/shell/shortcuts.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/scene/components.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

const KeyModifiers ctrl{.ctrl = true, .command = true};

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A tenth of a second of 8 kHz, 16-bit mono silence.
void write_wav(const fs::path& path) {
  const std::uint32_t samples = 800, data = samples * 2;
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(36 + data);
  out << "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
  out << "data";
  u32(data);
  for (std::uint32_t i = 0; i < samples; ++i) u16(0);
}

class Shortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("zub_editor_shortcuts_" + std::to_string(rd()));
    fs::create_directories(root_);
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", root_ / "garden", fs::copy_options::recursive);
    ASSERT_TRUE(s().open_project(root_ / "garden"));
    ui_.main_view_rect = Rect{256, 100, 900, 700};
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  EditorState& s() { return *h_.state; }
  // One frame with a text field that holds the keyboard focus.
  void frame_in_text_field() {
    h_.frame([&] {
      static char text[64] = "";
      ImGui::Begin("form");
      if (!focused_) ImGui::SetKeyboardFocusHere();
      ImGui::InputText("##name", text, sizeof text);
      focused_ = focused_ || ImGui::IsItemActive();
      ImGui::End();
      handle_shortcuts(h_.ui, s(), ui_);
    });
  }
  void frame() {
    h_.frame([&] {
      handle_shortcuts(h_.ui, s(), ui_);
      handle_dropped_files(h_.ui, s(), ui_);
    });
  }

  ui::testing::UiHarness h_;
  EditorUi ui_ = new_editor_ui({}, {});
  fs::path root_;
  bool focused_ = false;
};

TEST_F(Shortcuts, UndoInATextFieldLeavesTheSceneAndSaveStillSaves) {
  s().add_object(0, std::nullopt);
  s().sync_history(true);
  std::size_t entities = hierarchy_order(s().world()).size();
  std::string before = read_text(root_ / "garden/main.zscene");
  for (int i = 0; i < 4 && !focused_; ++i) frame_in_text_field();
  ASSERT_TRUE(focused_);
  h_.tap("Z", ctrl);
  frame_in_text_field();
  EXPECT_EQ(hierarchy_order(s().world()).size(), entities);
  h_.tap("S", ctrl);
  frame_in_text_field();
  EXPECT_NE(read_text(root_ / "garden/main.zscene"), before);
}

TEST_F(Shortcuts, UndoOutsideTextFieldsUndoesTheScene) {
  std::size_t entities = hierarchy_order(s().world()).size();
  s().add_object(0, std::nullopt);
  s().sync_history(true);
  h_.tap("Z", ctrl);
  frame();
  EXPECT_EQ(hierarchy_order(s().world()).size(), entities);
}

TEST_F(Shortcuts, OverTheDiagramViewTheEditKeysActOnTheDiagram) {
  s().selected = hierarchy_order(s().world()).front();
  std::size_t entities = hierarchy_order(s().world()).size();
  s().diagram_open = true;
  DiagramEditState& view = ui_.diagram_view;
  view.graph.nodes.resize(2);
  view.graph.nodes[0].id = 1;
  view.graph.nodes[1].id = 2;
  view.graph.next_id = 2;
  view.selection = {1};
  view.pointer_over_panel = true;
  h_.tap("Delete");
  frame();
  ASSERT_EQ(view.graph.nodes.size(), 1u);
  EXPECT_EQ(hierarchy_order(s().world()).size(), entities);  // the scene keeps its objects
  h_.tap("Z", ctrl);
  frame();
  EXPECT_EQ(view.graph.nodes.size(), 2u);
  view.selection = {2};
  h_.tap("D", ctrl);
  frame();
  EXPECT_EQ(view.graph.nodes.size(), 3u);
  EXPECT_EQ(hierarchy_order(s().world()).size(), entities);
  // With the pointer elsewhere the same keys act on the scene again.
  view.pointer_over_panel = false;
  h_.tap("D", ctrl);
  frame();
  EXPECT_EQ(view.graph.nodes.size(), 3u);
  EXPECT_EQ(hierarchy_order(s().world()).size(), entities + 1);
}

TEST_F(Shortcuts, HidingTheLastViewIsRefused) {
  ui_.left_dock_open = false;
  ui_.inspector_open = false;
  ui_.main_view_open = false;
  s().console_open = true;
  s().assistant_open = false;
  s().diagram_open = false;
  ASSERT_EQ(open_view_count(ui_, s()), 1u);
  h_.tap("Backtick");
  frame();
  EXPECT_TRUE(s().console_open);
  ASSERT_TRUE(s().status);
  EXPECT_EQ(s().status->text, "Keep at least one view open.");
}

TEST_F(Shortcuts, KeyboardCameraOnlyOverTheMainView) {
  Vec3 start = s().editor_camera.target;
  h_.move({50, 400});  // over the left dock
  h_.press("D");
  frame();
  EXPECT_EQ(s().editor_camera.target.x, start.x);
  h_.move({700, 400});
  frame();
  EXPECT_NE(s().editor_camera.target.x, start.x);
}

TEST_F(Shortcuts, DroppedSoundOverTheViewportBecomesASoundAtTheGroundPoint) {
  fs::path wav = root_ / "hit.wav";
  write_wav(wav);
  Vec2 pointer{706, 450};
  h_.move(pointer);
  frame();
  ui_.dropped_files = {wav};
  frame();
  ASSERT_TRUE(s().selected) << (s().status ? s().status->text : "");
  EXPECT_EQ(entity_display_name(s().world(), *s().selected), "hit");
  auto tr = s().world().get<scene::Transform>(*s().selected);
  ASSERT_TRUE(tr);
  Vec3 expected = drop_point_under_pointer(s(), ui_, pointer);
  EXPECT_NEAR(tr->translation.x, expected.x, 1e-4);
  EXPECT_NEAR(tr->translation.y, 0.5f, 1e-4);
  EXPECT_NEAR(tr->translation.z, expected.z, 1e-4);
}

TEST_F(Shortcuts, DroppedSoundOutsideTheViewportIsOnlyImported) {
  fs::path wav = root_ / "hit.wav";
  write_wav(wav);
  auto before = s().selected;
  h_.move({1300, 400});  // over the Inspector
  frame();
  ui_.dropped_files = {wav};
  frame();
  EXPECT_EQ(s().selected, before);
  s().refresh_project_files(true);
  EXPECT_NE(std::find_if(s().project_files.begin(), s().project_files.end(),
                         [](const std::string& p) { return p.ends_with("hit.wav"); }),
            s().project_files.end());
}

TEST(DropPoint, TwoDimensionalViewDropsOntoTheXyPlane) {
  EditorState s = new_editor_world();
  EditorUi ui = new_editor_ui({}, {});
  ui.main_view_rect = Rect{0, 0, 800, 600};
  s.editor_camera.is_2d = true;
  s.editor_camera.target = {3, 4, 0};
  s.editor_camera.height_2d = 10;
  Vec3 centre = drop_point_under_pointer(s, ui, {400, 300});
  EXPECT_NEAR(centre.x, 3, 1e-3);
  EXPECT_NEAR(centre.y, 4, 1e-3);
  EXPECT_NEAR(centre.z, 0, 1e-3);
  // The top edge of the view lies half the view height above the target.
  EXPECT_NEAR(drop_point_under_pointer(s, ui, {400, 0}).y, 9, 1e-3);
}

TEST(RayPlaneHit, Table) {
  struct Row {
    Vec3 origin, direction, point, normal;
    std::optional<Vec3> hit;
  } rows[] = {
      {{0, 5, 0}, {0, -1, 0}, {0, 0, 0}, {0, 1, 0}, Vec3{0, 0, 0}},
      {{0, 5, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, std::nullopt},          // parallel
      {{0, 5, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}, std::nullopt},          // behind
      {{0, 0, 0}, {0, -1, 0}, {0, 0, 0}, {0, 1, 0}, std::nullopt},         // at the origin
      {{0, 10000, 0}, {0, -1, 0}, {0, 0, 0}, {0, 1, 0}, std::nullopt},     // t = 10000
  };
  for (const Row& r : rows) {
    auto hit = ray_plane_hit(std::nullopt, r.origin, r.direction, r.point, r.normal);
    ASSERT_EQ(hit.has_value(), r.hit.has_value());
    if (hit) EXPECT_EQ(*hit, *r.hit);
  }
  EXPECT_EQ(ray_plane_hit(Vec3{1, 2, 3}, {0, 5, 0}, {0, -1, 0}, {0, 0, 0}, {0, 1, 0}), (Vec3{1, 2, 3}));
}

}  // namespace
}  // namespace zub::editor
