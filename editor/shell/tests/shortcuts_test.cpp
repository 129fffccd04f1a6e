// Shortcuts by where the user works, the keyboard camera, and dropped files.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "zub/editor/assets/assets_view.hpp"
#include "zub/editor/shell/editor_camera.hpp"
#include "zub/editor/shell/shortcuts.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/viewport/placement.hpp"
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
  // 800 samples at 8000 a second last 0.1 s. At two bytes each they make 1600 bytes of data, and
  // the RIFF size is 36 + 1600 = 1636.
  const std::uint32_t samples = 800, data = samples * 2;
  std::ofstream out(path, std::ios::binary);
  // The numbers go out in the machine's own byte order. WAV is little-endian, so this helper
  // relies on a little-endian host.
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(36 + data);
  out << "WAVEfmt ";
  // A 16-byte format block: PCM, one channel, 8000 samples a second, 8000 * 2 = 16000 bytes a
  // second, 2 bytes a sample frame, 16 bits a sample.
  u32(16), u16(1), u16(1), u32(8000), u32(16000), u16(2), u16(16);
  out << "data";
  u32(data);
  for (std::uint32_t i = 0; i < samples; ++i) u16(0);
}

// Works on a copy of the garden sample, so saves and imports never reach the source tree. A test
// queues keys and pointer moves on the harness, then runs a frame in which the handlers see them.
class Shortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("zub_editor_shortcuts_" + std::to_string(rd()));
    fs::create_directories(root_);
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", root_ / "garden", fs::copy_options::recursive);
    ASSERT_TRUE(s().open_project(root_ / "garden"));
    // No layout is drawn here, so the main view's place is set by hand. The points (700, 400) and
    // (706, 450) used below lie inside it, (50, 400) and (1300, 400) outside.
    ui_.main_view_rect = Rect{256, 100, 900, 700};
  }
  void TearDown() override {
    // With an error code, a failed clean-up doesn't throw out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  EditorState& s() { return *h_.state; }
  // One frame with a text field that holds the keyboard focus.
  void frame_in_text_field() {
    h_.frame([&] {
      static char text[64] = "";
      ImGui::Begin("form");
      // ImGui makes the field active some time after the request, so the request is repeated each
      // frame until it has taken. After that focused_ stays true and the field is left alone.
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
  // The added object goes into the history first, so there is a step that Ctrl+Z would take back
  // if it reached the scene.
  s().sync_history(true);
  std::size_t entities = hierarchy_order(s().world()).size();
  std::string before = read_text(root_ / "garden/main.zscene");
  // Focus takes more than one frame to arrive. The limit of four keeps a field that never gets it
  // from looping for ever, and the assertion below reports that case.
  for (int i = 0; i < 4 && !focused_; ++i) frame_in_text_field();
  ASSERT_TRUE(focused_);
  h_.tap("Z", ctrl);
  frame_in_text_field();
  EXPECT_EQ(hierarchy_order(s().world()).size(), entities);
  h_.tap("S", ctrl);
  frame_in_text_field();
  // The added object is what makes the saved file differ from the text read before.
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
  // An object is selected in the scene too, so a Delete or Ctrl+D that went to the wrong place
  // would change the entity count.
  s().selected = hierarchy_order(s().world()).front();
  std::size_t entities = hierarchy_order(s().world()).size();
  s().diagram_open = true;
  DiagramEditState& view = ui_.diagram_view;
  view.graph.nodes.resize(2);
  view.graph.nodes[0].id = 1;
  view.graph.nodes[1].id = 2;
  view.graph.next_id = 2;
  view.selection = {1};
  // The diagram panel is not drawn in these frames, so the flag that sends the keys to it is set
  // by hand.
  view.pointer_over_panel = true;
  h_.tap("Delete");
  frame();
  ASSERT_EQ(view.graph.nodes.size(), 1u);
  EXPECT_EQ(hierarchy_order(s().world()).size(), entities);  // the scene keeps its objects
  h_.tap("Z", ctrl);
  frame();
  EXPECT_EQ(view.graph.nodes.size(), 2u);
  // Node 2 is selected anew as the one to copy. The node count runs 2, 1 after the delete, 2 after
  // the undo and 3 after the copy, while the entity count stands still.
  view.selection = {2};
  h_.tap("D", ctrl);
  frame();
  EXPECT_EQ(view.graph.nodes.size(), 3u);
  EXPECT_EQ(hierarchy_order(s().world()).size(), entities);
  // With the pointer elsewhere the same keys act on the scene again.
  view.pointer_over_panel = false;
  h_.tap("D", ctrl);
  frame();
  // The same key now copies the selected object: the diagram stays at three nodes and the scene
  // gains one entity.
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
  // Guards the set-up: if another view were open as well, closing the console would be allowed and
  // the test would prove nothing.
  ASSERT_EQ(open_view_count(ui_, s()), 1u);
  h_.tap("Backtick");
  frame();
  EXPECT_TRUE(s().console_open);
  ASSERT_TRUE(s().status);
  EXPECT_EQ(s().status->text, "Keep at least one view open.");
}

TEST_F(Shortcuts, F2OverAnAssetTileRenamesTheAssetNotTheSelectedObject) {
  s().selected = hierarchy_order(s().world()).front();
  ui::DrawnTextLog log;
  // The frame's order: shortcuts first, then the panels.
  auto frame_with_assets = [&] {
    // Emptied each frame, so that a tile found in the log has its position from the latest one.
    log.clear();
    h_.frame([&] {
      handle_shortcuts(h_.ui, s(), ui_);
      // The shortcuts above have already used the flag left by the previous frame. It is cleared
      // here so that the assets view can set it again only if the pointer is over it now.
      ui_.pointer_over_assets = false;
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({250, 800});
      ImGui::Begin("left", nullptr, ImGuiWindowFlags_NoDecoration);
      assets::assets_view(s(), ui_);
      ImGui::End();
    });
  };
  frame_with_assets();
  const ui::DrawnText* tile = log.find("main.zscene");
  ASSERT_NE(tile, nullptr);
  h_.move(tile->rect.center());
  // This frame lets the assets view notice the pointer. F2 in the next frame depends on it, since
  // shortcuts run before the panel is drawn.
  frame_with_assets();
  h_.tap("F2");
  frame_with_assets();
  ASSERT_TRUE(ui_.rename_request);
  EXPECT_EQ(ui_.rename_request->path, "main.zscene");
  EXPECT_FALSE(s().rename_text);
  // Elsewhere the key renames the selected object as before.
  ui_.rename_request.reset();
  // Well outside the 250-wide assets window, so the next frame leaves the flag cleared.
  h_.move({700, 400});
  frame_with_assets();
  h_.tap("F2");
  frame_with_assets();
  EXPECT_FALSE(ui_.rename_request);
  EXPECT_TRUE(s().rename_text);
}

TEST_F(Shortcuts, KeyboardCameraOnlyOverTheMainView) {
  Vec3 start = s().editor_camera.target;
  h_.move({50, 400});  // over the left dock
  // Pressed and never let go, so D is down in both frames and only the pointer's place differs
  // between them.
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
  // Lets the harness take in the pointer's place before the files arrive.
  frame();
  // Stands in for a drop from the desktop. The next frame's handle_dropped_files picks the list
  // up.
  ui_.dropped_files = {wav};
  frame();
  ASSERT_TRUE(s().selected) << (s().status ? s().status->text : "");
  EXPECT_EQ(entity_display_name(s().world(), *s().selected), "hit");
  auto tr = s().world().get<scene::Transform>(*s().selected);
  ASSERT_TRUE(tr);
  // Computed from the same pointer the drop used. Only x and z are taken from it, while the height
  // is checked against a fixed 0.5.
  Vec3 expected = viewport::placement_point(s(), ui_, pointer);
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
  // The import must not place or select anything in the scene.
  EXPECT_EQ(s().selected, before);
  // The list of files is refreshed by force, so the search sees the import at once. It goes by the
  // end of the path, because the test doesn't fix which folder an import lands in.
  s().refresh_project_files(true);
  EXPECT_NE(std::find_if(s().project_files.begin(), s().project_files.end(),
                         [](const std::string& p) { return p.ends_with("hit.wav"); }),
            s().project_files.end());
}

}  // namespace
}  // namespace zub::editor
