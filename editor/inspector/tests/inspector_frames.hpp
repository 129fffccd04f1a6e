#pragma once
// Frames of the real inspector panel (the installed bodies) in a headless UI, with a
// hand's clicks and drags on drawn texts and UI marks.

#include <gtest/gtest.h>

#include <functional>

#include "zub/editor/inspector/inspector.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::inspector {

struct InspectorFrames : ::testing::Test {
  ui::testing::UiHarness h;
  ui::DrawnTextLog log;
  Entity e;
  float panel_height;
  // The panel's window is 10 points shorter than the display; clipped items log nothing.
  explicit InspectorFrames(float display_height = 4000) : h({1480, display_height}), panel_height(display_height - 10) {
    ui::apply_theme(false);
    e = scene::spawn_with_transform(world(), "Big Enemy", scene::Transform{});
    h.state->selected = e;
  }
  World& world() { return h.state->world(); }
  // One frame of the real inspector panel with the installed bodies.
  void frame() {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({420, panel_height});
      ImGui::Begin("inspector", nullptr, ImGuiWindowFlags_NoDecoration);
      inspector_panel(*h.state, e, {}, {}, false);
      ImGui::End();
    });
  }
  // The component writes of that many more frames of the panel.
  std::uint64_t writes_over(int frames) {
    const std::uint64_t before = world().component_changes();
    for (int i = 0; i < frames; ++i) frame();
    return world().component_changes() - before;
  }
  // One frame of a lone body in a window of its own.
  void body_frame(const std::function<void()>& body) {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({420, 600});
      ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
      body();
      ImGui::End();
    });
  }
  void click_in_body(Vec2 at, const std::function<void()>& body) {
    h.move(at);
    body_frame(body);
    h.button_down(0, at);
    body_frame(body);
    h.button_up(0, at);
    body_frame(body);
  }
  void press_in_body(std::string_view text, const std::function<void()>& body) {
    h.click_text(log, text, [&] { body_frame(body); }, {.by_hand = true, .frames_after = 1});
  }
  static Vec2 centre(const ui::UiRect& r) { return {(r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f}; }
  // Moves there, presses and releases over three frames, as a hand would.
  void click_at(Vec2 at, int button = 0) { h.click_by_hand(at, [&] { frame(); }, button); }
  // A frame first, so a popup opened by the last click is laid out.
  void press(std::string_view text, int button = 0) {
    h.click_text(log, text, [&] { frame(); },
                 {.draw_first = true, .by_hand = true, .frames_after = 1, .button = button});
  }
  void press_mark(std::string_view name) {
    auto r = ui::ui_mark(h.ui, name);
    ASSERT_TRUE(r) << name;
    click_at(centre(*r));
  }
  // Double-click enters a drag field's number as text, selected whole; the text and
  // Enter replace it. Half a second first, so earlier clicks make no double-click.
  void type_into_at(Vec2 at, std::string_view text) { h.type_into_field(at, text, [&] { frame(); }); }
  void type_into_mark(std::string_view name, std::string_view text) {
    auto r = ui::ui_mark(h.ui, name);
    ASSERT_TRUE(r) << name;
    type_into_at(centre(*r), text);
  }
  // Drags horizontally over the text's widget, a few points per frame.
  void drag(std::string_view text, float points) {
    const ui::DrawnText* t = log.find(text);
    ASSERT_TRUE(t) << text;
    drag_from(centre(t->rect), points);
  }
  void drag_mark(std::string_view name, float points) {
    auto r = ui::ui_mark(h.ui, name);
    ASSERT_TRUE(r) << name;
    drag_from(centre(*r), points);
  }
  void drag_from(Vec2 at, float points) {
    h.move(at);
    frame();
    h.button_down(0, at);
    frame();
    for (int step = 1; step <= 4; ++step) {
      h.move({at.x + points * step / 4, at.y});
      frame();
    }
    h.button_up(0, {at.x + points, at.y});
    frame();
  }
};


}  // namespace zub::editor::inspector
