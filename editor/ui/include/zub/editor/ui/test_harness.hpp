#pragma once
// Test support for editor UI code: a headless ImGui context (display size, built font
// atlas, one UiContext bound to it), frames driven by hand with synthetic input, and an
// editor state on its own World with a clock the test moves. Header only, so the tests
// of every editor library can include it without linking anything new.
//
//   UiHarness h;
//   h.press("Enter", {.shift = true});
//   h.frame([&] { EXPECT_TRUE(consume_enter(h.ui)); });
//   h.advance(3.9);   // the state's clock and the input clock
//   h.click_text(log, "Save", [&] { draw(); }, {.draw_first = true});

#include <gtest/gtest.h>
#include <imgui.h>
#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "zub/editor/state.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/io_setup.hpp"
#include "zub/editor/ui/kept_layer.hpp"
#include "zub/editor/ui/key_names.hpp"

namespace zub::editor::ui::testing {

// How UiHarness::click_text clicks a drawn text.
struct ClickSteps {
  bool draw_first = false;  // a frame before looking, so what the last click opened has its places
  bool by_hand = false;     // the move, the press and the release each in a frame of its own
  int frames_after = 2;     // what a button did shows in the second frame after the click
  int button = 0;
  int clicks = 1;
};

class UiHarness {
 public:
  explicit UiHarness(Vec2 display = {1480.0f, 900.0f}) {
    ui.imgui = ImGui::CreateContext();
    bind_ui_context(ui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(display.x, display.y);
    io.DeltaTime = 1.0f / 60.0f;
    map_named_keys(io);  // as the SDL backend maps them
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->AddFontDefault();
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));

    EditorHooks hooks;
    hooks.now = [this] { return clock_start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(now)); };
    hooks.terrain_seed = [] { return 7u; };
    state = std::make_unique<EditorState>(new_editor_world(std::move(hooks)));
  }
  ~UiHarness() {
    state.reset();
    ImGui::DestroyContext(ui.imgui);
  }
  UiHarness(const UiHarness&) = delete;
  UiHarness& operator=(const UiHarness&) = delete;

  // Moves the clock of the state and of the input.
  void advance(double seconds) { now += seconds; }

  // Input for the next frame, in the order given.
  void press(std::string_view key, KeyModifiers m = {}, bool repeat = false) {
    pending_.push_back([=, k = std::string(key)](FrameInput& in) { in.key(k, true, repeat, m); });
  }
  void release(std::string_view key, KeyModifiers m = {}) {
    pending_.push_back([=, k = std::string(key)](FrameInput& in) { in.key(k, false, false, m); });
  }
  void tap(std::string_view key, KeyModifiers m = {}) {
    press(key, m);
    release(key, m);
  }
  void move(Vec2 pos) {
    pending_.push_back([=](FrameInput& in) { in.pointer_moved(pos); });
  }
  void button_down(int button, Vec2 pos, int clicks = 1) {
    pending_.push_back([=, this](FrameInput& in) { in.pointer_pressed(button, pos, clicks, now); });
  }
  void button_up(int button, Vec2 pos) {
    pending_.push_back([=, this](FrameInput& in) { in.pointer_released(button, pos, now); });
  }
  void click(Vec2 pos, int button = 0, int clicks = 1) {
    move(pos);
    button_down(button, pos, clicks);
    button_up(button, pos);
  }
  void type(std::string_view utf8) {
    pending_.push_back([t = std::string(utf8)](FrameInput& in) { in.text(t); });
  }
  void input(std::function<void(FrameInput&)> f) { pending_.push_back(std::move(f)); }

  // A hand's click at `at`: the move, the press and the release each in a frame of
  // its own, drawn by `draw` (one frame each call). `while_held`, when given, runs
  // between the press's frame and the release: what changes under a held button.
  void click_by_hand(Vec2 at, const std::function<void()>& draw, int button = 0,
                     const std::function<void()>& while_held = {}) {
    move(at);
    draw();
    button_down(button, at);
    draw();
    if (while_held) while_held();
    button_up(button, at);
    draw();
  }

  // Types into the drag field at `at`: a double-click there takes its number as text,
  // selected whole, and the text and Enter replace it. Half a second first, so no
  // earlier click makes the double-click.
  void type_into_field(Vec2 at, std::string_view text, const std::function<void()>& draw) {
    for (int i = 0; i < 30; ++i) draw();
    move(at);
    draw();
    for (int i = 0; i < 2; ++i) {
      button_down(0, at, i + 1);
      draw();
      button_up(0, at);
      draw();
    }
    type(text);
    draw();
    tap("Enter");
    draw();
    draw();
  }

  // Clicks the middle of the first text in `log` that reads `text`, then draws frames
  // with `draw` (one frame each call, refilling the log). Fails the test when nothing
  // drew the text.
  void click_text(const DrawnTextLog& log, std::string_view text, const std::function<void()>& draw,
                  const ClickSteps& steps = {}) {
    if (steps.draw_first) draw();
    const DrawnText* t = log.find(text);
    ASSERT_NE(t, nullptr) << "nothing drew " << text;
    const Vec2 at = t->rect.center();  // the next frame clears the log
    if (steps.by_hand) {
      move(at);
      draw();
      button_down(steps.button, at, steps.clicks);
      draw();
      button_up(steps.button, at);
    } else {
      click(at, steps.button, steps.clicks);
    }
    for (int i = 0; i < steps.frames_after; ++i) draw();
  }

  // One frame: the pending input, ImGui's NewFrame, the body, Render (as the editor's
  // windows end a frame). Time moves by dt.
  void frame(const std::function<void()>& body = {}, double dt = 1.0 / 60.0) {
    bind_ui_context(ui);
    now += dt;
    ImGui::GetIO().DeltaTime = std::max(static_cast<float>(dt), 1e-4f);  // ImGui wants a positive step
    ui.input.begin_frame(now);
    for (auto& f : pending_) f(ui.input);
    pending_.clear();
    ui.input.feed(ImGui::GetIO());
    ImGui::NewFrame();
    if (body) body();
    render_draw_data();
  }

  UiContext ui;
  std::unique_ptr<EditorState> state;
  double now = 0;
  Clock::time_point clock_start = Clock::time_point{} + std::chrono::hours(1);

 private:
  std::vector<std::function<void(FrameInput&)>> pending_;
};

// Whether the last frame drew a vertex of that colour.
inline bool drew_colour(ImU32 colour) {
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data && i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
      if (v.col == colour) return true;
  return false;
}

// The colour of the last triangle of the last frame that covers `at` inside its clip
// rectangle, in the order the painter draws them: what shows on top there (a glyph's
// quad counts whole). None when nothing covers the point.
inline std::optional<ImU32> colour_on_top(Vec2 at) {
  const ImDrawData* data = ImGui::GetDrawData();
  std::optional<ImU32> top;
  auto side = [](ImVec2 a, ImVec2 b, Vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
  for (int i = 0; data && i < data->CmdListsCount; ++i) {
    const ImDrawList& list = *data->CmdLists[i];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback || at.x < cmd.ClipRect.x || at.y < cmd.ClipRect.y || at.x >= cmd.ClipRect.z ||
          at.y >= cmd.ClipRect.w)
        continue;
      for (unsigned int t = 0; t + 2 < cmd.ElemCount; t += 3) {
        const ImDrawVert& a = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + t)])];
        const ImDrawVert& b = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + t + 1)])];
        const ImDrawVert& c = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(cmd.IdxOffset + t + 2)])];
        const float d1 = side(a.pos, b.pos, at), d2 = side(b.pos, c.pos, at), d3 = side(c.pos, a.pos, at);
        const bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
        if (!(negative && positive) && (a.col >> IM_COL32_A_SHIFT) != 0) top = a.col;
      }
    }
  }
  return top;
}

}  // namespace zub::editor::ui::testing
