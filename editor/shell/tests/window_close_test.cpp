// Closing the real editor's windows the way a window manager asks (WM_DELETE_WINDOW),
// under a virtual X server: one close of the main window runs the close sequence once,
// and a dialog window closed so leaves the editor running and in use.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "../../../player/tests/heavy_shader.hpp"
#include "../../../player/tests/process.hpp"
#include "editor_frames.hpp"
#include "editor_window.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;
using player::testing::Launch;
using player::testing::Outcome;

class WindowClose : public testing::ShedProject {
 protected:
  void TearDown() override {
    std::error_code ec;
    fs::permissions(project_ / "scenes/main.zscene", fs::perms::owner_write, fs::perm_options::add, ec);
    ShedProject::TearDown();
  }

  Outcome run(const std::vector<std::string>& args, const std::string& actions,
              const std::map<std::string, std::string>& env = {}) {
    std::string command = std::string("\"") + ZUB_EDITOR + "\"";
    for (const std::string& a : args) command += " \"" + a + "\"";
    command += " \"" + project_.string() + "\"";
    const std::string script = testing::editor_window_script(command, "sleep 2; " + actions);
    Launch launch{"/bin/sh",
                  {"-c", script},
                  folder_,
                  {{"SDL_VIDEODRIVER", "x11"},
                   {"HOME", folder_.string()},
                   {"WM_CLOSE", ZUB_WM_CLOSE},
                   {"X_REQUESTS", ZUB_X_REQUESTS},
                   {"ZUB_TORVEL_API", "http://127.0.0.1:9/api/v1"}}};
    for (const auto& [name, value] : env) launch.env[name] = value;
    // Nothing the editor leaves behind may hold the test up for ever.
    launch.deadline = std::chrono::seconds(180);
    return testing::run_on_own_display(launch);
  }

  static std::size_t count(std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
    return n;
  }

};

TEST_F(WindowClose, OneCloseOfTheMainWindowTriesTheSaveOnce) {
  const fs::path scene = project_ / "scenes/main.zscene";
  fs::permissions(scene, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // The terrain is a change; the close cannot write it, so the window stays and asks.
  // Once the file can be written, the end of the script closes the editor again.
  Outcome o = run({"--terrain"}, "\"$WM_CLOSE\" $wid; sleep 3; kill -0 $editor && echo 'still open'; chmod u+w '" +
                                     scene.string() + "'; ");
  EXPECT_NE(o.out.find("still open"), std::string::npos) << o.out << o.err;
  EXPECT_EQ(count(o.err, "zub_editor::state: writing scenes/main.zscene: Permission denied"), 1u) << o.err;
  EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << o.out << o.err;
  EXPECT_NE(editor::testing::file_text(scene).find("terrain"), std::string::npos);
}

// Each dialog window, opened as a user opens it and closed by the window manager's
// message while the main window is clicked: the editor stays in use and makes no X
// request for a window that is gone (each would be logged as an X error).
TEST_F(WindowClose, DialogWindowsClosedByTheWindowManagerLeaveTheEditorInUse) {
  // The Project menu, then its entry; a busy machine may open the menu late, so each
  // try closes what is open first and looks for the dialog `width` wide.
  auto menu = [&](std::string_view entry, int width) {
    auto [button, place] = testing::menu_entry_places(project_, "project_menu", entry);
    return fmt::format(
        "for try in 1 2 3 4 5; do xdotool key --window $wid Escape; sleep 0.4; "
        "xdotool mousemove --window $wid --sync {} {} click 1; sleep 1; "
        "xdotool mousemove --window $wid --sync {} {} click 1; sleep 1.5; {}"
        "[ -n \"$dlg\" ] && break; done; ",
        int(button.x), int(button.y), int(place.x), int(place.y), testing::for_each_window_of_width(width, "dlg=$w"));
  };
  const struct {
    const char* name;
    const char* option;  // a start option that opens it, or none
    std::string open;    // what the hand does once the main window is there
    int width;
  } dialogs[] = {
      {"Project Settings", "--settings", "", 440},
      {"Export", "--wizard", "", 640},
      {"Shortcuts (F1)", nullptr, "xdotool mousemove --window $wid --sync 740 450; xdotool key --window $wid F1; ", 428},
      {"New project", nullptr, menu("New project\xE2\x80\xA6", 638), 638},
      {"Torvel Manager", nullptr, menu("Torvel Manager\xE2\x80\xA6", 860), 860},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.name);
    const std::string find_dialog = testing::find_dialog_window(d.width);
    // The close message, at once a click on the main window, then the editor in use.
    const std::string actions =
        "dlg=; " + d.open + find_dialog +
        "[ -n \"$dlg\" ] && echo 'dialog open'; \"$WM_CLOSE\" $dlg; "
        "xdotool mousemove --window $wid 740 450 click 1; "
        // A busy machine takes a few frames longer to let the window go.
        "for i in $(seq 1 60); do xwininfo -id $dlg >/dev/null 2>&1 || { echo 'dialog closed'; break; }; sleep 0.25; done; "
        "xdotool mousemove --window $wid 700 420 click 1; sleep 1; kill -0 $editor && echo 'editor running'; ";
    std::vector<std::string> args;
    if (d.option) args.push_back(d.option);
    Outcome o = run(args, actions);
    EXPECT_NE(o.out.find("dialog open"), std::string::npos) << o.out << o.err;
    EXPECT_NE(o.out.find("dialog closed"), std::string::npos) << o.out << o.err;
    EXPECT_NE(o.out.find("editor running"), std::string::npos) << o.out << o.err;
    EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << o.out << o.err;
    EXPECT_EQ(count(o.err, "X error ignored"), 0u) << o.err;
  }
}

// The dialog closed through a window manager (openbox: it sends the close message and a
// ping) while the editor waits for events, as a user closes it after reading it. What
// the X server takes from every client is recorded in its own order: nothing but the
// window manager's messages may reach the dialog. A message of the editor's own to it
// (SDL's wait wakes itself so, over a second connection) may be taken after the
// destroy that follows on the first one: BadWindow on X_SendEvent, which ended the
// editor with status 1 when taken as it stopped.
TEST_F(WindowClose, ADialogClosedByAWindowManagerWhileTheEditorWaitsGetsNoMessageOfTheEditors) {
  if (!fs::exists("/usr/bin/openbox")) GTEST_SKIP() << "openbox is not installed";
  const std::string ticks = "$(awk '{print $14+$15}' /proc/$editor/stat)";
  const std::string actions =
      "openbox >/dev/null 2>&1 & wm=$!; \"$X_REQUESTS\" > requests.txt & recorder=$!; "
      "for i in $(seq 1 40); do grep -q recording requests.txt && break; sleep 0.25; done; "
      "dlg=; " + testing::find_dialog_window(440) +
      "[ -n \"$dlg\" ] && printf 'dialog open 0x%x\\n' $dlg; "
      // Waiting between frames (a caret blinks): under a tenth of a processor for a second.
      "for i in $(seq 1 120); do a=" + ticks + "; sleep 1; [ $((" + ticks +
      " - a)) -le 10 ] && { echo 'editor waiting'; break; }; done; "
      "\"$WM_CLOSE\" --ask-window-manager $dlg; xdotool mousemove --window $wid 740 450 click 1; "
      "for i in $(seq 1 120); do xwininfo -id $dlg >/dev/null 2>&1 || { echo 'dialog closed'; break; }; sleep 0.25; done; "
      "xdotool mousemove --window $wid 700 420 click 1; sleep 1; kill -0 $editor && echo 'editor running'; "
      "kill $recorder $wm; ";
  Outcome o = run({"--settings"}, actions);
  for (const char* step : {"dialog open", "editor waiting", "dialog closed", "editor running", "editor ended 0"})
    EXPECT_NE(o.out.find(step), std::string::npos) << step << "\n" << o.out << o.err;
  EXPECT_EQ(count(o.err, "X error ignored"), 0u) << o.err;
  EXPECT_EQ(count(o.err, "X Error of failed request"), 0u) << o.err;

  const auto open = o.out.find("dialog open ");
  ASSERT_NE(open, std::string::npos);
  const std::string dialog = o.out.substr(open + 12, o.out.find('\n', open) - open - 12);
  const std::string requests = editor::testing::file_text(folder_ / "requests.txt");
  ASSERT_NE(requests.find("recording"), std::string::npos) << requests;
  std::istringstream lines(requests);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("send " + dialog + " ")) continue;
    // The manager's own messages (close, ping) and its synthetic configure events.
    const std::string what = line.substr(6 + dialog.size());
    EXPECT_TRUE(what == "WM_PROTOCOLS" || what.starts_with("event ")) << "the editor messaged its dialog: " << line;
  }
  EXPECT_NE(requests.find("destroy " + dialog), std::string::npos) << requests;
}

// A frame the driver holds for tens of seconds (an accepted material shader near its
// work limit over the whole view, on a software driver) does not hold up the close: a
// signal or the window manager's close message ends the editor within 10 s, with the
// new terrain saved, or kept in its recovery copy and a failure status.
TEST_F(WindowClose, ACloseWhileAFrameIsHeldInTheDriverEndsTheEditorInTime) {
  fs::create_directories(project_ / "shaders");
  std::ofstream(project_ / "shaders/heavy.glsl") << player::testing::heavy_material_shader();
  // Four cubes around the editor camera: every pixel of the view four times.
  std::ofstream(project_ / "scenes/main.zscene")
      << R"({"version": 1, "entities": [)" << player::testing::heavy_walls(1, 4) << "]}";
  const fs::path appdata = folder_ / "appdata";
  const struct {
    const char* name;
    const char* close;
  } rows[] = {
      {"SIGTERM", "kill -TERM $editor"},
      {"the window's close button", "\"$WM_CLOSE\" $wid"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::error_code ec;
    fs::remove_all(appdata, ec);
    std::ofstream(project_ / "scenes/main.zscene.before") << editor::testing::file_text(project_ / "scenes/main.zscene");
    // The shader is built on a worker meanwhile; then each picture of the scene takes far
    // longer than this. The idle editor draws the scene only when it changes, so a wheel
    // step over the view asks for one more picture just before the close. On a loaded
    // machine the build may not be done by the first close: a close that met no held
    // frame tells nothing, so it is tried once more, later.
    Outcome o;
    for (const int wait : {12, 30}) {
      fs::remove_all(appdata, ec);
      fs::copy_file(project_ / "scenes/main.zscene.before", project_ / "scenes/main.zscene",
                    fs::copy_options::overwrite_existing, ec);
      const std::string actions = fmt::format("sleep {}; xdotool mousemove --window $wid 960 540 click 4; sleep 2; start=$(date +%s%N); ", wait) + row.close +
                                  "; wait $editor; status=$?; took=$(( ($(date +%s%N) - start) / 1000000 )); "
                                  "echo \"held close ended $status after $took ms\"; ";
      o = run({"--terrain"}, actions, {{"APPDATA", appdata.string()}});
      if (o.err.find("the close could not wait for the frame held in the driver") != std::string::npos) break;
    }
    const auto at = o.out.find("held close ended ");
    ASSERT_NE(at, std::string::npos) << o.out << o.err;
    int status = -1, took = -1;
    ASSERT_EQ(std::sscanf(o.out.c_str() + at, "held close ended %d after %d ms", &status, &took), 2) << o.out;
    EXPECT_LT(took, 10000) << o.out << o.err;
    // The frame was held when the close came, or this tells nothing.
    EXPECT_NE(o.err.find("the close could not wait for the frame held in the driver"), std::string::npos) << o.err;
    const std::string scene = editor::testing::file_text(project_ / "scenes/main.zscene");
    std::string copy;
    for (fs::recursive_directory_iterator it(appdata / "Zub/recovery", ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename() == "scenes%2Fmain.zscene") copy = editor::testing::file_text(it->path());
    if (status == 0) {
      EXPECT_NE(scene.find("terrain"), std::string::npos) << o.err;
    } else {
      EXPECT_EQ(status, 1) << o.err;
      EXPECT_NE(copy.find("terrain"), std::string::npos) << "the recovery copy lacks the new terrain\n" << o.err;
      EXPECT_NE(o.err.find("recovery copies of scenes/main.zscene kept in "), std::string::npos) << o.err;
    }
    // The next row starts from the scene without the terrain.
    fs::rename(project_ / "scenes/main.zscene.before", project_ / "scenes/main.zscene");
  }
}

}  // namespace
}  // namespace zub::editor
