/*
 * Tests the field widgets first as plain functions on a Model, a path or a colour, then as lone
 * rows in a headless window. The row tests draw a frame, find a text in the log, move or click at
 * its centre, and draw again to see the effect on the log or on the edited value.
 */
#include "zub/editor/inspector/field_widgets.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "zub/editor/inspector/object_sections.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor::inspector {
namespace {

using gamesys::MeshShape;
using gamesys::Model;

TEST(ModelSourceList, ShapesAndFiles) {
  // Only the part after the last slash is shown; a path without one is shown whole.
  EXPECT_EQ(model_file_label("models/ship.zmodel"), "ship.zmodel");
  EXPECT_EQ(model_file_label("ship.obj"), "ship.obj");

  Model m;
  m.mesh = MeshShape::Torus;
  m.mesh_asset = "models/ship.zmodel";
  m.animation = "Run";
  EXPECT_FALSE(shape_selected(m, MeshShape::Torus));  // a file is set
  choose_model_file(m, "models/ship.zmodel");
  EXPECT_EQ(m.animation, "Run");  // the same file keeps its clip
  // Another file drops the clip, while the shape stays stored underneath the file.
  choose_model_file(m, "models/boat.obj");
  EXPECT_EQ(m.animation, "");
  EXPECT_EQ(m.mesh, MeshShape::Torus);
  m.animation = "Swim";
  // A shape clears both the file and its clip; otherwise the file would still win over the shape.
  choose_shape(m, MeshShape::Sphere);
  EXPECT_EQ(m.mesh, MeshShape::Sphere);
  EXPECT_EQ(m.mesh_asset, "");
  EXPECT_EQ(m.animation, "");
  EXPECT_TRUE(shape_selected(m, MeshShape::Sphere));
}

TEST(ClipChoiceList, SameClipChangesNothing) {
  Model m;
  m.animation = "Idle";
  choose_clip(m, "Idle");
  EXPECT_EQ(m.animation, "Idle");
  choose_clip(m, "Walk");
  EXPECT_EQ(m.animation, "Walk");
}

TEST(FilePickerRow, FaceAndColourText) {
  EXPECT_EQ(file_picker_face(""), "None");
  EXPECT_EQ(file_picker_face("scripts/a.x"), "scripts/a.x");
  // Each channel takes two digits, so 8 becomes 08, and the alpha of 128 is left out.
  EXPECT_EQ(ui::colour_hex_text({255, 8, 0, 128}), "#ff0800");
}

TEST(MeshPickerRow, FaceOfTheFileOrTheShape) {
  struct Case {
    MeshShape mesh;
    const char* asset;
    const char* face;
  };
  const Case cases[] = {
      {MeshShape::Torus, "", "Torus"},
      {MeshShape::Cube, "", "Cube"},
      {MeshShape::Torus, "models/props/ship.zmodel", "ship.zmodel"},
      {MeshShape::Cube, "ship.obj", "ship.obj"},
      {MeshShape::Cube, "models\\ship.obj", "models\\ship.obj"},  // a backslash is no separator
  };
  for (const Case& c : cases) {
    Model m;
    m.mesh = c.mesh;
    m.mesh_asset = c.asset;
    EXPECT_EQ(mesh_picker_face(m), c.face) << c.asset;
  }
}

// A lone row in a window of the given width.
struct RowFrames : ::testing::Test {
  ui::testing::UiHarness h;
  ui::DrawnTextLog log;
  RowFrames() { ui::apply_theme(true); }
  void frame(float width, const std::function<void()>& body) {
    // Texts found in the log belong to the last frame only, so take their rectangles before
    // drawing again.
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({width, 400});
      ImGui::Begin("row", nullptr, ImGuiWindowFlags_NoDecoration);
      body();
      ImGui::End();
    });
  }
  static Vec2 centre(const ui::UiRect& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }
  // Hover, press and release each get a frame of their own, so the widget sees the button change
  // between frames. The body runs three times per click.
  void click(float width, Vec2 at, const std::function<void()>& body) {
    h.move(at);
    frame(width, body);
    h.button_down(0, at);
    frame(width, body);
    h.button_up(0, at);
    frame(width, body);
  }
};

TEST_F(RowFrames, MeshRowIsAtLeast60PointsAndHoverShowsTheWholePath) {
  Model m;
  m.mesh = MeshShape::Torus;
  auto row = [&] { mesh_picker_row(m, {}); };
  frame(100, row);
  const ui::DrawnText* face = log.find("Torus");
  ASSERT_TRUE(face);
  // The row keeps this minimum even though the window is just 100 points wide.
  EXPECT_GE(face->rect.max.x - face->rect.min.x, 60.0f);
  h.move(centre(face->rect));
  frame(100, row);
  frame(100, row);
  // A shape's face has no longer path to show, so resting on it must draw no tooltip.
  for (const ui::DrawnText& t : log.entries) EXPECT_NE(t.kind, ui::DrawnKind::tooltip) << t.text;

  m.mesh_asset = "models/props/ship.zmodel";
  frame(420, row);
  face = log.find("ship.zmodel");
  ASSERT_TRUE(face);
  h.move(centre(face->rect));
  frame(420, row);
  frame(420, row);
  EXPECT_TRUE(log.contains("models/props/ship.zmodel"));
}

TEST_F(RowFrames, LayerTogglesWrapAndKeepTheOtherBits) {
  // Bit 0 and the upper 16 bits start set. Clicking "2" adds bit 1, so 0xFFFF0001 becomes
  // 0xFFFF0003; an editor that rebuilt the mask from its 16 toggles would lose the upper half.
  std::uint32_t mask = 0xFFFF0001u;
  auto row = [&] { layer_mask_editor("light_caster_layers", mask); };
  frame(600, row);
  const ui::DrawnText* one = log.find("1");
  const ui::DrawnText* two = log.find("2");
  ASSERT_TRUE(one && two);
  EXPECT_FLOAT_EQ(log.find("16")->rect.min.y, one->rect.min.y);  // one line when wide enough
  click(600, centre(two->rect), row);
  EXPECT_EQ(mask, 0xFFFF0003u);

  frame(120, row);
  EXPECT_GT(log.find("16")->rect.min.y, log.find("1")->rect.min.y);  // wrapped in a narrow row
}

}  // namespace
}  // namespace zub::editor::inspector
