// Every kind of open document the editor keeps (a row per kind of its own list) through
// the endings of the real process under a virtual X server with no window manager: the
// close signals, the X server lost and the window manager's close message. One editor
// carries an edit of every kind, made with the pointer and the keys as a user makes it,
// into each ending; every document also holds a character above U+FFFF (U+1D11E).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "../../../player/tests/process.hpp"
#include "editor_frames.hpp"
#include "editor_window.hpp"
#include "zub/editor/shell/recovery.hpp"
#include "zub/editor/shell/start_options.hpp"
#include "zub/editor/shell/tool_windows.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;
using player::testing::Launch;
using player::testing::Outcome;

constexpr std::string_view clef = "\xF0\x9D\x84\x9E";
constexpr std::string_view marker = "typed_marker";

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The garden sample, every document of it holding U+1D11E, Spinner with a diagram and
// a second script.
void make_project(const fs::path& project) {
  fs::create_directories(project.parent_path());
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", project, fs::copy_options::recursive);
  auto rewrite = [&](const char* file, std::string_view from, std::string_view to) {
    const std::string text = replaced(testing::file_text(project / file), from, to);
    std::ofstream(project / file, std::ios::binary | std::ios::trunc) << text;
  };
  rewrite("main.zscene", "\"name\": \"Spinner\",",
          "\"name\": \"Spinner\",\n      \"diagram\": {\"graph\": \"diagrams/spinner.zdiagram\"},");
  rewrite("main.zscene", "\"name\": \"Statue\"", fmt::format("\"name\": \"Statue {}\"", clef));
  rewrite("ui/hud.xui", "text=\"Garden\"", fmt::format("text=\"Garden {}\"", clef));
  rewrite("zub.project", "title = \"Garden\"", fmt::format("title = \"Garden {}\"", clef));
  std::ofstream(project / "scripts/notes.x", std::ios::binary) << "# notes " << clef << "\n";
  fs::create_directories(project / "diagrams");
  std::ofstream(project / "diagrams/spinner.zdiagram", std::ios::binary)
      << R"({"version": 1, "nodes": [{"id": 1, "kind": {"type": "OnStart"}, "pos": [0.0, 0.0], "inputs": {},)"
         R"( "target": "SelfObject"}], "links": [], "variables": [{"name": "note", "scope": "Object",)"
         R"( "default": {"Text": ")"
      << clef << R"("}}], "next_id": 1})" << "\n";
}

// Where the edits click: the 1480 x 900 main window and the Project Settings window, as
// the editor's own layout puts them when run headless on the same project with the same
// start, each after the clicks before it.
struct Places {
  Vec2 settings_title, script_line, scene_view, add_node, tags, assets, hud_file, source_tab, source_line;
};

// The start the real editor gets: every kind's arguments.
std::vector<std::string> start_arguments();

Places layout_places() {
  std::random_device rd;
  const fs::path folder = fs::temp_directory_path() / ("zub_real_places_" + std::to_string(rd()) + std::to_string(rd()));
  const fs::path project = folder / "garden";
  make_project(project);
  Places p;
  {
    testing::EditorFrames ed(folder / "settings");
    ed.open(project);
    ed.app().options = parse_command_line(start_arguments()).options;
    apply_start_options(ed.app());
    ed.ui().project_settings_open = false;  // a window of its own, moved off the main one
    ed.frame(2);
    testing::wait_for_preview(ed);
    ed.frame(2);
    auto mark = [&](std::string_view name) {
      auto r = ui::ui_mark(ed.h.ui, name);
      EXPECT_TRUE(r) << "no mark " << name;
      return r.value_or(ui::UiRect{});
    };
    // The one furthest left where several are drawn (the inspector's come last).
    auto text = [&](std::string_view t) {
      const ui::DrawnText* drawn = nullptr;
      for (const ui::DrawnText& e : ed.drawn)
        if (e.text == t && (!drawn || e.rect.min.x < drawn->rect.min.x)) drawn = &e;
      EXPECT_TRUE(drawn) << "no text " << t;
      return drawn ? drawn->rect.center() : Vec2{};
    };
    // On a field's first line; its End key then goes to that line's end.
    auto first_line = [](const ui::UiRect& r) { return Vec2{r.min.x + 85, r.min.y + 12}; };
    p.script_line = first_line(mark("script_editor"));
    p.scene_view = mark("scene_view").center();
    ed.click_at(p.scene_view);
    ed.frame(3);
    p.add_node = text("+ Node");
    p.tags = mark("inspector_tags").center();
    p.assets = text("Assets");
    ed.click_at(p.assets);
    ed.frame(3);
    p.hud_file = text("hud.xui");
    ed.click_at(p.hud_file);
    ed.frame(3);
    p.source_tab = text("Source");
    ed.click_at(p.source_tab);
    ed.frame(3);
    p.source_line = first_line(mark("interface_source"));
    // The Project Settings window at its own size, drawn as the editor draws its windows.
    const ToolWindowInfo& info = tool_window_info(ToolWindowKind::ProjectSettings);
    ui::testing::UiHarness dialog({static_cast<float>(info.width), static_cast<float>(info.height)});
    ui::set_up_editor_io(ImGui::GetIO());
    ui::apply_theme(true);
    ui::install_fonts(1.0f);
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
    ed.ui().project_settings_open = true;
    for (int i = 0; i < 3; ++i) dialog.frame([&] { dialog_window_ui(ed.s(), ed.ui(), ToolWindowKind::ProjectSettings); });
    auto title = ui::ui_mark(dialog.ui, "settings_title");
    EXPECT_TRUE(title) << "no mark settings_title";
    p.settings_title = title ? title->center() : Vec2{};
    ui::bind_ui_context(ed.h.ui);
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  return p;
}

const Places& places() {
  static const Places p = layout_places();
  return p;
}

std::string click(Vec2 at, std::string_view window = "$wid") {
  return fmt::format("xdotool mousemove --window {} --sync {} {} click 1; ", window, static_cast<int>(at.x),
                     static_cast<int>(at.y));
}

// One kind's edit in the real window: what the editor is started with to show the
// document, the keys and clicks that change it ($dlg the Project Settings window;
// $marker the text typed, $nodes the diagram nodes added), and what its file holds once
// the edit is saved ("{}" the marker).
struct RealEdit {
  std::vector<std::string> args;
  std::function<std::string(const Places&)> actions;
  std::string file;
  std::vector<std::string> saved_holds;
};

// In the order they are made: the Project Settings window first (moved off the main
// window's places), the script shown by the start, then the scene's view with Spinner's
// diagram and inspector, then the interface from its Assets tile.
const std::vector<std::pair<std::string_view, RealEdit>>& real_edits() {
  static const std::vector<std::pair<std::string_view, RealEdit>> edits = {
      {"project settings",
       {{"--settings"},
        [](const Places& p) {
          return "xdotool windowmove $dlg 1480 300; sleep 1; xdotool windowfocus --sync $dlg; " +
                 click(p.settings_title, "$dlg") +
                 "sleep 1; xdotool key --window $dlg End; sleep 0.3; "
                 "xdotool type --window $dlg --delay 60 \" $marker\"; sleep 1; ";
        },
        "zub.project",
        {fmt::format("title = \"Garden {} {{}}\"", clef)}}},
      {"script tab",
       {{"--script", "scripts/notes.x"},
        [](const Places& p) {
          return "xdotool windowfocus --sync $wid; " + click(p.script_line) +
                 "sleep 1; xdotool key --window $wid End; xdotool type --window $wid --delay 60 \" $marker\"; "
                 "sleep 0.5; xdotool key --window $wid Escape; sleep 0.5; ";
        },
        "scripts/notes.x",
        {fmt::format("# notes {} {{}}", clef)}}},
      // A diagram is saved with each edit: it holds unsaved work while its file is
      // read-only, and the ending finds it writable again (or not, where a row says so).
      {"diagram",
       {{"--select", "Spinner", "--diagram"},
        [](const Places& p) {
          return click(p.scene_view) + "sleep 1.5; chmod a-w diagrams/spinner.zdiagram; for n in $(seq 1 $nodes); do " +
                 click(p.add_node) +
                 "sleep 1.5; xdotool type --window $wid --delay 100 visible; sleep 1; "
                 "xdotool key --window $wid Return; sleep 1.5; done; "
                 "[ -n \"$keep_read_only\" ] || chmod u+w diagrams/spinner.zdiagram; ";
        },
        "diagrams/spinner.zdiagram",
        {"\"SetVisible\"", std::string(clef)}}},
      // A terrain made at the start, then Spinner's tags typed in the inspector.
      {"scene",
       {{"--terrain"},
        [](const Places& p) {
          return click(p.tags) +
                 "sleep 1; xdotool type --window $wid --delay 60 \"$marker\"; xdotool key --window $wid Return; "
                 "sleep 1; ";
        },
        "main.zscene",
        {fmt::format("\"Statue {}\"", clef), "\"Terrain\"", "\"{}\""}}},
      {"interface draft",
       {{},
        [](const Places& p) {
          return click(p.assets) + "sleep 1.5; " + click(p.hud_file) + "sleep 2; " + click(p.source_tab) +
                 "sleep 1.5; " + click(p.source_line) +
                 "sleep 1; xdotool key --window $wid End; "
                 "xdotool type --window $wid --delay 60 \" <!-- $marker -->\"; sleep 1.5; ";
        },
        "ui/hud.xui",
        {fmt::format("text=\"Garden {}\"", clef), "<!-- {} -->"}}},
  };
  return edits;
}

std::vector<std::string> start_arguments() {
  std::vector<std::string> out;
  for (const auto& [kind, edit] : real_edits()) out.insert(out.end(), edit.args.begin(), edit.args.end());
  return out;
}

// Whether `text` holds what the kind's saved edit of `typed` holds.
bool holds_edit(const RealEdit& edit, const std::string& text, std::string_view typed) {
  return std::all_of(edit.saved_holds.begin(), edit.saved_holds.end(), [&](const std::string& part) {
    return text.find(fmt::format(fmt::runtime(part), typed)) != std::string::npos;
  });
}

// The copy a run kept of `path`, if any, anywhere in its settings folder.
std::optional<fs::path> recovery_copy(const fs::path& home, std::string_view path) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() == recovery_file_name(path)) return it->path();
  return std::nullopt;
}

class RealEndings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::have_window_tools()) GTEST_SKIP() << "Xvfb, xdotool, xprop or xwininfo is not installed";
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("zub_real_endings_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(folder_);
    // A kind added to the editor's list without a way to edit it here fails the test.
    for (const OpenDocumentKind& kind : open_document_kinds())
      EXPECT_TRUE(std::any_of(real_edits().begin(), real_edits().end(), [&](const auto& e) { return e.first == kind.name; }))
          << "no way to edit a " << kind.name << " in the real editor";
  }
  void TearDown() override {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(folder_, ec);
  }

  // The shell script that starts the editor on `project`, makes every kind's edit
  // typing `typed`, runs `then` and prints "editor ended <status>". The signals come to
  // the editor at their default handling, as from a terminal's foreground (a shell's
  // background job ignores SIGINT).
  static std::string editor_script(const fs::path& project, std::string_view typed, int nodes, bool keep_read_only,
                                   const std::string& then) {
    std::string command = fmt::format("env --default-signal=INT,HUP,TERM \"{}\"", ZUB_EDITOR);
    // The Project Settings window can come some seconds after the main one on a loaded
    // machine: look for it until it is there.
    std::string actions = "dlg=; for i in $(seq 1 240); do for w in $(xdotool search --class zub-editor); do "
                          "case \"$(xwininfo -id $w)\" in *'Width: 440'*) dlg=$w;; esac; done; "
                          "[ -n \"$dlg\" ] && break; sleep 0.25; done; ";
    for (const std::string& a : start_arguments()) command += fmt::format(" \"{}\"", a);
    for (const auto& [kind, edit] : real_edits()) actions += edit.actions(places());
    command += fmt::format(" \"{}\"", project.string());
    actions += then + "wait $editor; echo \"editor ended $?\"; exit 0; ";
    return fmt::format("cd \"{}\"; marker='{}'; nodes={}; {}{}", project.string(), typed, nodes,
                       keep_read_only ? "keep_read_only=1; " : "",
                       testing::editor_window_script(command, "sleep 2; " + actions));
  }

  // Runs `script` on an X server of its own; `watch` sees its output as it comes, and
  // may stop the server.
  static Outcome run_script(const std::string& script, const fs::path& home,
                            const std::function<void(const Outcome&, graphics::testing::XvfbServer&)>& watch = {}) {
    fs::create_directories(home);
    graphics::testing::XvfbServer server("1920x1080x24");
    if (!server.display()) {
      Outcome failed;
      failed.err = "no X server: " + server.why();
      return failed;
    }
    return player::testing::run(Launch{"/bin/sh",
                                       {"-c", script},
                                       home,
                                       {{"SDL_VIDEODRIVER", "x11"},
                                        {"HOME", home.string()},
                                        {"DISPLAY", *server.display()},
                                        {"WM_CLOSE", ZUB_WM_CLOSE},
                                        {"ZUB_TORVEL_API", "http://127.0.0.1:9/api/v1"}},
                                       [&](const Outcome& so_far, pid_t) {
                                         if (watch) watch(so_far, server);
                                       },
                                       0, std::chrono::seconds(180)});
  }

  std::map<std::string, std::string> texts(const fs::path& project) const {
    std::map<std::string, std::string> out;
    for (const auto& [kind, edit] : real_edits()) out[edit.file] = testing::file_text(project / edit.file);
    return out;
  }

  fs::path folder_;
};

TEST_F(RealEndings, EveryKindIsSavedOrKeptThroughEachEnding) {
  const struct Ending {
    const char* name;
    std::string actions;
    bool diagram_read_only = false;  // its save fails: the copy keeps it, the exit says so
  } endings[] = {
      {"SIGTERM", "kill -TERM $editor; "},
      {"SIGHUP", "kill -HUP $editor; "},
      {"SIGINT", "kill -INT $editor; "},
      {"the X server lost", "echo 'edits made'; "},
      {"the window manager's close, with no window manager", "\"$WM_CLOSE\" $wid; "},
      {"SIGTERM, the diagram's file read-only", "kill -TERM $editor; ", true},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    const fs::path run = folder_ / fmt::format("run{}", &ending - endings), project = run / "garden", home = run / "home";
    make_project(project);
    const std::map<std::string, std::string> before = texts(project);
    bool stopped = false;
    Outcome o = run_script(editor_script(project, marker, 1, ending.diagram_read_only, ending.actions), home,
                           [&](const Outcome& so_far, graphics::testing::XvfbServer& server) {
                             if (!stopped && so_far.out.find("edits made") != std::string::npos) {
                               server.stop();
                               stopped = true;
                             }
                           });
    const bool lost = ending.actions.starts_with("echo");
    const bool fails = lost || ending.diagram_read_only;
    EXPECT_NE(o.out.find(fails ? "editor ended 1" : "editor ended 0"), std::string::npos) << o.out << o.err;
    if (lost) EXPECT_NE(o.err.find("lost the connection to the X server"), std::string::npos) << o.err;
    for (const auto& [kind, edit] : real_edits()) {
      SCOPED_TRACE(kind);
      const std::string text = testing::file_text(project / edit.file);
      if (ending.diagram_read_only && kind == "diagram") {
        EXPECT_EQ(text, before.at(edit.file));
        const auto copy = recovery_copy(home, edit.file);
        ASSERT_TRUE(copy) << "no recovery copy of " << edit.file << "\n" << o.err;
        EXPECT_TRUE(holds_edit(edit, testing::file_text(*copy), marker)) << testing::file_text(*copy);
        EXPECT_NE(o.err.find("Couldn't save diagrams/spinner.zdiagram"), std::string::npos) << o.err;
        continue;
      }
      EXPECT_TRUE(holds_edit(edit, text, marker)) << edit.file << " was not saved:\n" << text << o.out << o.err;
      EXPECT_FALSE(recovery_copy(home, edit.file)) << "the copy of a saved " << edit.file << " stayed";
    }
  }
}

// Two editors on one project, each a real zub-editor: the second holds an edit of every
// kind while the first saves its own of the same files. The second's close meets each
// file changed through the card and writes over none of them; its signal then ends it
// with its edits in recovery copies.
TEST_F(RealEndings, ASecondEditorsSaveMeetsTheFirstOnesEditThroughTheCard) {
  const fs::path project = folder_ / "garden";
  make_project(project);
  const std::string first_typed = "first_marker", second_typed = "second_marker";
  std::optional<Outcome> first;
  std::map<std::string, std::string> by_first;
  // The second editor's diagram file stays read-only until the first one's run, so that
  // its node waits unsaved; the first adds one node, the second two.
  const std::string second_then =
      "echo 'second edits made'; for i in $(seq 1 600); do [ -f first_done ] && break; sleep 0.25; done; "
      "\"$WM_CLOSE\" $wid; sleep 4; kill -0 $editor && echo 'still open'; kill -TERM $editor; ";
  Outcome second = run_script(
      editor_script(project, second_typed, 2, true, second_then), folder_ / "second_home",
      [&](const Outcome& so_far, graphics::testing::XvfbServer&) {
        if (first || so_far.out.find("second edits made") == std::string::npos) return;
        first = run_script(editor_script(project, first_typed, 1, false, "kill -TERM $editor; "), folder_ / "first_home");
        by_first = texts(project);
        std::ofstream(project / "first_done") << "";
      });
  ASSERT_TRUE(first) << second.out << second.err;
  EXPECT_NE(first->out.find("editor ended 0"), std::string::npos) << first->out << first->err;
  EXPECT_NE(second.out.find("still open"), std::string::npos) << second.out << second.err;
  EXPECT_NE(second.out.find("editor ended 1"), std::string::npos) << second.out << second.err;
  for (const auto& [kind, edit] : real_edits()) {
    SCOPED_TRACE(kind);
    const std::string text = testing::file_text(project / edit.file);
    EXPECT_TRUE(holds_edit(edit, text, first_typed)) << text << first->err;
    EXPECT_EQ(text, by_first[edit.file]) << "the second editor wrote over " << edit.file;
    EXPECT_NE(second.err.find(fmt::format("{} changed on disk since Zub read it", edit.file)), std::string::npos)
        << second.err;
    const auto copy = recovery_copy(folder_ / "second_home", edit.file);
    ASSERT_TRUE(copy) << "no recovery copy of the second editor's " << edit.file << "\n" << second.err;
    EXPECT_TRUE(holds_edit(edit, testing::file_text(*copy), second_typed)) << testing::file_text(*copy);
  }
}

}  // namespace
}  // namespace zub::editor
