// The real editor window under a virtual X server, driven with xdotool as a user
// would: the window's title property, renaming an object in place, a new scene named
// like the main scene, and opening a scene that cannot be spawned. Where to click
// is taken from the same layout built headless at the window's size.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "../../../player/tests/process.hpp"
#include "editor_window.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/shell/requests.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/gamesys/scene_file.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;
using player::testing::Launch;
using player::testing::Outcome;

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Where the editor draws things at 1480 x 900, from the same layout run headless.
class Layout {
 public:
  explicit Layout(const fs::path& project) {
    ui::install_fonts(1.0f);
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
    auto opened = state_.open_project(project);
    EXPECT_TRUE(opened) << opened.error().chain();
  }
  void frames(int n = 3) {
    for (int i = 0; i < n; ++i) {
      log_.clear();
      h_.frame([&] {
        FrameLayout layout;
        build_editor_ui(state_, ui_, layout);
      });
    }
  }
  Vec2 mark(std::string_view name) {
    frames();
    auto r = ui::ui_mark(h_.ui, name);
    EXPECT_TRUE(r) << name;
    return r ? r->center() : Vec2{};
  }
  // The centre of a text drawn after clicking at `at` (for example a menu entry).
  Vec2 text_after_click(Vec2 at, std::string_view text) {
    h_.click(at);
    frames();
    const ui::DrawnText* t = log_.find(text);
    EXPECT_TRUE(t) << text;
    return t ? t->rect.center() : Vec2{};
  }
  // Where a mark of the card that a refused close shows lands, for the work that
  // closing this state would find it cannot save.
  Vec2 close_card_mark(std::string_view name) {
    state_.sync_history(true);  // the frame's history step: the change counts from here
    ui_.close_refused = save_open_work(state_, ui_);
    EXPECT_FALSE(ui_.close_refused->empty());
    return mark(name);
  }
  EditorState& state() { return state_; }
  // The centre of a text drawn once the search field holds `query`.
  Vec2 search_result(std::string_view query, std::string_view text) {
    ui_.search_query = std::string(query);
    frames();
    const ui::DrawnText* t = log_.find(text);
    EXPECT_TRUE(t) << text;
    ui_.search_query.clear();
    return t ? t->rect.center() : Vec2{};
  }

 private:
  ui::testing::UiHarness h_{{1480, 900}};
  EditorState& state_ = *h_.state;
  EditorUi ui_ = new_editor_ui({}, {});
  ui::DrawnTextLog log_;
};

class WindowActions : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::have_window_tools()) GTEST_SKIP() << "Xvfb, xdotool, xprop or xwininfo is not installed";
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("zub_editor_window_" + std::to_string(rd()));
    project_ = folder_ / "shed";
    fs::create_directories(project_ / "scenes");
    std::ofstream(project_ / "zub.project") << "[project]\ntitle = \"Shed\"\nmain_scene = \"scenes/main.zscene\"\n";
    gamesys::SceneFile scene;
    scene.version = 1;
    for (const char* name : {"Crate", "Lamp"}) {
      gamesys::EntityData& e = scene.entities.emplace_back();
      e.id = static_cast<std::uint32_t>(scene.entities.size() - 1);
      e.name = name;
    }
    auto text = gamesys::write_scene_file(scene);
    ASSERT_TRUE(text);
    std::ofstream(project_ / "scenes/main.zscene", std::ios::binary) << *text;
    main_before_ = *text;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  // Starts the editor on the project, waits for its main window and its first frames,
  // runs the xdotool `actions` (a shell fragment; $wid is the window), prints the
  // window's title properties, then ends the editor as closing the window would.
  Outcome run_with(const std::vector<std::string>& args, const std::string& actions) {
    std::string command = std::string("\"") + ZUB_EDITOR + "\"";
    for (const std::string& a : args) command += " \"" + a + "\"";
    command += " \"" + project_.string() + "\"";
    const std::string script = testing::editor_window_script(
        command,
        "for i in $(seq 1 80); do case \"$(LC_ALL=C.UTF-8 xprop -id $wid _NET_WM_NAME)\" in *Shed*) break;; esac; "
        "  sleep 0.25; done; sleep 2; "
        "xdotool mousemove --window $wid --sync 740 450; sleep 0.5; " +
            actions + " sleep 2; LC_ALL=C.UTF-8 xprop -id $wid _NET_WM_NAME WM_NAME;");
    return testing::run_on_own_display(
        Launch{"/bin/sh", {"-c", script}, folder_, {{"SDL_VIDEODRIVER", "x11"}, {"HOME", folder_.string()}}});
  }
  static std::string click(Vec2 at, std::string_view window = "$wid") {
    return fmt::format("xdotool mousemove --window {} --sync {} {} click 1; sleep 0.7; ", window, int(at.x), int(at.y));
  }

  // The main scene as written with the Crate renamed.
  std::string main_with_crate_named(std::string_view name) const {
    std::string expected = main_before_;
    const std::string from = "\"name\": \"Crate\"", to = fmt::format("\"name\": \"{}\"", name);
    EXPECT_NE(expected.find(from), std::string::npos) << expected;
    if (auto at = expected.find(from); at != std::string::npos) expected.replace(at, from.size(), to);
    return expected;
  }

  fs::path folder_, project_;
  std::string main_before_;
};

TEST_F(WindowActions, TitlePropertyNamesProjectAndScene) {
  Outcome o = run_with({}, "");
  EXPECT_NE(o.out.find("_NET_WM_NAME(UTF8_STRING) = \"Zub \xE2\x80\x94 Shed \xE2\x80\x94 scenes/main.zscene\""),
            std::string::npos)
      << o.out << o.err;
  EXPECT_NE(o.out.find("WM_NAME("), std::string::npos) << o.out;
  EXPECT_EQ(read_bytes(project_ / "scenes/main.zscene"), main_before_);
}

TEST_F(WindowActions, RenameTypedInTheHierarchyIsSaved) {
  Outcome o = run_with({"--select", "Crate"},
                       "xdotool key F2; sleep 0.7; xdotool type --delay 80 Box; sleep 0.5; xdotool key Return; ");
  EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << o.out << o.err;
  EXPECT_EQ(read_bytes(project_ / "scenes/main.zscene"), main_with_crate_named("Box")) << o.err;
}

TEST_F(WindowActions, NewSceneNamedLikeTheMainSceneLeavesItsFile) {
  Layout layout(project_);
  const Vec2 menu = layout.mark("header_new");
  const Vec2 entry = layout.text_after_click(menu, "Scene\xE2\x80\xA6");
  // The name is asked in a window of its own, which takes the keyboard focus and a
  // click into its field. A busy machine may miss clicks or open the menu late: each
  // try closes what is open, opens the menu and waits for it before the entry. The
  // dialog is told by its size: the editor may have other windows of its class.
  const std::string open_dialog =
      "dlg=; for try in 1 2 3 4 5 6; do xdotool key --window $wid Escape; sleep 0.5; " + click(menu) +
      "  sleep 1; " + click(entry) +
      "  for i in $(seq 1 40); do for w in $(xdotool search --class zub-editor 2>/dev/null); do "
      "    case \"$(xwininfo -id $w 2>/dev/null)\" in *'Width: 404'*) dlg=$w;; esac; done; "
      "    [ -n \"$dlg\" ] && break; sleep 0.25; done; "
      "  [ -n \"$dlg\" ] && break; done; "
      "xdotool windowfocus --sync $dlg; sleep 0.5; " +
      // The name field, across the middle of the 404 x 220 window.
      click({202, 118}, "$dlg");
  Outcome o = run_with({}, open_dialog + "xdotool type --delay 80 main; sleep 0.5; xdotool key Return; ");
  EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << o.out << o.err;
  EXPECT_NE(o.err.find("scenes/main.zscene already exists"), std::string::npos) << o.err;
  EXPECT_EQ(read_bytes(project_ / "scenes/main.zscene"), main_before_);
}

// The window's close with a scene that cannot be written keeps the window; closing
// without saving then ends the run with a failure, so a script sees the work was lost.
TEST_F(WindowActions, CloseAfterAFailedSaveKeepsTheWindowThenExitsWithAFailure) {
  fs::permissions(project_ / "scenes/main.zscene", fs::perms::owner_write | fs::perms::group_write |
                                                       fs::perms::others_write, fs::perm_options::remove);
  Layout layout(project_);
  layout.state().add_object(13, std::nullopt);  // what --terrain adds
  const Vec2 discard = layout.close_card_mark("close_without_saving");
  // The close a window manager sends, as SIGTERM reaches SDL.
  Outcome o = run_with({"--terrain"}, "kill -TERM $editor; sleep 3; kill -0 $editor && echo 'still open'; " +
                                          click(discard) + " sleep 2; ");
  EXPECT_NE(o.out.find("still open"), std::string::npos) << o.out << o.err;
  EXPECT_NE(o.out.find("editor ended 1"), std::string::npos) << o.out << o.err;
  EXPECT_NE(o.err.find("closed without saving: Couldn't save scenes/main.zscene: "), std::string::npos) << o.err;
  EXPECT_EQ(read_bytes(project_ / "scenes/main.zscene"), main_before_);
}

// Keys typed faster than the window draws its frames each reach the field: here a
// name's characters deleted one BackSpace each, a millisecond apart.
TEST_F(WindowActions, QuickBackSpacesEachDeleteOneCharacter) {
  Outcome o = run_with({"--select", "Crate"},
                       "xdotool key F2; sleep 0.7; xdotool key End; sleep 0.3; xdotool type --delay 80 abcdefghij; "
                       "sleep 0.5; xdotool key --delay 1 " +
                           [] {
                             std::string keys;
                             for (int i = 0; i < 15; ++i) keys += "BackSpace ";
                             return keys;
                           }() +
                           "; sleep 1.5; xdotool type --delay 80 Box; sleep 0.5; xdotool key Return; ");
  EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << o.out << o.err;
  EXPECT_EQ(read_bytes(project_ / "scenes/main.zscene"), main_with_crate_named("Box")) << o.err;
}

TEST_F(WindowActions, SceneThatCannotBeSpawnedLeavesTheOpenOne) {
  std::ofstream(project_ / "scenes/broken.zscene")
      << R"({"version":1,"entities":[{"id":1,"name":"a"},{"id":1,"name":"b","parent":1}]})";
  Layout layout(project_);
  const Vec2 field = layout.mark("project_filter");
  const Vec2 result = layout.search_result("broken", "scenes/broken.zscene");
  // Open it, then make the open scene count as edited: a wiped world would be saved.
  Outcome o = run_with({}, click(field) + "xdotool type --delay 80 broken; sleep 1; " + click(result));
  EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << o.out << o.err;
  EXPECT_NE(o.err.find("duplicate entity id 1 in scene"), std::string::npos) << o.err;
  EXPECT_EQ(read_bytes(project_ / "scenes/main.zscene"), main_before_);
  EXPECT_NE(o.out.find("scenes/main.zscene\""), std::string::npos) << o.out;  // the title still names it, clean
}

}  // namespace
}  // namespace zub::editor
