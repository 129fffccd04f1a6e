/*
 * Checks how diagram values are shown and edited: first the pair of functions that carry a colour
 * into and out of premultiplied form, then the editor widget over a list holding values of many
 * kinds. The widget test draws that list once per frame and collects one changed flag per value.
 * Idle frames must report nothing, and a click spread over several frames must flip the bool.
 */
#include "zub/editor/ui/diagram_value_editor.hpp"

#include <gtest/gtest.h>

#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor::ui {
namespace {

TEST(DiagramValueEditor, ColourThroughThePremultipliedButton) {
  EXPECT_EQ(colour_for_button({1.0f, 0.5f, 0.25f, 0.5f}), (Vec4{0.5f, 0.25f, 0.125f, 0.5f}));
  EXPECT_EQ(colour_from_button({0.5f, 0.25f, 0.125f, 0.5f}), (Vec4{1.0f, 0.5f, 0.25f, 0.5f}));
  // Alpha 0 keeps what the button returned.
  EXPECT_EQ(colour_from_button({0.3f, 0.6f, 0.9f, 0.0f}), (Vec4{0.3f, 0.6f, 0.9f, 0.0f}));
}

TEST(DiagramValueEditor, EveryKindDrawsWithoutChangingAndABoolToggles) {
  testing::UiHarness h;
  std::vector<diagram::Value> values = {
      {true}, {std::int64_t{3}}, {2.5}, {std::string("hi")}, {Vec4{1, 0.5f, 0.25f, 0.5f}}, {Vec2{1, 2}},
      {Vec3{1, 2, 3}}, {diagram::TransformValue{}}, {diagram::EntityRef{}}, {diagram::RowRef{}}};
  std::vector<diagram::Value> before = values;
  ImVec2 checkbox{};
  auto frame = [&] {
    std::vector<bool> changed;
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({400, 600});
      ImGui::Begin("values");
      for (std::size_t i = 0; i < values.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        changed.push_back(field_value_editor(values[i]));
        // ImGui reports the rectangle of the last item drawn, so it has to be read before the next
        // value's editor runs.
        if (i == 0) checkbox = ImGui::GetItemRectMin();
        ImGui::PopID();
      }
      ImGui::End();
    });
    return changed;
  };
  frame();
  for (bool c : frame()) EXPECT_FALSE(c);
  EXPECT_EQ(values, before);  // the colour is not divided back while untouched
  Vec2 at{checkbox.x + 5, checkbox.y + 5};
  h.move(at);
  frame();
  // Press and release are given separate frames, and the flag is read from the release frame,
  // where ImGui's checkbox toggles.
  h.button_down(0, at);
  frame();
  h.button_up(0, at);
  auto changed = frame();
  EXPECT_TRUE(changed[0]);
  EXPECT_EQ(values[0], diagram::Value{false});
}

}  // namespace
}  // namespace zub::editor::ui
