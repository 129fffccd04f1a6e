// Recovery copies of unsaved work, through the whole editor, headless. Each kind of open
// document is edited in an editor of a child process, which is then killed (SIGKILL)
// once its copy had time to be written; the project opened again offers the copy,
// and Restore brings the edit back byte for byte, Discard keeps the file. A save
// removes the copy.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

#include "editor_frames.hpp"
#include "zub/diagram/graph.hpp"
#include "zub/editor/shell/recovery.hpp"
#include "zub/editor/shell/shell_helpers.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

// A character above U+FFFF, in the files the editor reads and writes.
constexpr std::string_view clef = "\xF0\x9D\x84\x9E";

struct Edit {
  std::string file;      // the document's project path
  std::string expected;  // its text as the editor holds it; empty for the scene, told by its world
};
using MakeEdit = std::function<Edit(EditorFrames&)>;

// Frames, a tenth of a second apart, until `done` holds (at most ten seconds): the
// copies are written on a thread of their own.
bool frames_until(EditorFrames& ed, const std::function<bool()>& done) {
  for (int i = 0; i < 100; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ed.frame();
  }
  return done();
}

class Recovery : public ScratchProjects {
 protected:

  void SetUp() override {
    ScratchProjects::SetUp();
    project_ = copy_sample("garden");
    // The code field edits only what a 16-bit character holds, so the script stays below U+FFFF.
    std::ofstream(project_ / "scripts/notes.x", std::ios::binary) << "# notes\n";
    std::ofstream(project_ / "ui/hud.xui", std::ios::binary | std::ios::app) << "<!-- " << clef << " -->\n";
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(project_ / "diagrams/spinner.zdiagram", fs::perms::owner_write, fs::perm_options::add, ec);
    ScratchProjects::TearDown();
  }

  // Opens the project, waits for the first frames after the edit to pass the copy's
  // interval, and is killed there. What the child edited comes back through a file.
  Edit edit_then_kill(const MakeEdit& make) {
    const fs::path told = root_ / "edit.txt";
    fs::remove(told);
    int ready[2];
    if (::pipe(ready) != 0) return {};
    finish_recovery_copies();  // no thread of this process writes while the child starts
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ready[0]);
      EditorFrames ed(root_ / "settings");
      ed.open(project_);
      ed.frame(3);
      Edit e = make(ed);
      // The title's dot tells the same list of kinds.
      if (!open_documents_differ(ed.s(), &ed.ui())) ::_exit(2);
      const fs::path copy = recovery_folder(root_ / "settings", project_) / recovery_file_name(e.file);
      // The copy within two seconds of the edit.
      const auto edited = std::chrono::steady_clock::now();
      if (!frames_until(ed, [&] { return fs::exists(copy); }) ||
          std::chrono::steady_clock::now() - edited > std::chrono::milliseconds(2500))
        ::_exit(1);
      std::ofstream(told, std::ios::binary) << e.file << '\n' << e.expected;
      if (::write(ready[1], "x", 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    pollfd wait{ready[0], POLLIN, 0};
    const bool came = ::poll(&wait, 1, 120'000) == 1 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(came) << "the child ended before its edit was copied";
    std::string text = file_text(told);
    const auto nl = text.find('\n');
    if (nl == std::string::npos) return {};
    return {text.substr(0, nl), text.substr(nl + 1)};
  }

  fs::path project_;
};

// The edit of each kind, made as the user makes it where the UI allows.
const std::map<std::string_view, MakeEdit>& edits() {
  static const std::map<std::string_view, MakeEdit> rows = {
      {"scene",
       [](EditorFrames& ed) {
         EditorState& s = ed.s();
         s.selected = scene::find_entity_by_name(s.world(), "Spinner");
         const PanelRect m = *ed.layout.main_view;
         ed.h.move({(m.x0 + m.x1) / 2, m.y0 + 40});
         ed.frame();
         ed.key("D", {.ctrl = true, .command = true});
         for (Entity e : hierarchy_order(s.world()))
           if (auto name = s.world().get_mut<scene::Name>(e); name && name->value == "Spinner copy")
             name->value = fmt::format("copy {}", clef);
         ed.frame(2);
         return Edit{"main.zscene", ""};
       }},
      {"script tab",
       [](EditorFrames& ed) {
         ed.s().open_script("scripts/notes.x");
         ed.frame();
         // The preview's thread sends what it shows; a busy machine may take seconds.
         EXPECT_TRUE(frames_until(ed, [&] {
           return ui::ui_mark(ed.h.ui, "script_editor").has_value() && ed.ui().open_tab &&
                  !std::holds_alternative<preview::LoadingContent>(ed.ui().open_tab->content);
         }));
         ed.frame(2);
         ed.click_mark("script_editor");
         ed.type(" typed");
         ed.frame(2);
         auto tab = ed.s().script_tab_of("scripts/notes.x");
         EXPECT_TRUE(tab && ed.s().script_tabs[*tab].dirty());
         return Edit{"scripts/notes.x", tab ? ed.s().script_tabs[*tab].text.str() : std::string()};
       }},
      {"interface draft",
       [](EditorFrames& ed) {
         auto doc = load_interface_document(ed.s(), "ui/hud.xui");
         EXPECT_TRUE(doc);
         ed.ui().interface_document = std::move(*doc);
         InterfaceDocument& d = *ed.ui().interface_document;
         push_interface_undo(d, d.text);
         d.text += fmt::format("<!-- {} again -->\n", clef);
         reparse_interface_document(d);
         ed.frame(2);
         return Edit{"ui/hud.xui", d.text};
       }},
      {"diagram",
       [](EditorFrames& ed) {
         EditorState& s = ed.s();
         s.selected = scene::find_entity_by_name(s.world(), "Spinner");
         s.diagram_open = true;
         ed.frame(30);  // the Diagram view slides open
         ed.click_text("+ Add Diagram to Spinner");
         // Its saves fail from here on, so the node below is work only the editor holds.
         fs::permissions(s.project->resources.root / "diagrams/spinner.zdiagram",
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
         const PanelRect d = *ed.layout.diagram;
         ed.click_at({(d.x0 + d.x1) / 2, d.y0 + d.height() * 0.4f}, 1);
         ed.type("visible");
         ed.key("Enter");
         EXPECT_TRUE(ed.ui().diagram_view.save_error) << ed.status();
         auto text = diagram::graph_to_json(ed.ui().diagram_view.graph);
         return Edit{"diagrams/spinner.zdiagram", text ? *text : ""};
       }},
      {"project settings",
       [](EditorFrames& ed) {
         ed.ui().project_settings_open = true;
         ed.frame(3);
         ed.click_mark("settings_title");
         ed.key("A", {.ctrl = true, .command = true});
         ed.h.input([](ui::FrameInput& in) { in.set_modifiers({}); });  // Ctrl let go
         ed.type(fmt::format("Garden {}", "\xC3\xA9"));
         const auto& window = project_settings_slot();
         EXPECT_TRUE(window);
         return Edit{"zub.project", window ? project_settings_text(ed.s(), *window) : ""};
       }},
  };
  return rows;
}

TEST_F(Recovery, EveryKindOfDocumentComesBackAfterAKill) {
  for (const OpenDocumentKind& kind : open_document_kinds()) {
    SCOPED_TRACE(kind.name);
    auto row = edits().find(kind.name);
    ASSERT_NE(row, edits().end()) << "no edit for the kind " << kind.name;
    TearDown();
    SetUp();
    const Edit e = edit_then_kill(row->second);
    ASSERT_FALSE(e.file.empty());
    const fs::path file = project_ / e.file;
    const std::string before = file_text(file);
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);

    EditorFrames ed(root_ / "settings");
    ed.open(project_);
    ed.frame(3);
    // Only the edited file (a new diagram may also have changed the scene).
    ASSERT_TRUE(std::any_of(recovery_offers().begin(), recovery_offers().end(),
                            [&](const RecoveryOffer& o) { return o.path == e.file; }));
    EXPECT_NE(ed.find(e.file), nullptr) << "the card names the file";
    ed.click_mark(fmt::format("recovery_restore:{}", e.file));
    EXPECT_FALSE(std::any_of(recovery_offers().begin(), recovery_offers().end(),
                             [&](const RecoveryOffer& o) { return o.path == e.file; }))
        << ed.status();
    const std::string after = file_text(file);
    EXPECT_NE(after, before);
    if (!e.expected.empty()) {
      EXPECT_EQ(after, e.expected);
    } else {
      // The scene: read again, it holds the renamed copy.
      bool found = false;
      for (Entity en : hierarchy_order(ed.s().world()))
        if (auto name = ed.s().world().get<scene::Name>(en); name && name->value == fmt::format("copy {}", clef))
          found = true;
      EXPECT_TRUE(found);
      EXPECT_FALSE(ed.s().scene_is_dirty());
    }
    // The copy is gone: nothing to offer the next time.
    EXPECT_FALSE(fs::exists(recovery_folder(root_ / "settings", project_) / recovery_file_name(e.file)));
  }
}

// A close held up in the driver: each kind's copy is written from the snapshot taken
// between frames, and a change to the live state after it reaches no copy.
TEST_F(Recovery, AHeldCloseKeepsEveryKindOfDocumentFromItsSnapshot) {
  for (const OpenDocumentKind& kind : open_document_kinds()) {
    SCOPED_TRACE(kind.name);
    TearDown();
    SetUp();
    EditorFrames ed(root_ / "settings");
    ed.open(project_);
    ed.frame(3);
    const Edit e = edits().at(kind.name)(ed);
    finish_recovery_copies();
    const fs::path copy = recovery_folder(root_ / "settings", project_) / recovery_file_name(e.file);
    fs::remove(copy);
    snapshot_open_documents(ed.s(), ed.ui(), root_ / "settings");
    // Live state the snapshot must not see: a script tab opened and typed into after it.
    std::ofstream(project_ / "scripts/later.x") << "# later\n";
    ed.s().open_script("scripts/later.x");
    auto later = ed.s().script_tab_of("scripts/later.x");
    ASSERT_TRUE(later);
    ed.s().script_tabs[*later].text = "later";
    const SnapshotKept kept = keep_snapshot_copies();
    EXPECT_TRUE(std::find(kept.kept.begin(), kept.kept.end(), e.file) != kept.kept.end());
    EXPECT_TRUE(kept.lost.empty()) << kept.lost.front();
    ASSERT_TRUE(kept.folder);
    EXPECT_EQ(*kept.folder, copy.parent_path());
    EXPECT_FALSE(fs::exists(copy.parent_path() / recovery_file_name("scripts/later.x")));
    const std::string text = file_text(copy);
    if (!e.expected.empty()) EXPECT_EQ(text, e.expected);
    else EXPECT_NE(text.find(fmt::format("copy {}", clef)), std::string::npos) << text;
  }
}

TEST_F(Recovery, DiscardRemovesTheCopyAndKeepsTheFile) {
  const Edit e = edit_then_kill(edits().at("script tab"));
  const std::string before = file_text(project_ / e.file);
  EditorFrames ed(root_ / "settings");
  ed.open(project_);
  ed.frame(3);
  ASSERT_EQ(recovery_offers().size(), 1u);
  const fs::path copy = recovery_offers()[0].copy;
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(file_text(copy), e.expected);
  ed.click_mark(fmt::format("recovery_discard:{}", e.file));
  EXPECT_TRUE(recovery_offers().empty());
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(file_text(project_ / e.file), before);
  // Opened again, nothing is offered.
  EditorFrames again(root_ / "settings");
  again.open(project_);
  again.frame(2);
  EXPECT_TRUE(recovery_offers().empty());
}

TEST_F(Recovery, ASaveRemovesTheCopy) {
  EditorFrames ed(root_ / "settings");
  ed.open(project_);
  ed.frame(3);
  const Edit e = edits().at("script tab")(ed);
  const fs::path copy = recovery_folder(root_ / "settings", project_) / recovery_file_name(e.file);
  ASSERT_TRUE(frames_until(ed, [&] { return fs::exists(copy); }));
  EXPECT_EQ(file_text(copy.parent_path() / "project.txt"), fs::canonical(project_).string() + "\n");
  EXPECT_EQ(file_text(copy), e.expected);
  // Saved as the user saves it, from the code editor that has the keys.
  ed.key("S", {.ctrl = true, .command = true});
  auto tab = ed.s().script_tab_of(e.file);
  ASSERT_TRUE(tab);
  ASSERT_FALSE(ed.s().script_tabs[*tab].dirty()) << ed.status();
  EXPECT_TRUE(frames_until(ed, [&] { return !fs::exists(copy); }));
  EXPECT_EQ(file_text(project_ / e.file), e.expected);
}

// A file whose copy's name would pass the system's limit comes back as well.
TEST_F(Recovery, AFileWithALongNameComesBack) {
  const std::string path = "scripts/" + std::string(248, 'n') + ".x";
  ASSERT_GT(fmt::format("scripts%2F{}", path.substr(8)).size(), 255u);
  std::ofstream(project_ / path, std::ios::binary) << "# long\n";
  const Edit e = edit_then_kill([&](EditorFrames& ed) {
    ed.s().open_script(path);
    auto tab = ed.s().script_tab_of(path);
    EXPECT_TRUE(tab);
    if (!tab) return Edit{path, ""};
    ed.s().script_tabs[*tab].text += "# typed\n";
    ed.frame(2);
    return Edit{path, ed.s().script_tabs[*tab].text};
  });
  ASSERT_EQ(e.expected, "# long\n# typed\n");
  EditorFrames ed(root_ / "settings");
  ed.open(project_);
  ed.frame(3);
  ASSERT_EQ(recovery_offers().size(), 1u);
  EXPECT_EQ(recovery_offers()[0].path, path);
  ed.click_mark(fmt::format("recovery_restore:{}", path));
  EXPECT_TRUE(recovery_offers().empty()) << ed.status();
  EXPECT_EQ(file_text(project_ / path), e.expected);
}

TEST(RecoveryNames, FileNamesRoundTripAndRefuseWhatNoCopyIsNamed) {
  const struct {
    std::string_view path;
  } round[] = {{"main.zscene"}, {"scripts/a b.x"}, {"ui/100%.xui"}, {"diagrams/\xF0\x9D\x84\x9E.zdiagram"}, {".vscode/notes.md"}};
  for (const auto& r : round) {
    SCOPED_TRACE(r.path);
    const std::string name = recovery_file_name(r.path);
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(path_of_recovery_file(name), std::string(r.path));
  }
  // A name past the system's limit is the path's hash: the path heads the copy instead.
  const std::string long_path = "scripts/" + std::string(250, 'n') + ".x";
  EXPECT_LE(recovery_file_name(long_path).size(), 255u);
  EXPECT_TRUE(recovery_file_name(long_path).starts_with('~'));
  EXPECT_FALSE(path_of_recovery_file(recovery_file_name(long_path)));
  for (std::string_view name : {"project.txt", "..%2Fx", "%2Fetc%2Fpasswd", "a%2F..%2F..%2Fb", "%zz", "a%2", ".hidden",
                                "a/b", "main.zscene%00x", "a%2F", "~0123456789abcdef"})
    EXPECT_FALSE(path_of_recovery_file(name)) << name;
}

}  // namespace
}  // namespace zub::editor::testing
