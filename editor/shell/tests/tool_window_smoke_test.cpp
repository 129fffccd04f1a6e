// The export window, the Torvel manager, the Hook Manager, Store publishing and a
// Torvel's settings in the real editor under a virtual X server (lavapipe draws them):
// each opens as a window of its own, the way a user reaches it, and the editor ends
// cleanly. The last three need their Torvels enabled in the project's torvels.lock. The Project menu's place is taken from the
// same layout built headless at the window's size.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "../../../player/tests/process.hpp"
#include "editor_window.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/shell/installed_torvels.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/torvel/lock.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;
using player::testing::Launch;
using player::testing::Outcome;

class ToolWindowSmoke : public testing::ShedProject {
 protected:

  // The Hook Manager Torvel (named "Hooks", so its settings entry is "Hooks…") and the
  // publishing Torvel, installed in the project and enabled.
  void enable_publishing_torvels() {
    std::vector<torvel::Locked> locked;
    for (auto [id, name] : {std::pair{"zub.hook-manager", "Hooks"}, {"zub.publish", "Publish"}}) {
      const fs::path folder = project_ / "torvels" / id;
      fs::create_directories(folder / "runtime");
      std::ofstream(folder / "runtime/main.zx") << "";
      std::ofstream(folder / "torvel.toml") << fmt::format(
          "schema = 1\n\n[torvel]\nid = \"{}\"\nname = \"{}\"\npublisher = \"zub\"\n"
          "description = \"A Torvel of the tests.\"\nversion = \"0.1.0\"\nlicense = \"MIT\"\nzub = \">=0.1.0\"\n"
          "platforms = [\"windows\", \"linux\"]\npermissions = []\n\n[entry]\nruntime = [\"runtime/main.zx\"]\n",
          id, name);
      locked.push_back({id, "0.1.0", "", "registry", true});
    }
    ASSERT_TRUE(torvel::write_lock(locked, project_));
  }

  std::pair<Vec2, Vec2> menu_entry(std::string_view menu, std::string_view entry) {
    return testing::menu_entry_places(project_, menu, entry);
  }

  // Starts the editor, runs `actions` once its window is there, then waits for a second
  // window of the editor `width` wide and prints "dialog <width>" when it came.
  Outcome run_with(const std::vector<std::string>& args, const std::string& actions, int width) {
    std::string command = std::string("\"") + ZUB_EDITOR + "\"";
    for (const std::string& a : args) command += " \"" + a + "\"";
    command += " \"" + project_.string() + "\"";
    const std::string wait_dialog =
        "for i in $(seq 1 60); do " + find_dialog(width) + " [ -n \"$dlg\" ] && break; sleep 0.25; done; " +
        fmt::format("[ -n \"$dlg\" ] && echo \"dialog {}\"; sleep 2; ", width);
    const std::string script = testing::editor_window_script(
        command, "sleep 2; xdotool mousemove --window $wid --sync 740 450; sleep 0.5; dlg=; " + actions + wait_dialog);
    return testing::run_on_own_display(Launch{"/bin/sh",
                                       {"-c", script},
                                       folder_,
                                       {{"SDL_VIDEODRIVER", "x11"},
                                        {"HOME", folder_.string()},
                                        // Nothing answers there: the listing fails fast.
                                        {"ZUB_TORVEL_API", "http://127.0.0.1:9/api/v1"}}});
  }
  // Sets $dlg to a window of the editor other than $wid that is `width` wide.
  static std::string find_dialog(int width) { return testing::for_each_window_of_width(width, "dlg=$w"); }
  static std::string click(Vec2 at) {
    return fmt::format("xdotool mousemove --window $wid --sync {} {} click 1; sleep 0.8; ", int(at.x), int(at.y));
  }

  void opens_from_the_project_menu(std::string_view entry_text, int width);
};

TEST_F(ToolWindowSmoke, ExportWindowOpensFromTheCommandLine) {
  Outcome o = run_with({"--wizard"}, "", 640);
  EXPECT_NE(o.out.find("dialog 640"), std::string::npos) << o.out << o.err;
  EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << o.out << o.err;
}

// Opens a Project menu entry and expects a window of the editor `width` wide.
void ToolWindowSmoke::opens_from_the_project_menu(std::string_view entry_text, int width) {
  auto [menu, entry] = menu_entry("project_menu", entry_text);
  // A busy machine may open the menu late: each try closes what is open first.
  const std::string open = "for try in 1 2 3 4 5; do xdotool key --window $wid Escape; sleep 0.4; " + click(menu) +
                           "sleep 0.6; " + click(entry) + "sleep 1.5; " + find_dialog(width) +
                           " [ -n \"$dlg\" ] && break; done; ";
  Outcome o = run_with({}, open, width);
  EXPECT_NE(o.out.find(fmt::format("dialog {}", width)), std::string::npos) << entry_text << o.out << o.err;
  EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << entry_text << o.out << o.err;
}

TEST_F(ToolWindowSmoke, TorvelManagerOpensFromTheProjectMenu) {
  opens_from_the_project_menu("Torvel Manager\xE2\x80\xA6", 860);
}

TEST_F(ToolWindowSmoke, HookManagerOpensFromTheProjectMenu) {
  enable_publishing_torvels();
  opens_from_the_project_menu("Hook Manager\xE2\x80\xA6", 800);
}

TEST_F(ToolWindowSmoke, StorePublishingOpensFromTheProjectMenu) {
  enable_publishing_torvels();
  opens_from_the_project_menu("Publish\xE2\x80\xA6", 700);
}

TEST_F(ToolWindowSmoke, TorvelSettingsOpenFromTheProjectMenu) {
  enable_publishing_torvels();
  opens_from_the_project_menu("Hooks\xE2\x80\xA6", 560);
}

}  // namespace
}  // namespace zub::editor
