// The Terrain section's tool rows, clicked in a headless frame.

#include "zub/editor/terrain_tools/terrain_rows.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "zub/editor/terrain_tools/sculpt.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor::terrain_tools {
namespace {

TEST(TerrainRows, TheToolButtonsSetTheToolAndTheHintNamesTheControls) {
  ui::testing::UiHarness h;
  std::uint8_t tool = sculpt_off;
  float size = 4, strength = 0.5f;
  Gestures gestures;
  // A fixed window position and size keep the buttons in place between frames, so a recorded mark
  // stays valid for the click.
  auto draw = [&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({360, 400});
    ImGui::Begin("Inspector");
    sculpt_rows(tool, size, strength, gestures, false);
    ImGui::End();
  };
  // The rows must be drawn once before their marks can be looked up.
  h.frame(draw);
  auto lower = ui::ui_mark(h.ui, "sculpt_lower");
  ASSERT_TRUE(lower);
  EXPECT_TRUE(ui::ui_mark(h.ui, "sculpt_flatten"));
  h.click(lower->center());
  // The click takes effect only when the rows are drawn again.
  h.frame(draw);
  h.frame(draw);
  EXPECT_EQ(tool, 1);
  EXPECT_EQ(sculpt_hint(gestures), "Left-drag to sculpt · Ctrl reverses the brush");
  gestures.sculpt = GestureButton::right;
  gestures.reverse_sculpt = GestureModifier::none;
  // With no modifier set, the hint shows "Off" in the key's place.
  EXPECT_EQ(sculpt_hint(gestures), "Right-drag to sculpt · Off reverses the brush");

  // Out-of-range brush values are pulled in on the first drawn frame.
  size = 500;
  strength = 0;
  // The rows write the limits back through the references: 500 becomes 200 and 0 becomes 0.01.
  h.frame(draw);
  EXPECT_EQ(size, 200);
  EXPECT_EQ(strength, 0.01f);
}

}  // namespace
}  // namespace zub::editor::terrain_tools
