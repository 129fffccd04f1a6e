#pragma once
// Test support for driving the real editor window on a virtual X server with xdotool:
// the tools it needs, a run on an X server of its own, and a shell script that starts
// the editor, finds its 1480-point main window as $wid, runs the actions and ends the
// editor as closing it would.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "../../../player/tests/process.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/shell/installed_torvels.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/graphics/test_display.hpp"

namespace zub::editor::testing {

inline bool have_window_tools() {
  for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/xprop", "/usr/bin/xwininfo"})
    if (!std::filesystem::exists(tool)) return false;
  return true;
}

// Runs `launch` with DISPLAY on an X server of its own (1920x1080, 24 bits), stopped
// afterwards. Xvfb takes a free display itself and tells it once it accepts
// connections; xvfb-run -a's search for a free number could give a test the number of
// a server that the test before was still stopping.
inline player::testing::Outcome run_on_own_display(player::testing::Launch launch) {
  graphics::testing::XvfbServer server("1920x1080x24");
  if (!server.display()) {
    player::testing::Outcome failed;
    failed.err = "no X server: " + server.why();
    return failed;
  }
  launch.env["DISPLAY"] = *server.display();
  return player::testing::run(launch);
}

// A shell fragment that runs `then` for each of the editor's windows ($w) that is
// `width` wide, the main one ($wid) left out.
inline std::string for_each_window_of_width(int width, std::string_view then) {
  return fmt::format(
      "for w in $(xdotool search --class zub-editor 2>/dev/null); do [ \"$w\" != \"$wid\" ] && "
      "case \"$(xwininfo -id $w 2>/dev/null)\" in *'Width: {}'*) {};; esac; done; ",
      width, then);
}

// Sets $dlg to the editor's window other than the main one that is `width` wide,
// waiting up to 15 s for it.
inline std::string find_dialog_window(int width) {
  return "for i in $(seq 1 60); do " + for_each_window_of_width(width, "dlg=$w") +
         "[ -n \"$dlg\" ] && break; sleep 0.25; done; ";
}

// `command` is the quoted editor command line; `actions` a shell fragment run once
// the window is there ($wid, $editor); the script prints "editor ended <status>".
inline std::string editor_window_script(const std::string& command, const std::string& actions) {
  return command +
         " & editor=$!; wid=; "
         "for i in $(seq 1 240); do " + for_each_window_of_width(1480, "wid=$w") +
         "[ -n \"$wid\" ] && break; sleep 0.25; done; "
         "[ -z \"$wid\" ] && { echo 'no window'; kill $editor; exit 1; }; " +
         actions + " kill $editor; wait $editor; echo \"editor ended $?\"";
}

// The centres of a menu's button and of one of its entries once the button is clicked,
// from the same layout built headless at the window's size (1480 x 900).
inline std::pair<Vec2, Vec2> menu_entry_places(const std::filesystem::path& project, std::string_view menu,
                                               std::string_view entry) {
  ui::testing::UiHarness h({1480, 900});
  ui::install_fonts(1.0f);
  ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
  EXPECT_TRUE(h.state->open_project(project));
  refresh_installed_torvels(*h.state);
  EditorUi ui = new_editor_ui({}, {});
  ui::DrawnTextLog log;
  auto frames = [&] {
    for (int i = 0; i < 3; ++i) {
      log.clear();
      h.frame([&] {
        FrameLayout layout;
        build_editor_ui(*h.state, ui, layout);
      });
    }
  };
  frames();
  auto button = ui::ui_mark(h.ui, menu);
  EXPECT_TRUE(button) << menu;
  if (!button) return {};
  h.click(button->center());
  frames();
  const ui::DrawnText* t = log.find(entry);
  EXPECT_TRUE(t) << entry;
  return {button->center(), t ? t->rect.center() : Vec2{}};
}

// A scratch folder holding the project "shed" (one empty scene) for a test of the real
// window; skipped where the window tools are missing.
class ShedProject : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_window_tools()) GTEST_SKIP() << "Xvfb, xdotool, xprop or xwininfo is not installed";
    std::random_device rd;
    folder_ = std::filesystem::temp_directory_path() / ("zub_shed_" + std::to_string(rd()) + std::to_string(rd()));
    project_ = folder_ / "shed";
    std::filesystem::create_directories(project_ / "scenes");
    std::ofstream(project_ / "zub.project") << "[project]\ntitle = \"Shed\"\nmain_scene = \"scenes/main.zscene\"\n";
    std::ofstream(project_ / "scenes/main.zscene") << R"({"version":1,"entities":[]})";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  std::filesystem::path folder_, project_;
};

}  // namespace zub::editor::testing
