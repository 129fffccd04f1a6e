// Every kind of open document the editor keeps (a row per kind of its own list) through
// the endings of the real process under a virtual X server with no window manager: the
// close signals, the X server lost and the window manager's close message. One editor
// carries an edit of every kind, made with the pointer and the keys as a user makes it,
// into each ending; every document also holds a character above U+FFFF (U+1D11E).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "../../../player/tests/process.hpp"
#include "editor_frames.hpp"
#include "editor_window.hpp"
#include "zub/editor/shell/recovery.hpp"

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

// One kind's edit in the real window: what the editor is started with to show the
// document, the keys and clicks that change it (places in the 1480 x 900 main window,
// $dlg the Project Settings window), and what its file holds once the edit is saved.
struct RealEdit {
  std::vector<std::string> args;
  std::string actions;
  std::string file;
  std::vector<std::string> saved_holds;
};

// In the order they are made: the Project Settings window first (moved off the main
// window's places), the script shown by the start, then the scene's view with Spinner's
// diagram, then the interface from its Assets tile.
const std::vector<std::pair<std::string_view, RealEdit>>& real_edits() {
  static const std::vector<std::pair<std::string_view, RealEdit>> edits = {
      {"project settings",
       {{"--settings"},
        "xdotool windowmove $dlg 1480 300; sleep 1; xdotool windowfocus --sync $dlg; "
        "xdotool mousemove --window $dlg --sync 244 97 click 1; sleep 1; xdotool key --window $dlg End; sleep 0.3; "
        "xdotool type --window $dlg --delay 60 ' typed_marker'; sleep 1; ",
        "zub.project",
        {fmt::format("title = \"Garden {} {}\"", clef, marker)}}},
      {"script tab",
       {{"--script", "scripts/notes.x"},
        "xdotool windowfocus --sync $wid; xdotool mousemove --window $wid --sync 373 168 click 1; sleep 1; "
        "xdotool key --window $wid End; xdotool type --window $wid --delay 60 ' typed_marker'; sleep 0.5; "
        "xdotool key --window $wid Escape; sleep 0.5; ",
        "scripts/notes.x",
        {fmt::format("# notes {} {}", clef, marker)}}},
      {"scene", {{"--terrain"}, "", "main.zscene", {fmt::format("\"Statue {}\"", clef), "\"Terrain\""}}},
      // A diagram is saved with each edit: it holds unsaved work while its file is
      // read-only, and the ending finds it writable again (or not, where a row says so).
      {"diagram",
       {{"--select", "Spinner", "--diagram"},
        "xdotool mousemove --window $wid --sync 350 71 click 1; sleep 1.5; chmod a-w diagrams/spinner.zdiagram; "
        "xdotool mousemove --window $wid --sync 1064 399 click 1; sleep 1.5; "
        "xdotool type --window $wid --delay 100 visible; sleep 1; xdotool key --window $wid Return; sleep 1.5; "
        "[ -n \"$keep_read_only\" ] || chmod u+w diagrams/spinner.zdiagram; ",
        "diagrams/spinner.zdiagram",
        {"\"SetVisible\"", std::string(clef)}}},
      {"interface draft",
       {{},
        "xdotool mousemove --window $wid --sync 96 83 click 1; sleep 1.5; "
        "xdotool mousemove --window $wid --sync 61 319 click 1; sleep 2; "
        "xdotool mousemove --window $wid --sync 335 147 click 1; sleep 1.5; "
        "xdotool mousemove --window $wid --sync 703 187 click 1; sleep 1; xdotool key --window $wid End; "
        "xdotool type --window $wid --delay 60 ' <!-- typed_marker -->'; sleep 1.5; ",
        "ui/hud.xui",
        {fmt::format("text=\"Garden {}\"", clef), "<!-- typed_marker -->"}}},
  };
  return edits;
}

class RealEndings : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::have_window_tools()) GTEST_SKIP() << "Xvfb, xdotool, xprop or xwininfo is not installed";
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("zub_real_endings_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(folder_, ec);
  }

  // The garden sample, every document of it holding U+1D11E, Spinner with a diagram and
  // a second script.
  fs::path make_project(const fs::path& run) {
    const fs::path project = run / "garden";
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
    return project;
  }

  fs::path folder_;
};

// The copy a run kept of `path`, if any, anywhere in its settings folder.
std::optional<fs::path> recovery_copy(const fs::path& home, std::string_view path) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(home, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename() == recovery_file_name(path)) return it->path();
  return std::nullopt;
}

TEST_F(RealEndings, EveryKindIsSavedOrKeptThroughEachEnding) {
  // A kind added to the editor's list without a way to edit it here fails its row.
  std::map<std::string_view, const RealEdit*> by_kind;
  for (const auto& [kind, edit] : real_edits()) by_kind[kind] = &edit;
  for (const OpenDocumentKind& kind : open_document_kinds())
    EXPECT_TRUE(by_kind.count(kind.name)) << "no way to edit a " << kind.name << " in the real editor";

  // The signals come to the editor at their default handling, as from a terminal's
  // foreground (a shell's background job ignores SIGINT).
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
    const fs::path run = folder_ / fmt::format("run{}", &ending - endings);
    const fs::path home = run / "home";
    fs::create_directories(home);
    const fs::path project = make_project(run);
    std::map<std::string, std::string> before;
    std::string command = fmt::format("env --default-signal=INT,HUP,TERM \"{}\"", ZUB_EDITOR);
    std::string actions = "for w in $(xdotool search --class zub-editor); do case \"$(xwininfo -id $w)\" in "
                          "*'Width: 440'*) dlg=$w;; esac; done; ";
    for (const auto& [kind, edit] : real_edits()) {
      before[edit.file] = testing::file_text(project / edit.file);
      for (const std::string& a : edit.args) command += fmt::format(" \"{}\"", a);
      actions += edit.actions;
    }
    command += fmt::format(" \"{}\"", project.string());
    actions += ending.actions + "wait $editor; echo \"editor ended $?\"; exit 0; ";
    const std::string script = fmt::format("cd \"{}\"; {}{}", project.string(),
                                           ending.diagram_read_only ? "keep_read_only=1; " : "",
                                           testing::editor_window_script(command, "sleep 2; " + actions));
    graphics::testing::XvfbServer server("1920x1080x24");
    ASSERT_TRUE(server.display()) << server.why();
    bool stopped = false;
    Outcome o = player::testing::run(Launch{
        "/bin/sh",
        {"-c", script},
        run,
        {{"SDL_VIDEODRIVER", "x11"},
         {"HOME", home.string()},
         {"DISPLAY", *server.display()},
         {"WM_CLOSE", ZUB_WM_CLOSE},
         {"ZUB_TORVEL_API", "http://127.0.0.1:9/api/v1"}},
        [&](const Outcome& so_far, pid_t) {
          if (!stopped && so_far.out.find("edits made") != std::string::npos) {
            server.stop();
            stopped = true;
          }
        },
        0, std::chrono::seconds(180)});
    const bool lost = ending.actions.starts_with("echo");
    const bool fails = lost || ending.diagram_read_only;
    EXPECT_NE(o.out.find(fails ? "editor ended 1" : "editor ended 0"), std::string::npos) << o.out << o.err;
    if (lost) EXPECT_NE(o.err.find("lost the connection to the X server"), std::string::npos) << o.err;
    for (const auto& [kind, edit] : real_edits()) {
      SCOPED_TRACE(kind);
      const std::string text = testing::file_text(project / edit.file);
      const bool unwritable = ending.diagram_read_only && kind == "diagram";
      if (unwritable) {
        EXPECT_EQ(text, before[edit.file]);
        const auto copy = recovery_copy(home, edit.file);
        ASSERT_TRUE(copy) << "no recovery copy of " << edit.file << "\n" << o.err;
        for (const std::string& part : edit.saved_holds)
          EXPECT_NE(testing::file_text(*copy).find(part), std::string::npos) << part << " not in the copy";
        EXPECT_NE(o.err.find("Couldn't save diagrams/spinner.zdiagram"), std::string::npos) << o.err;
        continue;
      }
      EXPECT_NE(text, before[edit.file]) << edit.file << " was not saved\n" << o.out << o.err;
      for (const std::string& part : edit.saved_holds)
        EXPECT_NE(text.find(part), std::string::npos) << part << " not in " << edit.file << ":\n" << text;
      EXPECT_FALSE(recovery_copy(home, edit.file)) << "the copy of a saved " << edit.file << " stayed";
    }
  }
}

}  // namespace
}  // namespace zub::editor
