/*
 * Draws the status bar on its own and checks the text that lands in the draw log. A test changes
 * the session or the EditorUi, draws a frame and reads the log, which holds the latest draw only,
 * so a change can be seen no earlier than the next draw_bar(). Clicks aim at named marks and
 * redraw the bar through the function passed along. The bar also keeps state between frames, above
 * all how many console errors were already seen, so the order of pushes, draws and opening the
 * Console decides the counts.
 */
#include "panel_fixture.hpp"
#include "zub/editor/shell/native_torvel_host.hpp"
#include "zub/editor/shell/standins.hpp"
#include "zub/editor/shell/status_bar.hpp"
#include "zub/editor/ui/context.hpp"

namespace zub::editor::testing {
namespace {

class StatusBarTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    size = {1480, 40};
  }
  // The list of active Torvels outlives the fixture; without the clear, the shader Torvel one test
  // adds would still be there for the next.
  void TearDown() override {
    active_torvels().clear();
    PanelTest::TearDown();
  }
  void bar() { status_bar(s(), eui); }
  void draw_bar() { draw([&] { bar(); }); }
  void push_error(std::string text) {
    s().world().resource_mut<core::Console>()->push(core::console_level::error, "x", std::move(text));
  }
  // gtest builds a new fixture for each test, so the seen error count in here starts fresh per
  // test and lasts across the frames of one.
  EditorUi eui = new_editor_ui({}, {});
};

// A name far longer than the bar is cut before the right-hand group, never drawn over it.
TEST_F(StatusBarTest, ALongNameStopsBeforeTheConsoleSwitchAndTheReminder) {
  // 12 letters fit and must be drawn whole; 300 do not, so the drawn text must differ from the
  // name.
  struct Row {
    std::size_t length;
    bool cut;
  } rows[] = {{12, false}, {300, true}};
  for (Row r : rows) {
    SCOPED_TRACE(r.length);
    const std::string name(r.length, 'N');
    Entity e = s().add_object(0, std::nullopt);
    s().world().insert(e, scene::Name{name});
    s().selected = e;
    draw_bar();
    const ui::DrawnText* console = log.find("Console \xE2\x96\xB8");
    ASSERT_NE(console, nullptr);
    // A cut name no longer equals the full one, so it is found by its first letters.
    const ui::DrawnText* subject = nullptr;
    for (const ui::DrawnText& t : log.entries)
      if (t.text.starts_with("NNNN")) subject = &t;
    ASSERT_NE(subject, nullptr);
    EXPECT_LT(subject->rect.max.x, console->rect.min.x);
    EXPECT_EQ(subject->text != name, r.cut);
    for (const ui::DrawnText& t : log.entries)
      if (t.text.ends_with("shortcuts")) {
        EXPECT_LT(subject->rect.max.x, t.rect.min.x);
      }
  }
}

TEST_F(StatusBarTest, SubjectAndBadgeFollowSelectionAndPlay) {
  draw_bar();
  EXPECT_TRUE(log.contains("untitled.zscene"));
  EXPECT_TRUE(log.contains("SCENE"));
  EXPECT_FALSE(log.contains("PLAYING"));
  s().playing = true;
  draw_bar();
  EXPECT_TRUE(log.contains("PLAYING"));
  s().playing = false;

  Entity camera = s().add_object(10, std::nullopt);
  s().selected = camera;
  draw_bar();
  EXPECT_TRUE(log.contains(entity_display_name(s().world(), camera)));
  EXPECT_TRUE(log.contains("CAMERA"));
  // The test does not touch the selection after this: the bar itself must fall back to the scene's
  // name and badge once the selected object is gone.
  s().delete_entity(camera);
  draw_bar();
  EXPECT_TRUE(log.contains("untitled.zscene"));
  EXPECT_TRUE(log.contains("SCENE"));
}

TEST_F(StatusBarTest, FiguresAndShadowReport) {
  // Rounded to the nearest whole number this shows as 60; dropping the fraction would give 59.
  eui.fps = 59.6f;
  draw_bar();
  EXPECT_TRUE(log.contains(fmt::format("{} entities", s().world().entity_count())));
  EXPECT_TRUE(log.contains("60 fps"));
  EXPECT_FALSE(log.contains("\xE2\x97\x90 3 volumes \xC2\xB7 1.50 ms"));
  // The report is optional, and the volumes text appears only once there is one. The time is
  // printed with two decimals, so 1.5 becomes 1.50.
  eui.shadow_report = shadow::ShadowVolumeStats{};
  eui.shadow_report->volumes = 3;
  eui.shadow_report->gpu_ms = 1.5f;
  draw_bar();
  EXPECT_TRUE(log.contains("\xE2\x97\x90 3 volumes \xC2\xB7 1.50 ms"));
}

TEST_F(StatusBarTest, UnseenErrorsCountUntilTheConsoleOpens) {
  push_error("first");
  push_error("second");
  draw_bar();
  ASSERT_TRUE(log.contains("\xE2\x97\x8F 2"));
  EXPECT_EQ(unseen_errors_tooltip(2), "2 new errors in the console");
  EXPECT_EQ(unseen_errors_tooltip(1), "1 new error in the console");
  click_mark("console_errors", [&] { bar(); });
  EXPECT_TRUE(s().console_open);
  draw_bar();
  EXPECT_FALSE(log.contains("\xE2\x97\x8F 2"));
  // Errors while the Console is open never count.
  push_error("third");
  // This frame is drawn with the Console open, so it marks the third error as seen before the
  // Console closes. The fourth then makes four logged against three seen, and the bar shows 1.
  draw_bar();
  s().console_open = false;
  draw_bar();
  EXPECT_FALSE(log.contains("\xE2\x97\x8F 1"));
  push_error("fourth");
  draw_bar();
  EXPECT_TRUE(log.contains("\xE2\x97\x8F 1"));
}

// An error that comes while the count is held down changes its text, not the button.
TEST_F(StatusBarTest, AnErrorWhileTheCountIsHeldStillOpensTheConsole) {
  push_error("first");
  push_error("second");
  draw_bar();
  // The mark's place comes from the frame just drawn, so the bar has to be drawn before this
  // lookup.
  const auto count = ui::ui_mark(h.ui, "console_errors");
  ASSERT_TRUE(count);
  // The label goes from 2 to 3 between press and release. ImGui derives a widget's id from its
  // label unless told otherwise, and a click counts only when both ends meet the same id, so the
  // button needs an id that does not depend on the count.
  h.click_by_hand(count->center(), [&] { draw_bar(); }, 0, [&] {
    push_error("third");
    draw_bar();
    EXPECT_TRUE(log.contains("\xE2\x97\x8F 3"));
  });
  EXPECT_TRUE(s().console_open);
}

TEST_F(StatusBarTest, ReplacedWorldStartsTheSeenCountOver) {
  push_error("old");
  s().console_open = true;
  draw_bar();
  s().console_open = false;
  EXPECT_EQ(eui.console_seen_errors, 1u);
  // The console belongs to the world, and opening a project replaces both. The new console will
  // also hold one error, so a seen count left at 1 would give 1 - 1 = 0 and hide it.
  open_project();
  push_error("new");
  draw_bar();
  EXPECT_TRUE(log.contains("\xE2\x97\x8F 1"));
}

TEST_F(StatusBarTest, ConsoleSwitchTogglesTheView) {
  draw_bar();
  EXPECT_TRUE(log.contains("Console \xE2\x96\xB8"));
  click_mark("console_switch", [&] { bar(); });
  EXPECT_TRUE(s().console_open);
  draw_bar();
  EXPECT_TRUE(log.contains("Console \xE2\x96\xBE"));
}

TEST_F(StatusBarTest, ReminderFollowsGameInput) {
  draw_bar();
  EXPECT_TRUE(log.contains("F1 shortcuts"));
  s().playing = true;
  eui.game_input_captured = true;
  draw_bar();
  EXPECT_TRUE(log.contains("Escape release input \xC2\xB7 F5 stop"));
}

TEST_F(StatusBarTest, ShadersButtonOnlyWithANativeBuildForThisHost) {
  open_project();
  draw_bar();
  EXPECT_FALSE(log.contains("Shaders"));
  TorvelInfo shader;
  shader.id = "zub.shader";
  shader.name = "Shaders";
  shader.native = shader.editor_ui = true;
  shader.native_targets = {"windows-x86_64"};
  active_torvels().push_back(shader);
  draw_bar();
  EXPECT_FALSE(log.contains("Shaders"));
  // Being active and native is not enough: the button waits for a target that matches the running
  // machine. The test therefore expects to run on 64-bit x86 Linux.
  active_torvels().back().native_targets.push_back("linux-x86_64");
  draw_bar();
  ASSERT_TRUE(log.contains("Shaders"));
  // The host is this test program here: record the start instead of running it.
  std::vector<std::string> started;
  const StartNativeHostFn real = native_host_starter();
  // Assigning through the returned reference swaps the starter for the whole program. The lambda
  // refers to the local list above, so the real starter must be back before this test ends. Its
  // failure also drives the path that reports an error.
  native_host_starter() = [&](const fs::path& project, std::string_view id) -> Result<void> {
    started.push_back(project.string() + " " + std::string(id));
    return fail("the host is not started by tests");
  };
  click_mark("open_shaders", [&] { bar(); });
  native_host_starter() = real;
  // Comparing the whole list also proves that one click starts the host exactly once.
  EXPECT_EQ(started, std::vector<std::string>{s().project->resources.root.string() + " zub.shader"});
  ASSERT_TRUE(s().status);
  EXPECT_EQ(s().status->text, "Could not open Shaders: the host is not started by tests");
}

}  // namespace
}  // namespace zub::editor::testing
