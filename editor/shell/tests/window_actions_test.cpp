// The real editor window under a virtual X server, driven with xdotool as a user
// would: the window's title property, renaming an object in place, new scenes named
// in the modal at once, the rename and delete modals over the main window, a scene
// that cannot be spawned, and capturing a key combination in Project Settings. Where
// to click is taken from the same layout built headless at the window's size.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "../../../player/tests/process.hpp"
#include "editor_window.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/shell/requests.hpp"
#include "zub/editor/shell/tool_windows.hpp"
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
  // Clicks (and right-clicks with button 1) as the user does, then the frames after.
  void click(Vec2 at, int button = 0) {
    h_.click(at, button);
    frames();
  }
  // The centre of a text the last frames drew; the one furthest left when several did.
  Vec2 text(std::string_view t) {
    const ui::DrawnText* best = nullptr;
    for (const ui::DrawnText& e : log_.entries)
      if (e.text == t && (!best || e.rect.min.x < best->rect.min.x)) best = &e;
    EXPECT_TRUE(best) << t;
    return best ? best->rect.center() : Vec2{};
  }
  // The centre of a mark the last frames drew.
  Vec2 mark_now(std::string_view name) {
    auto r = ui::ui_mark(h_.ui, name);
    EXPECT_TRUE(r) << name;
    return r ? r->center() : Vec2{};
  }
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
 public:
  static std::string click(Vec2 at, std::string_view window = "$wid", int button = 1) {
    return fmt::format("xdotool mousemove --window {} --sync {} {} click {}; sleep 0.7; ", window, int(at.x),
                       int(at.y), button);
  }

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
    return testing::run_on_own_display(Launch{"/bin/sh",
                                              {"-c", script},
                                              folder_,
                                              {{"SDL_VIDEODRIVER", "x11"},
                                               {"HOME", folder_.string()},
                                               {"XDG_CONFIG_HOME", (folder_ / "config").string()}},
                                              {}});
  }
  // Prints how many windows of the editor other than the main one are `width` wide.
  static std::string dialogs_of_width(int width) {
    return "n=0; " + testing::for_each_window_of_width(width, "n=$((n+1))") +
           fmt::format("echo \"dialog windows {}: $n\"; ", width);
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

// Opens the header's New menu and its "Scene…" entry; a busy machine may miss a click
// or open the menu late, so each try closes what is open first and checks for the menu.
std::string open_new_scene_modal(Layout& layout) {
  const Vec2 menu = layout.mark("header_new");
  const Vec2 entry = layout.text_after_click(menu, "Scene\xE2\x80\xA6");
  return "xdotool key --window $wid Escape; sleep 0.5; " + WindowActions::click(menu) + "sleep 1; " +
         WindowActions::click(entry) + "sleep 0.3; ";
}

TEST_F(WindowActions, NewSceneNamedLikeTheMainSceneLeavesItsFile) {
  Layout layout(project_);
  // The name field has the keys as soon as the modal shows: nothing is clicked first.
  Outcome o = run_with({}, open_new_scene_modal(layout) + "xdotool type --delay 80 main; sleep 0.5; xdotool key Return; ");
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
  // The close a window manager sends (WM_DELETE_WINDOW): somebody is there to answer.
  Outcome o = run_with({"--terrain"}, "\"" ZUB_WM_CLOSE "\" $wid; sleep 3; kill -0 $editor && echo 'still open'; " +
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

// Typed straight after the menu entry, the name lands in the modal's field, in the
// main window: no window of its own appears, and none has to be clicked into.
TEST_F(WindowActions, ANewSceneNameTypedAtOnceIsTaken) {
  Layout layout(project_);
  Outcome o = run_with({}, open_new_scene_modal(layout) + dialogs_of_width(404) +
                               "xdotool type --delay 60 level2; sleep 0.3; xdotool key Return; sleep 1.5; ");
  EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << o.out << o.err;
  EXPECT_NE(o.out.find("dialog windows 404: 0"), std::string::npos) << o.out;
  EXPECT_TRUE(fs::exists(project_ / "scenes/level2.zscene")) << o.err;
  EXPECT_NE(o.out.find("scenes/level2.zscene\""), std::string::npos) << o.out;  // the title names it
}

// Delete… opens a modal over the main window: a click on a scene behind it only
// cancels it (the open scene stays), and its Delete button deletes the file.
TEST_F(WindowActions, TheDeleteModalKeepsTheMainWindowBehindItStill) {
  fs::create_directories(project_ / "scripts");
  std::ofstream(project_ / "scripts/hello.x") << "print(\"hi\")\n";
  std::ofstream(project_ / "scenes/other.zscene") << R"({"version":1,"entities":[]})";
  Layout layout(project_);
  layout.frames();
  const Vec2 assets = layout.text("Assets");
  layout.click(assets);
  const Vec2 hello = layout.text("hello.x"), other = layout.text("other.zscene");
  layout.click(hello, 1);
  const Vec2 entry = layout.text("Delete\xE2\x80\xA6");
  layout.click(entry);
  const Vec2 confirm = layout.mark_now("delete_asset_ok");
  // Slow enough for a loaded machine to open the menu and the modal before the next click.
  const std::string ask = click(hello, "$wid", 3) + "sleep 1.5; " + click(entry) + "sleep 2; ";
  Outcome o = run_with({}, click(assets) + ask + dialogs_of_width(464) + click(other) + "sleep 1.5; " +
                               "[ -f \"" + (project_ / "scripts/hello.x").string() + "\" ] && echo 'still there'; " +
                               ask + click(confirm) + "sleep 1; ");
  EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << o.out << o.err;
  EXPECT_NE(o.out.find("dialog windows 464: 0"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("still there"), std::string::npos) << o.out << o.err;
  EXPECT_NE(o.out.find("scenes/main.zscene\""), std::string::npos) << o.out;  // the click behind switched nothing
  EXPECT_EQ(o.out.find("other.zscene\""), std::string::npos) << o.out;
  EXPECT_FALSE(fs::exists(project_ / "scripts/hello.x")) << o.err;
}

// F2 over a tile opens the rename modal with the name selected in its focused field:
// typing at once replaces it.
TEST_F(WindowActions, TheRenameModalTakesTheTypedNameAtOnce) {
  fs::create_directories(project_ / "scripts");
  std::ofstream(project_ / "scripts/hello.x") << "print(\"hi\")\n";
  Layout layout(project_);
  layout.frames();
  const Vec2 assets = layout.text("Assets");
  layout.click(assets);
  const Vec2 hello = layout.text("hello.x");
  Outcome o = run_with({}, click(assets) + fmt::format("xdotool mousemove --window $wid --sync {} {}; sleep 0.5; ",
                                                       int(hello.x), int(hello.y)) +
                               "xdotool key F2; sleep 0.3; " + dialogs_of_width(484) +
                               "xdotool type --delay 60 greet; sleep 0.3; xdotool key Return; sleep 1.5; ");
  EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << o.out << o.err;
  EXPECT_NE(o.out.find("dialog windows 484: 0"), std::string::npos) << o.out;
  EXPECT_TRUE(fs::exists(project_ / "scripts/greet.x")) << o.err;
  EXPECT_FALSE(fs::exists(project_ / "scripts/hello.x"));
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

// Where the Project Settings window draws things in its own 440-point window, from
// the same interface built headless at that size.
class SettingsLayout {
 public:
  explicit SettingsLayout(const fs::path& project) {
    ui::install_fonts(1.0f);
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
    EXPECT_TRUE(state_.open_project(project));
    ui_.project_settings_open = true;
  }
  ~SettingsLayout() { close_tool_window(ui_, ToolWindowKind::ProjectSettings); }
  void frames(int n = 3) {
    for (int i = 0; i < n; ++i) {
      log_.clear();
      h_.frame([&] { dialog_window_ui(state_, ui_, ToolWindowKind::ProjectSettings); });
    }
  }
  Vec2 text(std::string_view t) {
    frames();
    const ui::DrawnText* d = log_.find(t);
    EXPECT_TRUE(d) << t;
    return d ? d->rect.center() : Vec2{};
  }
  Vec2 click_text(std::string_view t) {
    const Vec2 at = text(t);
    h_.click(at);
    frames();
    return at;
  }
  Vec2 mark(std::string_view name) {
    frames();
    auto r = ui::ui_mark(h_.ui, name);
    EXPECT_TRUE(r) << name;
    return r ? r->center() : Vec2{};
  }
  // The title bar's close button: the toolkit puts it at the bar's right end, one
  // frame padding in, as large as the font and the padding around it.
  Vec2 close_button() const {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float size = ImGui::GetFontSize();
    const float width = static_cast<float>(tool_window_info(ToolWindowKind::ProjectSettings).width);
    return {width - 2 * style.FramePadding.x - size + size / 2 + style.FramePadding.x,
            size / 2 + style.FramePadding.y};
  }

 private:
  ui::testing::UiHarness h_{{440, 720}};
  EditorState& state_ = *h_.state;
  EditorUi ui_ = new_editor_ui({}, {});
  ui::DrawnTextLog log_;
};

// Sets $dlg to the Project Settings window (440 wide) and prints its title.
const std::string find_settings_window =
    "dlg=; for i in $(seq 1 80); do " + testing::for_each_window_of_width(440, "dlg=$w") +
    "[ -n \"$dlg\" ] && break; sleep 0.25; done; sleep 1; "
    "echo \"settings $(LC_ALL=C.UTF-8 xprop -id $dlg _NET_WM_NAME)\"; ";

// Ctrl and then K, as a hand presses them (xdotool sends the Ctrl press first): the
// capture waits for the K and stores Ctrl+K, which Save writes to controls.toml.
TEST_F(WindowActions, AKeyCombinationIsCapturedWithItsModifier) {
  SettingsLayout layout(project_);
  const Vec2 tab = layout.click_text("Editor Controls");
  const Vec2 cell = layout.mark("binding_play_primary");
  const Vec2 save = layout.text("Save");
  auto in_dialog = [](Vec2 at) {
    return fmt::format("xdotool mousemove --window $dlg --sync {} {} click 1; sleep 0.8; ", int(at.x), int(at.y));
  };
  Outcome o = run_with({"--settings"}, find_settings_window + in_dialog(tab) + in_dialog(cell) +
                                           "xdotool windowfocus --sync $dlg; sleep 0.3; xdotool key ctrl+k; sleep 1; " +
                                           in_dialog(save) + "sleep 1; ");
  EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << o.out << o.err;
  EXPECT_NE(o.out.find("settings _NET_WM_NAME(UTF8_STRING) = \"Project Settings\""), std::string::npos) << o.out;
  const std::string controls = read_bytes(folder_ / "config/Zub/controls.toml");
  EXPECT_NE(controls.find("[bindings.play.primary]\nkey = \"K\"\nshift = false\nalt = false\ncommand = true\n"),
            std::string::npos)
      << controls << o.err;
  EXPECT_EQ(controls.find("Control"), std::string::npos) << controls;
}

// The title bar's close button closes Project Settings without writing anything.
TEST_F(WindowActions, ProjectSettingsClosesFromItsTitleBar) {
  SettingsLayout layout(project_);
  const Vec2 close = layout.close_button();
  const std::string before = read_bytes(project_ / "zub.project");
  Outcome o = run_with({"--settings"}, find_settings_window +
                                           fmt::format("xdotool mousemove --window $dlg --sync {} {} click 1; sleep 1.5; ",
                                                       int(close.x), int(close.y)) +
                                           "xwininfo -id $dlg >/dev/null 2>&1 || echo 'settings closed'; ");
  EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << o.out << o.err;
  EXPECT_NE(o.out.find("settings _NET_WM_NAME(UTF8_STRING) = \"Project Settings\""), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("settings closed"), std::string::npos) << o.out;
  EXPECT_EQ(read_bytes(project_ / "zub.project"), before);
  EXPECT_FALSE(fs::exists(folder_ / "config/Zub/controls.toml"));
}

}  // namespace
}  // namespace zub::editor
