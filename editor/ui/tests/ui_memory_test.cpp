/*
 * Checks what the interface remembers from frame to frame, and some helpers that depend on it.
 * UiMemory is first tested alone, as a store keyed by id and type together; the read, store and
 * remove functions are then tested through the harness's ui object. Later tests cover named marks,
 * moving a window, repaint requests and the idle check, where frames must run in a set order
 * because ImGui learns of windows and input frame by frame.
 */
#include "zub/editor/ui/ui_values.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <imgui.h>
#include <imgui_internal.h>

#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor::ui {
namespace {

using testing::UiHarness;

TEST(UiMemory, OneIdHoldsOneValuePerTypeIndependently) {
  UiMemory m;
  m.store<int>(7, 3);
  m.store<std::string>(7, "text");
  m.store<int>(8, 4);
  EXPECT_EQ(m.read<int>(7), 3);
  EXPECT_EQ(m.read<std::string>(7), "text");
  m.remove<int>(7);
  // Removal takes the int under 7 and leaves the string stored under the same id.
  EXPECT_FALSE(m.read<int>(7));
  EXPECT_EQ(m.read<std::string>(7), "text");
  EXPECT_EQ(m.read<int>(8), 4);
  EXPECT_FALSE(m.read<float>(8));
  m.store<int>(8, 5);  // replaces
  EXPECT_EQ(m.read<int>(8), 5);
}

TEST(UiValues, TerrainHillSettingsArePerTerrainObject) {
  UiHarness h;
  ecs::Entity first{1, 0}, second{2, 0};
  TerrainHillSettings changed{42, 12.0f, 0.8f};
  store_terrain_hill_settings(h.ui, first, changed);
  // Storing for the first entity must not affect the second, which still reads the defaults.
  EXPECT_EQ(read_terrain_hill_settings(h.ui, second), (TerrainHillSettings{1, 6.0f, 0.5f}));
  EXPECT_EQ(read_terrain_hill_settings(h.ui, first), changed);
  // A reused slot with a higher generation starts again from the defaults.
  EXPECT_EQ(read_terrain_hill_settings(h.ui, ecs::Entity{1, 1}), TerrainHillSettings{});
}

TEST(UiValues, RenameFocusAndTagsText) {
  UiHarness h;
  ecs::Entity a{3, 0}, b{4, 0};
  EXPECT_FALSE(read_rename_focus_given(h.ui, a));
  store_rename_focus_given(h.ui, a);
  EXPECT_TRUE(read_rename_focus_given(h.ui, a));
  EXPECT_FALSE(read_rename_focus_given(h.ui, b));
  remove_rename_focus_given(h.ui, a);
  EXPECT_FALSE(read_rename_focus_given(h.ui, a));

  ImGuiID field = ImHashStr("tags");
  store_tags_edit_text(h.ui, field, a, "enemy, boss");
  EXPECT_EQ(read_tags_edit_text(h.ui, field, a), "enemy, boss");
  // The text belongs to field and entity together, so the same field shows nothing for another
  // entity.
  EXPECT_FALSE(read_tags_edit_text(h.ui, field, b));
  remove_tags_edit_text(h.ui, field, a);
  EXPECT_FALSE(read_tags_edit_text(h.ui, field, a));
}

TEST(UiValues, DefaultsOfTheFixedValues) {
  UiHarness h;
  EXPECT_EQ(read_pose_name_text(h.ui), "");
  // This writes straight to the memory under the id the reader uses. The type is part of the key,
  // so the value has to be a std::string for the reader to find it.
  h.ui.memory.store(pose_name_text_id(), std::string("Wave"));
  EXPECT_EQ(read_pose_name_text(h.ui), "Wave");

  ScrollBarDelay delay = read_scroll_bar_delay(h.ui, "Objects");
  EXPECT_FALSE(delay.hover_start);
  // Minus infinity lies before any real time, so a bar that has not scrolled needs no separate
  // flag.
  EXPECT_TRUE(std::isinf(delay.last_scroll) && delay.last_scroll < 0);
  store_scroll_bar_delay(h.ui, "Objects", {2.5, 3.0});
  EXPECT_EQ(read_scroll_bar_delay(h.ui, "Objects"), (ScrollBarDelay{2.5, 3.0}));
  EXPECT_EQ(read_scroll_bar_delay(h.ui, "Assets"), ScrollBarDelay{});

  EXPECT_FALSE(read_logo_texture(h.ui));
  auto keep = std::make_shared<int>(1);
  store_logo_texture(h.ui, {reinterpret_cast<ImTextureID>(intptr_t{9}), keep});
  auto logo = read_logo_texture(h.ui);
  ASSERT_TRUE(logo);
  // Shared pointers compare by address, so this shows that the same object is held, not an equal
  // one.
  EXPECT_EQ(logo->keep_alive, keep);
}

TEST(UiMarks, MarksAreReadBackByName) {
  UiHarness h;
  EXPECT_FALSE(ui_mark(h.ui, "save_button"));
  record_ui_mark(h.ui, "save_button", {{10, 20}, {50, 40}});
  record_ui_mark(h.ui, "save_button", {{12, 20}, {52, 40}});  // replaces
  auto m = ui_mark(h.ui, "save_button");
  ASSERT_TRUE(m);
  // The second rectangle gives (12 + 52) / 2 = 32; the replaced one would give 30.
  EXPECT_EQ(m->center(), (Vec2{32, 30}));
  // Through the bound context, as widgets deep in a panel reach it.
  h.frame([&] { EXPECT_EQ(current_ui(), &h.ui); });
}

TEST(WindowNudge, MovesAShownWindowOnly) {
  UiHarness h;
  auto window = [] {
    // The position applies just the first time the window appears; set on each frame, it would
    // undo the nudge.
    ImGui::SetNextWindowPos(ImVec2(100, 100), ImGuiCond_FirstUseEver);
    ImGui::Begin("Dialog");
    ImGui::End();
  };
  h.frame([&] { nudge_window_area(ImHashStr("Dialog"), {5, 5}); });  // never shown
  h.frame(window);
  h.frame([&] {
    nudge_window_area(ImHashStr("Dialog"), {15, -10});
    window();
  });
  ImGuiWindow* w = ImGui::FindWindowByName("Dialog");
  ASSERT_TRUE(w);
  // 100 + 15 and 100 - 10. Had the nudge before the first showing been kept, the result would be
  // 120 and 95.
  EXPECT_EQ(w->Pos.x, 115);
  EXPECT_EQ(w->Pos.y, 90);
}

TEST(RepaintRequests, TheSmallestRequestWinsUntilTaken) {
  UiHarness h;
  EXPECT_FALSE(take_repaint_request(h.ui));
  request_repaint_after(h.ui, 0.5);
  request_repaint_after(h.ui, 0.25);
  request_repaint_after(h.ui, 1.0);
  // Taking the request also clears it, so the next take finds none.
  EXPECT_EQ(take_repaint_request(h.ui), 0.25);
  EXPECT_FALSE(take_repaint_request(h.ui));
}

TEST(InteractionIdle, APressedButtonIsAnInteraction) {
  UiHarness h;
  auto button = [] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("w");
    ImGui::Button("Hold", ImVec2(100, 40));
    ImGui::End();
  };
  h.frame(button);
  EXPECT_TRUE(ui_interaction_idle(h.ui));
  // The pointer gets a frame to reach the button before the press, so that the button is hovered
  // when it comes.
  h.move({30, 40});
  h.frame(button);
  h.button_down(0, {30, 40});
  h.frame(button);
  EXPECT_FALSE(ui_interaction_idle(h.ui));
  h.button_up(0, {30, 40});
  h.frame(button);
  // One frame takes in the release; idle is checked after a further one.
  h.frame(button);
  EXPECT_TRUE(ui_interaction_idle(h.ui));
}

}  // namespace
}  // namespace zub::editor::ui
