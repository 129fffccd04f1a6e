// The Scene View in the real editor window under a virtual X server (Xvfb) on
// lavapipe: the canvas hint, the camera inset of a selected camera, a picture whose
// background is see-through, the Rig mode strip,
// and a drag on the move gizmo's X arrow made with xdotool. Where things are is taken from the same
// layout built headless at the window's size.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <imgui.h>
#include <stb/stb_image.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "../../../player/tests/process.hpp"
#include "editor_window.hpp"
#include "terrain_project.hpp"
#include "zub/editor/rig_tools/rig_mode.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/viewport/viewport_panel.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;
using player::testing::Launch;
using player::testing::Outcome;

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The editor's layout at 1480 x 900 for the same start options, with the camera's
// framing move already finished.
class Layout {
 public:
  Layout(const fs::path& project, std::optional<std::string> select, bool canvas,
         std::optional<std::string> rig = std::nullopt) {
    ui::install_fonts(1.0f);
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
    ui::apply_theme(false);
    auto opened = state_.open_project(project);
    EXPECT_TRUE(opened) << opened.error().chain();
    if (select) {
      state_.selected = scene::find_entity_by_name(state_.world(), *select);
      state_.focus_selection();
      EditorCamera& c = state_.editor_camera;
      c.target = c.focus_target;
      c.distance = c.focus_distance;
      c.height_2d = c.focus_height_2d;
      c.focusing = false;
    }
    state_.canvas_mode = canvas;
    if (rig) {
      rig_tools::enter_rig_mode(state_);
      rig_tools::set_rig_view(state_.rig_editor, *rig);
    }
    for (int i = 0; i < 4; ++i) {
      log_.clear();
      h_.frame([&] {
        FrameLayout layout;
        build_editor_ui(state_, ui_, layout);
      });
    }
  }
  std::optional<ui::UiRect> mark(std::string_view name) const { return ui::ui_mark(h_.ui, name); }
  const ui::DrawnText* text(std::string_view t) const { return log_.find(t); }
  const EditorUi& editor_ui() const { return ui_; }

 private:
  ui::testing::UiHarness h_{{1480, 900}};
  EditorState& state_ = *h_.state;
  EditorUi ui_ = new_editor_ui({}, {});
  ui::DrawnTextLog log_;
};

struct Picture {
  int w = 0, h = 0;
  unsigned char* px = nullptr;
  explicit Picture(const fs::path& p) {
    int n = 0;
    px = stbi_load(p.c_str(), &w, &h, &n, 4);
  }
  ~Picture() { stbi_image_free(px); }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  // Pixels of the rectangle within `reach` of the colour in each channel.
  int count_near(const ui::UiRect& r, int red, int green, int blue, int reach) const {
    int n = 0;
    for (int y = std::max(0, int(r.min.y)); y < std::min(h, int(r.max.y)); ++y)
      for (int x = std::max(0, int(r.min.x)); x < std::min(w, int(r.max.x)); ++x) {
        const unsigned char* p = px + (std::size_t(y) * w + x) * 4;
        if (std::abs(p[0] - red) <= reach && std::abs(p[1] - green) <= reach && std::abs(p[2] - blue) <= reach) ++n;
      }
    return n;
  }
};

class ViewportWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::have_window_tools()) GTEST_SKIP() << "Xvfb, xdotool, xprop or xwininfo is not installed";
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("zub_editor_viewport_" + std::to_string(rd()));
    project_ = folder_ / "cube";
    fs::create_directories(folder_);
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/shell/tests/projects/cube", project_, fs::copy_options::recursive);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  Outcome screenshot(std::vector<std::string> args, const fs::path& out) {
    std::vector<std::string> all{project_.string(), "--screenshot", out.string(), "--frames", "3"};
    all.insert(all.end(), args.begin(), args.end());
    return testing::run_on_own_display(
        Launch{ZUB_EDITOR, all, folder_, {{"SDL_VIDEODRIVER", "x11"}, {"HOME", folder_.string()}}});
  }

  // Starts the editor, waits for its window and for the camera to settle, runs the
  // xdotool `actions` ($wid is the window), then ends it as closing the window would.
  Outcome run_with(const std::vector<std::string>& args, const std::string& actions) {
    std::string command = std::string("\"") + ZUB_EDITOR + "\" \"" + project_.string() + "\"";
    for (const std::string& a : args) command += " \"" + a + "\"";
    const std::string script = testing::editor_window_script(command, "sleep 4; " + actions + " sleep 1;");
    return testing::run_on_own_display(
        Launch{"/bin/sh", {"-c", script}, folder_, {{"SDL_VIDEODRIVER", "x11"}, {"HOME", folder_.string()}}});
  }

  // Pixels within 40 of the colour inside `rect`, in a screenshot taken with each
  // argument list in turn.
  std::vector<int> colour_counts(const std::vector<std::vector<std::string>>& runs, const ui::UiRect& rect, int red,
                                 int green, int blue) {
    std::vector<int> counts;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const fs::path file = folder_ / ("shot_" + std::to_string(i) + ".png");
      Outcome o = screenshot(runs[i], file);
      EXPECT_EQ(o.exit_code, 0) << o.err;
      Picture pic(file);
      EXPECT_NE(pic.px, nullptr);
      EXPECT_EQ(pic.w, 1480);
      counts.push_back(pic.px ? pic.count_near(rect, red, green, blue, 40) : 0);
    }
    return counts;
  }

  // Opens the project headless, changes the named entity and saves the scene.
  void edit_and_save(const char* name, const std::function<void(World&, Entity)>& edit) {
    ui::testing::UiHarness h;
    EditorState& s = *h.state;
    ASSERT_TRUE(s.open_project(project_));
    auto entity = scene::find_entity_by_name(s.world(), name);
    ASSERT_TRUE(entity) << name;
    edit(s.world(), *entity);
    ASSERT_TRUE(s.save_scene());
  }

  fs::path folder_, project_;
};


TEST_F(ViewportWindow, CanvasModeShowsTheHint) {
  Layout layout(project_, std::nullopt, true);
  const ui::DrawnText* hint = layout.text("Select an object, then drag to draw its path");
  ASSERT_NE(hint, nullptr);
  // The hint's letters in the "on" chip text colour of the dark theme; without
  // canvas mode the same place shows none of that colour.
  const std::vector<int> counts = colour_counts({{"--canvas"}, {}}, hint->rect, 217, 204, 255);
  EXPECT_GT(counts[0], 20);
  EXPECT_LT(counts[1], 5);
}

TEST_F(ViewportWindow, ASelectedCameraShowsItsInset) {
  Layout layout(project_, std::string("Camera"), false);
  auto picture = layout.mark("camera_preview");
  ASSERT_TRUE(picture);
  const Rect& view = layout.editor_ui().main_view_rect;
  Vec2 size = viewport::camera_inset_size(view.width);
  EXPECT_FLOAT_EQ(picture->max.x - picture->min.x, size.x);
  EXPECT_FLOAT_EQ(picture->max.y - picture->min.y, size.y);
  fs::path out = folder_ / "inset.png";
  Outcome o = screenshot({"--select", "Camera"}, out);
  ASSERT_EQ(o.exit_code, 0) << o.err;
  Picture pic(out);
  ASSERT_NE(pic.px, nullptr);
  // The inset's frame fill in the 22-point title bar above the picture, right of the title.
  ui::UiRect bar{{picture->max.x - 120, picture->min.y - 20}, {picture->max.x - 80, picture->min.y - 2}};
  EXPECT_GT(pic.count_near(bar, 39, 37, 45, 6), 200);
}

// A camera whose clear colour is see-through (alpha 0): the light theme's Scene View
// takes that colour for its background, and the window shows it as the player's
// window does, not the panel behind the view.
TEST_F(ViewportWindow, ASeeThroughBackgroundShowsItsColour) {
  edit_and_save("Camera", [](World& w, Entity camera) {
    w.get_mut<gamesys::Camera>(camera)->clear_color = {0.9f, 0.1f, 0.1f, 0.0f};
  });
  Layout layout(project_, std::nullopt, false);
  const Rect& view = layout.editor_ui().main_view_rect;
  ASSERT_GT(view.width * view.height, 10000);
  const ui::UiRect rect{{view.x, view.y}, {view.x + view.width, view.y + view.height}};
  const std::vector<int> counts = colour_counts({{"--light"}}, rect, 230, 26, 26);
  // The cube and the grid take the rest.
  EXPECT_GT(counts[0], int(view.width * view.height / 2));
}

TEST_F(ViewportWindow, RigModeShowsTheRiggStrip) {
  project_ = folder_ / "robot";
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/shell/tests/projects/robot", project_, fs::copy_options::recursive);
  Layout layout(project_, std::string("Robot"), false, std::string("fit"));
  const ui::DrawnText* heading = layout.text("RIGG");
  ASSERT_NE(heading, nullptr);
  EXPECT_NE(layout.text("Fit"), nullptr);
  EXPECT_NE(layout.text("Done"), nullptr);
  // The heading's letters in its own colour; without Rig mode that place has none of it.
  const std::vector<int> counts =
      colour_counts({{"--select", "Robot", "--rig", "fit"}, {"--select", "Robot"}}, heading->rect, 64, 235, 204);
  EXPECT_GT(counts[0], 8);
  EXPECT_LT(counts[1], 3);
}

TEST_F(ViewportWindow, DraggingTheXArrowMovesTheCube) {
  Layout layout(project_, std::string("Cube"), false);
  auto base = layout.mark("gizmo_x_base");
  auto tip = layout.mark("gizmo_x_tip");
  ASSERT_TRUE(base && tip);
  const Vec2 from = tip->center();
  std::string actions = fmt::format("xdotool mousemove --window $wid --sync {} {}; sleep 0.5; xdotool mousedown 1; sleep 0.3; ",
                                    int(from.x), int(from.y));
  for (int dx : {10, 30, 60, 90, 120})
    actions += fmt::format("xdotool mousemove --window $wid --sync {} {}; sleep 0.3; ", int(from.x) + dx, int(from.y));
  actions += "xdotool mouseup 1; sleep 1; xdotool key --window $wid ctrl+s; sleep 1; ";
  Outcome o = run_with({"--select", "Cube"}, actions);
  EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << o.out << o.err;
  auto scene = gamesys::read_scene_file(read_bytes(project_ / "main.zscene"));
  ASSERT_TRUE(scene) << scene.error().chain();
  const gamesys::EntityData* cube = nullptr;
  for (const auto& e : scene->entities)
    if (e.name == "Cube") cube = &e;
  ASSERT_NE(cube, nullptr);
  EXPECT_GT(cube->transform.translation.x, 0.2f) << o.err;
  EXPECT_FLOAT_EQ(cube->transform.translation.y, 0.5f);
  EXPECT_FLOAT_EQ(cube->transform.translation.z, 0.0f);
}


// Heights of the scene's terrain as saved in `file`.
std::vector<float> saved_heights(const fs::path& file) {
  auto scene = gamesys::read_scene_file(read_bytes(file));
  EXPECT_TRUE(scene) << file << ": " << (scene ? "" : scene.error().chain());
  if (!scene) return {};
  for (const auto& e : scene->entities)
    if (e.terrain) return e.terrain->heights;
  ADD_FAILURE() << "no terrain in " << file;
  return {};
}

// Raise presses of two seconds on a 1025 x 1025 terrain, where every frame is slow on
// lavapipe: each stroke ends with its release, the heights stay put after it, and the
// window keeps taking keys (two saves) and closes when asked.
TEST_F(ViewportWindow, RaisePressesOnALargeTerrainEndAtTheRelease) {
  project_ = folder_ / "large";
  testing::write_flat_terrain_project(project_, 64, 1025);
  Layout layout(project_, std::string("Terrain"), false);
  auto raise = layout.mark("sculpt_raise");
  ASSERT_TRUE(raise);
  const Rect& view = layout.editor_ui().main_view_rect;
  const int x = int(view.x + view.width / 2), y = int(view.y + view.height / 2);
#if defined(__SANITIZE_ADDRESS__)
  constexpr int slow = 4;  // a frame of this terrain takes seconds in the sanitizer build
#else
  constexpr int slow = 1;
#endif
  // The button is held across frames: a press and release seen in one frame is no click.
  std::string actions = fmt::format(
      "xdotool mousemove --window $wid --sync {} {}; sleep {}; xdotool mousedown 1; sleep {}; xdotool mouseup 1; "
      "sleep {}; ",
      int(raise->center().x), int(raise->center().y), slow, 0.3 * slow, 3 * slow);
  // Two strokes: the second one in a scene the first has left unsaved.
  for (int stroke = 0; stroke < 2; ++stroke) {
    const int sx = x + 60 * stroke, sy = y + 30 * stroke;
    actions += fmt::format("xdotool mousemove --window $wid --sync {} {}; sleep {}; xdotool mousedown 1; ", sx, sy,
                           2 * slow);
    for (int i = 1; i <= 10; ++i)
      actions += fmt::format("xdotool mousemove --window $wid {} {}; sleep {}; ", sx + 2 * i, sy, 0.2 * slow);
    actions += fmt::format("xdotool mouseup 1; sleep {}; ", 4 * slow);
  }
  // A save of this scene can take many seconds on a loaded machine: copy the file once
  // the save has replaced it, not after a fixed wait.
  auto save_to = [](std::string_view copy) {
    return fmt::format("was=$(stat -c '%i %y' main.zscene); xdotool key --window $wid ctrl+s; "
                       "for i in $(seq 1 240); do [ \"$(stat -c '%i %y' main.zscene)\" != \"$was\" ] && break; "
                       "sleep 0.5; done; sleep 1; cp main.zscene {}; ",
                       copy);
  };
  actions += save_to("../first.zscene") + "sleep 2; " + save_to("../second.zscene") +
             // A window that takes no events never ends on its own.
             "kill $editor; for i in $(seq 1 60); do kill -0 $editor 2>/dev/null || break; sleep 0.5; done; "
             "kill -0 $editor 2>/dev/null && { echo 'still running'; kill -9 $editor; }; ";
  std::string command = std::string("\"") + ZUB_EDITOR + "\" \"" + project_.string() + "\" --select Terrain";
  const std::string script =
      "cd \"" + project_.string() + "\"; " +
      testing::editor_window_script(command, fmt::format("sleep {}; ", 8 * slow) + actions);
  Outcome o = testing::run_on_own_display(
      Launch{"/bin/sh", {"-c", script}, folder_, {{"SDL_VIDEODRIVER", "x11"}, {"HOME", folder_.string()}}});
  EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << o.out << o.err;
  const std::vector<float> first = saved_heights(folder_ / "first.zscene");
  const std::vector<float> second = saved_heights(folder_ / "second.zscene");
  ASSERT_EQ(first.size(), std::size_t{1025} * 1025);
  EXPECT_GT(*std::max_element(first.begin(), first.end()), 0.01f) << "the stroke raised nothing";
  EXPECT_TRUE(first == second) << "the heights kept moving after the release";
}


// The count the editor logs at exit before `what`, or -1.
int logged_count(const std::string& err, std::string_view what) {
  auto at = err.rfind(what);
  if (at == std::string::npos) return -1;
  auto start = err.rfind(' ', at - 1);
  return std::stoi(err.substr(start + 1, at - start - 1));
}

// Auto-rotate turns the 3-D camera only: switched on in the 2-D view (T, then R, typed as keys) with
// nothing else moving, the window sleeps between frames as an idle one does, where the
// 3-D view draws frame after frame.
TEST_F(ViewportWindow, AutoRotateInTheTwoDimensionalViewLetsTheWindowSleep) {
  struct Case {
    std::vector<const char*> keys;
  } cases[] = {{{"t", "r"}}, {{"r"}}};
  std::vector<int> frames;
  for (const Case& c : cases) {
    std::string actions;
    for (const char* key : c.keys) actions += fmt::format("xdotool key --window $wid {}; sleep 1; ", key);
    // The pointer leaves the window, so no hover asks for frames.
    actions += "xdotool mousemove 1910 1070; sleep 8; ";
    Outcome o = run_with({}, actions);
    EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << o.out << o.err;
    const int presented = logged_count(o.err, " frames presented"), kept = logged_count(o.err, " frames left as shown");
    ASSERT_GE(presented, 0) << o.err;
    ASSERT_GE(kept, 0) << o.err;
    frames.push_back(presented + kept);
  }
  // About 15 s at two frames a second, and the frames of start, keys and close.
  EXPECT_LE(frames[0], 60) << "2-D with auto-rotate";
  EXPECT_GT(frames[1], frames[0] + 15) << "3-D with auto-rotate";
}


// WCAG contrast of two sRGB colours.
double contrast(const unsigned char* a, const unsigned char* b) {
  auto luminance = [](const unsigned char* p) {
    auto channel = [](unsigned char c) {
      const double v = c / 255.0;
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(p[0]) + 0.7152 * channel(p[1]) + 0.0722 * channel(p[2]);
  };
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The Collider section's outline icon as the window shows it in each theme: its
// darkest (light theme) or brightest (dark theme) pixel stands out from the panel
// behind it as a control's outline must (3 : 1).
TEST_F(ViewportWindow, TheColliderIconStandsOutInBothThemes) {
  edit_and_save("Cube", [](World& w, Entity cube) { w.insert(cube, gamesys::physics::Collider{}); });
  Layout layout(project_, std::string("Cube"), false);
  const ui::DrawnText* icon = layout.text("⬚");
  ASSERT_NE(icon, nullptr);
  for (bool light : {true, false}) {
    const fs::path out = folder_ / (light ? "light.png" : "dark.png");
    std::vector<std::string> args{"--select", "Cube"};
    if (light) args.push_back("--light");
    Outcome o = screenshot(args, out);
    ASSERT_EQ(o.exit_code, 0) << o.err;
    Picture pic(out);
    ASSERT_NE(pic.px, nullptr);
    // The panel's own colour: the pixel just left of the icon's cell.
    const int y = int(icon->rect.center().y), x0 = int(icon->rect.min.x) - 2;
    const unsigned char* panel = pic.px + (std::size_t(y) * pic.w + x0) * 4;
    double best = 1;
    for (int py = int(icon->rect.min.y); py < int(icon->rect.max.y); ++py)
      for (int px = int(icon->rect.min.x); px < int(icon->rect.max.x); ++px)
        best = std::max(best, contrast(pic.px + (std::size_t(py) * pic.w + px) * 4, panel));
    EXPECT_GE(best, 3.0) << (light ? "light" : "dark") << " theme";
  }
}

}  // namespace
}  // namespace zub::editor
