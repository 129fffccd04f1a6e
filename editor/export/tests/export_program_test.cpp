// The editor's headless key creation and export, run as the real program, and the
// exported player run on what the export wrote.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "export_test_support.hpp"
#include "outside_links.hpp"
#include "process.hpp"
#include "zub/editor/export/export_game.hpp"
#include "zub/torvel/lock.hpp"

namespace zub::editor::testing {
namespace {

using player::testing::Outcome;

// A closing newline adds no empty entry: "a\nb\n" gives "a" and "b", while "a\n\nb" keeps the
// blank line between them. Empty text gives an empty list. Carriage returns stay at the end of
// their line.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    out.emplace_back(text.substr(0, nl));
    // substr(nl + 1) on npos would wrap round to 0 and return the same text again, so the loop
    // would never end. The last, unterminated line therefore clears the view instead.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  return out;
}

// The refusal tests compare this line, because the program's error message comes last and other
// output may stand before it. Text without lines gives an empty string rather than a call to
// back() on an empty list.
std::string last_line(std::string_view text) {
  auto lines = lines_of(text);
  return lines.empty() ? std::string() : lines.back();
}

unsigned mode_of(const fs::path& p) {
  // Zeroed first, so a path that can't be read comes out as mode 0 and fails the comparison with
  // 0600 or 0700 instead of comparing garbage.
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Gives a test its own folder, root_, and the means to run the editor and the exported player as
// child processes. The editor is started in root_, so arguments such as "proj" and "out" name
// entries there, while the messages it prints are expected with the full path.
class ExportProgram : public ::testing::Test {
 protected:
  void SetUp() override { root_ = fresh_folder("zub_export_program_test"); }
  void TearDown() override {
    std::error_code ec;
    // remove_all can't empty a folder that its owner may not write or enter, so the walk first
    // gives those rights back. The loop body runs before the iterator steps down, so a folder is
    // opened up before it is entered. The error_code overloads keep the permission and removal
    // errors from throwing.
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_directory() && !it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }
  // With logging off, the error output is left to the program's own messages. A test that looks
  // for logged warnings passes a level such as "info".
  Outcome editor(std::vector<std::string> args, std::string log_level = "off") {
    // Settings (and the default key) stay inside the test's folder.
    return player::testing::run({ZUB_EDITOR, std::move(args), root_,
                                 {{"XDG_CONFIG_HOME", (root_ / "config").string()}, {"SPDLOG_LEVEL", log_level}}});
  }
  // A copy of a sample at `to` (below the test's folder), with files of the user's
  // that an export must never touch.
  fs::path project(std::string_view sample, const fs::path& to) {
    const fs::path folder = root_ / to;
    // Only the parent is made here; the recursive copy makes the folder itself. The copy has no
    // overwrite option, so a second call with the same `to` throws unless the earlier copy was
    // removed first.
    fs::create_directories(folder.parent_path());
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples" / sample, folder, fs::copy_options::recursive);
    // expect_untouched compares against these same two texts, so a change here needs the same
    // change there.
    put(folder / ".git/HEAD", "ref: refs/heads/main\n");
    put(folder / "notes.txt", "plan");
    return folder;
  }
  // Checks the two planted files by content but zub.project only by its presence, so it works for
  // a copy of any sample made by project().
  static void expect_untouched(const fs::path& folder) {
    EXPECT_EQ(slurp(folder / ".git/HEAD"), "ref: refs/heads/main\n") << folder;
    EXPECT_EQ(slurp(folder / "notes.txt"), "plan") << folder;
    EXPECT_TRUE(fs::is_regular_file(folder / "zub.project")) << folder;
  }
  // Takes the path of the exported executable, not of the game's folder, and runs it with that
  // folder as the working directory.
  Outcome play(const fs::path& game, std::vector<std::string> args) {
    return player::testing::run({game, std::move(args), game.parent_path(), {{"SPDLOG_LEVEL", "off"}}});
  }
  fs::path root_;
};

TEST_F(ExportProgram, NewKeyFileModesAndASecondRun) {
  // Neither "deep" nor "deep/keys" exists yet, so the mode checks below see folders that the
  // command itself created.
  const fs::path key = root_ / "deep/keys/publisher.key";
  Outcome made = editor({"--new-key", key.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  auto line = lines_of(made.out);
  ASSERT_EQ(line.size(), 1u);
  const std::string prefix = "Created publisher key " + key.string() + " (";
  ASSERT_TRUE(line[0].starts_with(prefix)) << line[0];
  std::string id = line[0].substr(prefix.size());
  // 19 characters of the id and the closing parenthesis. This must hold before id[4], back() and
  // the comparison of the first 19 characters mean anything.
  ASSERT_EQ(id.size(), 20u);
  EXPECT_EQ(id[4], '-');
  EXPECT_EQ(id.back(), ')');
  const std::string text = slurp(key);
  auto file_lines = lines_of(text);
  ASSERT_EQ(file_lines.size(), 4u);
  EXPECT_EQ(file_lines[0], "zub-publisher-key-v1");
  // The id printed on the console is the one noted in the file. The line after this one holds the
  // key itself, which the key file test further down picks out by its index 3.
  EXPECT_EQ(file_lines[2], "# public: " + id.substr(0, 19));
  EXPECT_EQ(mode_of(key), 0600u);
  EXPECT_EQ(mode_of(root_ / "deep/keys"), 0700u);
  EXPECT_EQ(mode_of(root_ / "deep"), 0700u);

  // A second run at the same path has to fail and leave the bytes as they were: overwriting a
  // publisher key would lose it for good.
  Outcome again = editor({"--new-key", key.string()});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_TRUE(again.err.starts_with("zub-editor: creating " + key.string() + ": ")) << again.err;
  EXPECT_EQ(slurp(key), text);
}

// Sorted, because a directory is listed in no fixed order. Names that start with a dot are
// included, which is how the tests notice a staging or old folder left beside the game. A folder
// that is missing or can't be read gives an empty list.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(ExportProgram, AFolderOfTheUsersCarryingTheGamesNameIsKept) {
  project("garden", "proj");
  put(root_ / "out1/Garden/my notes/plan.txt", "plan");
  put(root_ / "out2/Garden", "a file of the user's");
  put(root_ / "elsewhere/kept.txt", "kept");
  fs::create_directories(root_ / "out3");
  fs::create_directory_symlink(root_ / "elsewhere", root_ / "out3/Garden");
  // Three things can hold the game's name: a folder with files in it, a plain file, and a link to
  // a folder. All three are refused with the same message.
  for (const char* out : {"out1", "out2", "out3"}) {
    Outcome o = editor({"proj", "--export", out, "--platform", "linux"});
    EXPECT_EQ(o.exit_code, 1) << out;
    EXPECT_EQ(last_line(o.err), "zub-editor: " + (root_ / out / "Garden").string() +
                                    " exists and isn't a folder Zub exported. Move it away or choose another output "
                                    "folder.")
        << out;
    // The refused run leaves no staging folder beside the user's entry.
    EXPECT_EQ(names_in(root_ / out), std::vector<std::string>{"Garden"}) << out;
  }
  EXPECT_EQ(slurp(root_ / "out1/Garden/my notes/plan.txt"), "plan");
  EXPECT_EQ(slurp(root_ / "out2/Garden"), "a file of the user's");
  EXPECT_EQ(slurp(root_ / "elsewhere/kept.txt"), "kept");
  // The link itself must survive as a link; kept.txt, checked just before, shows that the export
  // didn't write through it or empty its target either.
  EXPECT_TRUE(fs::is_symlink(root_ / "out3/Garden"));

  // An empty folder holds nothing to lose, and an earlier export is replaced; a file
  // put into it since is the user's, and keeps it.
  fs::create_directories(root_ / "out4/Garden");
  // The first run meets the empty folder, the second meets the first run's export. Both must
  // succeed with the same message.
  for (int run = 0; run < 2; ++run) {
    Outcome o = editor({"proj", "--export", "out4", "--platform", "linux"});
    ASSERT_EQ(o.exit_code, 0) << run << o.err;
    EXPECT_EQ(o.out, "Exported to " + (root_ / "out4/Garden").string() + "\n");
  }
  put(root_ / "out4/Garden/stale.txt", "from the last run");
  Outcome kept = editor({"proj", "--export", "out4", "--platform", "linux"});
  EXPECT_EQ(kept.exit_code, 1);
  EXPECT_EQ(last_line(kept.err), "zub-editor: " + (root_ / "out4/Garden").string() +
                                     " holds stale.txt, which no earlier export wrote. Move it away or choose another "
                                     "output folder.");
  EXPECT_EQ(names_in(root_ / "out4"), std::vector<std::string>{"Garden"});
  // The order is by byte value: the dot comes before capitals, and capitals before small letters.
  // The exported files are all still there beside stale.txt, so the refusal came before any
  // removal.
  EXPECT_EQ(names_in(root_ / "out4/Garden"), (std::vector<std::string>{".zub-export", "Garden", "ZUB-LICENSE.txt",
                                                                       "game", "stale.txt"}));
}

// A folder is replaced only when everything in it is what an earlier export wrote, by
// the list in its mark: a copied licence, a hand-made mark, a changed or added file
// keep it; a project never goes.
TEST_F(ExportProgram, OnlyWhatAnEarlierExportWroteIsReplaced) {
  project("garden", "proj");
  // The refusal is the text right after the folder's path. One that ends in "(" stops where the
  // editor gives its detailed reason, and then only the part up to there is compared.
  struct Row {
    std::string name;
    std::function<void(const fs::path&)> change;  // applied to a finished export at ws/Garden
    std::string refusal;                          // the end of the message; empty: replaced
  };
  const std::string away = ". Move it away or choose another output folder.";
  // Rows are numbered from 1 in this order and row n works in the folder "ws" + n. The check after
  // the loop relies on it: the copied project is the third row, so it is ws3. A row put in before
  // it shifts that number.
  const Row rows[] = {
      {"unchanged", [](const fs::path&) {}, ""},
      {"a file removed", [](const fs::path& g) { fs::remove(g / "ZUB-LICENSE.txt"); }, ""},
      {"a project with a copied licence", [&](const fs::path& g) {
         fs::remove_all(g);
         // project() joins its argument to root_, so the absolute path is first turned back into
         // one relative to root_, such as "ws3/Garden".
         project("garden", g.lexically_relative(root_));
         fs::copy_file(root_ / "ws0/Garden/ZUB-LICENSE.txt", g / "ZUB-LICENSE.txt");
       }, " holds a Zub project (zub.project), which an export never replaces"},
      {"notes and a copied licence", [&](const fs::path& g) {
         // What remains is the licence and the user's notes. The licence alone is no proof that
         // Zub made the folder.
         fs::remove_all(g / "game");
         fs::remove(g / "Garden");
         fs::remove(g / ".zub-export");
         put(g / "notes.md", "mine");
       }, " exists and isn't a folder Zub exported"},
      {"a mark made by hand", [](const fs::path& g) {
         put(g / "notes.md", "mine");
         // An empty mark counts as a mark that can't be accepted, not as a missing one: the
         // message differs from the one for a folder without any.
         put(g / ".zub-export", "");
       }, " isn't a folder Zub exported (" },
      // Only a staging folder may carry a run's first mark; a destination never does.
      {"a partial mark in the destination", [](const fs::path& g) {
         put(g / "notes.md", "mine");
         put(g / ".zub-export", "zub-export 1 partial\n");
       }, " isn't a folder Zub exported (its export never finished)"},
      {"a file added deep down", [](const fs::path& g) { put(g / "game/my notes/plan.txt", "plan"); },
       " holds game/my notes, which no earlier export wrote"},
      {"a file changed, same size", [](const fs::path& g) {
         std::string text = slurp(g / "ZUB-LICENSE.txt");
         // Swaps one letter so that the size stays the same, which a comparison of sizes alone
         // would miss. The choice between x and y makes sure the text differs whatever it began
         // with.
         text[0] = text[0] == 'x' ? 'y' : 'x';
         put(g / "ZUB-LICENSE.txt", text);
       }, " holds ZUB-LICENSE.txt, which changed since Zub exported it"},
      {"a line break in a name", [](const fs::path& g) { put(g / "a\nb", "x"); },
       " holds a\\nb, which no earlier export wrote"},
  };
  // A first export to copy a licence from.
  ASSERT_EQ(editor({"proj", "--export", "ws0", "--platform", "linux"}).exit_code, 0);
  int n = 0;
  for (const Row& row : rows) {
    const std::string ws = "ws" + std::to_string(++n);
    // A fresh export for each row, so one row's change can't affect the next. The change is then
    // made to a folder that is known to be replaceable.
    ASSERT_EQ(editor({"proj", "--export", ws, "--platform", "linux"}).exit_code, 0) << row.name;
    const fs::path garden = root_ / ws / "Garden";
    row.change(garden);
    std::vector<std::string> before = names_in(garden);
    Outcome o = editor({"proj", "--export", ws, "--platform", "linux"});
    if (row.refusal.empty()) {
      EXPECT_EQ(o.exit_code, 0) << row.name << ": " << o.err;
      // For the row that deleted the licence this shows a true replacement: the file is back. A
      // listed file that is gone is no reason to refuse.
      EXPECT_TRUE(fs::is_regular_file(garden / "ZUB-LICENSE.txt")) << row.name;
      continue;
    }
    EXPECT_EQ(o.exit_code, 1) << row.name;
    // For example, the row with a file added deep down must begin "zub-editor: <root>/ws7/Garden
    // holds game/my notes, which no earlier export wrote", and since it doesn't end in "(" the
    // full line must match with the advice appended.
    const std::string start = "zub-editor: " + garden.string() + row.refusal;
    EXPECT_EQ(last_line(o.err).substr(0, start.size()), start) << row.name << ": " << o.err;
    if (!row.refusal.ends_with("(")) {
      EXPECT_EQ(last_line(o.err), start + away) << row.name;
    }
    EXPECT_EQ(names_in(garden), before) << row.name << ": nothing in it was removed";
    EXPECT_EQ(names_in(root_ / ws), std::vector<std::string>{"Garden"}) << row.name;
  }
  expect_untouched(root_ / "ws3/Garden");
}

// A stopped export's staging folder (`.Garden.zub-partial`) is replaced by the rule of
// the finished one: only when its list shows Zub wrote all of it.
TEST_F(ExportProgram, AStagingLeftoverGoesOnlyWhenZubWroteAllOfIt) {
  project("garden", "proj");
  struct Row {
    std::string name;
    std::function<void(const fs::path&)> make;  // the leftover at ws/.Garden.zub-partial
    std::string refusal;                        // the end of the message; empty: the export goes on
  };
  // Copies ws0's export, which is made before the rows run. The parent of `at` has to exist,
  // because the copy makes only the last folder; the loop creates it before it calls make.
  const auto finished = [&](const fs::path& at) {
    // A run stopped after its list was written: a finished export in the staging's place.
    fs::copy(root_ / "ws0/Garden", at, fs::copy_options::recursive);
  };
  const Row rows[] = {
      {"listed whole", finished, ""},
      {"empty", [](const fs::path& at) { fs::create_directories(at); }, ""},
      {"a folder of the user's by that name", [](const fs::path& at) { put(at / "notes.md", "mine"); },
       " exists and isn't a folder Zub exported"},
      {"listed, with a file added", [&](const fs::path& at) {
         finished(at);
         put(at / "game/notes.md", "mine");
       }, " holds game/notes.md, which no earlier export wrote"},
      {"listed, with a file changed", [&](const fs::path& at) {
         finished(at);
         put(at / "ZUB-LICENSE.txt", "mine");
       }, " holds ZUB-LICENSE.txt, which changed since Zub exported it"},
      {"a project", [&](const fs::path& at) {
         finished(at);
         // The list doesn't name zub.project either, but the message about a project must win over
         // the one about an unlisted file.
         put(at / "zub.project", "[project]\ntitle = \"Mine\"\n");
       }, " holds a Zub project (zub.project), which an export never replaces"},
      {"a stopped run's files without their list", [&](const fs::path& at) {
         finished(at);
         fs::remove(at / ".zub-export");
       }, " exists and isn't a folder Zub exported"},
      // A run stopped while it wrote: the mark the folder got when it was made.
      {"a stopped run's files with the mark it was made with", [&](const fs::path& at) {
         finished(at);
         // The same mark is refused in a destination folder. Here, under the staging name, it lets
         // the leftover be replaced although there is no list of its files.
         put(at / ".zub-export", "zub-export 1 partial\n");
       }, ""},
      {"a link to a folder of the user's", [&](const fs::path& at) {
         // The target lies outside ws, so the comparison of "mine" in the loop shows whether the
         // export followed the link.
         put(root_ / "mine/notes.md", "mine");
         fs::create_directory_symlink(root_ / "mine", at);
       }, " exists and isn't a folder Zub exported"},
  };
  ASSERT_EQ(editor({"proj", "--export", "ws0", "--platform", "linux"}).exit_code, 0);
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path ws = root_ / ("ws" + std::to_string(++n));
    const fs::path leftover = ws / ".Garden.zub-partial";
    fs::create_directories(ws);
    row.make(leftover);
    // Both records are taken after make, since the last row creates "mine" only there. Contents
    // are compared and not just names, so a file rewritten in place would show up too.
    const auto before = test_support::folder_contents(leftover);
    const auto mine = test_support::folder_contents(root_ / "mine");
    Outcome o = editor({"proj", "--export", ws.string(), "--platform", "linux"});
    EXPECT_EQ(test_support::folder_contents(root_ / "mine"), mine);
    if (row.refusal.empty()) {
      EXPECT_EQ(o.exit_code, 0) << o.err;
      // The leftover is gone as well: it was cleared away, and the new staging folder became
      // Garden.
      EXPECT_EQ(names_in(ws), std::vector<std::string>{"Garden"});
      continue;
    }
    EXPECT_EQ(o.exit_code, 1);
    EXPECT_EQ(last_line(o.err),
              "zub-editor: " + leftover.string() + row.refusal + ". Move it away or choose another output folder.")
        << o.err;
    EXPECT_EQ(test_support::folder_contents(leftover), before) << "nothing in it was removed";
    // The leftover is refused before the game gets its place, so no half-made Garden appears.
    EXPECT_FALSE(fs::exists(ws / "Garden"));
  }
}

// The exporter of a Hook runs in its own folder: the project and the output reach it
// as absolute paths, however the editor was given them.
TEST_F(ExportProgram, AHooksExporterGetsAbsolutePathsAndMustWriteSomething) {
  const fs::path project_folder = project("garden", "proj/hm");
  // Hook exports are offered while the project enables the Hook Manager Torvel.
  const fs::path manager = project_folder / "torvels/zub.hook-manager";
  // The Torvel needs its manifest, the runtime file that the manifest names, and an entry in the
  // project's lock.
  put(manager / "runtime/main.zx", "");
  put(manager / "torvel.toml",
      "schema = 1\n\n[torvel]\nid = \"zub.hook-manager\"\nname = \"Hooks\"\npublisher = \"zub\"\n"
      "description = \"Hooks.\"\nversion = \"0.1.0\"\nlicense = \"MIT\"\nzub = \">=0.1.0\"\n"
      "platforms = [\"windows\", \"linux\"]\npermissions = []\n\n[entry]\nruntime = [\"runtime/main.zx\"]\n");
  const std::vector<torvel::Locked> locked{{"zub.hook-manager", "0.1.0", "", "registry", true}};
  ASSERT_TRUE(torvel::write_lock(locked, project_folder));
  // The first exporter copies one file into its output. The second reports success without writing
  // anything, which the editor has to notice by itself.
  for (auto [id, name, body] : {std::tuple{"plainexp", "Plain export", "cp \"$project/zub.project\" \"$out/\"\n"},
                                std::tuple{"emptyexp", "Empty export", "exit 0\n"}}) {
    // Lies under the XDG_CONFIG_HOME that editor() sets, so the run finds these Hooks and none
    // from the home of whoever runs the tests.
    const fs::path hook = root_ / "config/Zub/hook" / id;
    // The doubled braces come out of fmt as single ones, so the file holds {project} and {out},
    // which the editor fills in when it runs the command.
    put(hook / "hook.toml", fmt::format("id = \"{}\"\nname = \"{}\"\ngroup = \"desktop\"\naccess = \"open\"\n"
                                        "[export]\ncommand = \"bin/export.sh\"\n"
                                        "args = [\"--project\", \"{{project}}\", \"--out\", \"{{out}}\"]\n",
                                        id, name));
    // The arguments arrive as --project, path, --out, path, so the script takes the second and the
    // fourth. They must stay in step with the args line above.
    put(hook / "bin/export.sh", std::string("#!/bin/sh\nproject=\"$2\"; out=\"$4\"\n") + body);
    ::chmod((hook / "bin/export.sh").c_str(), 0755);
  }
  // The project and the output are given relative to root_. Passed on unchanged they would point
  // into the Hook's own folder, and the script's cp would fail.
  Outcome o = editor({"proj/hm", "--export", "out/hk", "--platform", "plainexp"});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.out, "Exported to " + (root_ / "out/hk/Garden").string() + "\n");
  EXPECT_EQ(slurp(root_ / "out/hk/Garden/zub.project"), slurp(project_folder / "zub.project"));
  EXPECT_EQ(names_in(root_ / "out/hk"), std::vector<std::string>{"Garden"});

  Outcome empty = editor({"proj/hm", "--export", "out/empty", "--platform", "emptyexp"});
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_EQ(last_line(empty.err), "zub-editor: the Empty export Hook completed without creating its output");
  // Neither an empty game folder nor a staging folder may remain. The check also passes if
  // out/empty itself doesn't exist.
  EXPECT_TRUE(names_in(root_ / "out/empty").empty());
}

// A file an export cannot remove: immutable as root (who ignores permissions), in a
// folder without write permission otherwise.
bool pin(const fs::path& file, bool on) {
  // Removing a file takes write permission on its folder, not on the file. With 0555 the folder
  // can still be listed and its files read, but nothing in it can be deleted.
  if (::geteuid() != 0) return ::chmod(file.parent_path().c_str(), on ? 0555 : 0755) == 0;
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first so that only the immutable one changes. If the read fails,
  // the write below is skipped, as it would otherwise clear the file's other flags. A file system
  // without these flags ends in false, and the test is skipped.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

class StuckPreviousExport : public ExportProgram {
 protected:
  // The pinned file sits under Garden until a later export moves that folder aside to
  // .Garden.zub-old, so a test that stops early may leave it in either place. It must be released
  // before the base class removes the tree, because an immutable file resists even root.
  void TearDown() override {
    // Whatever failed, the folder goes.
    for (const char* at : {"out/Garden/game/locked/inside.txt", "out/.Garden.zub-old/game/locked/inside.txt"})
      if (fs::exists(root_ / at)) pin(root_ / at, false);
    ExportProgram::TearDown();
  }
};

TEST_F(StuckPreviousExport, IsNamedAndNothingIsLeftBehind) {
  // A file the export itself wrote, so the folder stays one Zub may replace.
  project("garden", "proj");
  // Exported as game/locked/inside.txt, in a folder of its own: pinning changes the folder's mode
  // for a normal user, and nothing else is affected.
  put(root_ / "proj/locked/inside.txt", "x");
  ASSERT_EQ(editor({"proj", "--export", "out", "--platform", "linux"}).exit_code, 0);
  ASSERT_TRUE(fs::is_regular_file(root_ / "out/Garden/game/locked/inside.txt"));
  if (!pin(root_ / "out/Garden/game/locked/inside.txt", true)) GTEST_SKIP() << "this file system cannot pin a file";
  // The new export takes the place; the old one stays behind in part.
  Outcome second = editor({"proj", "--export", "out", "--platform", "linux"});
  // Failing to delete the previous export doesn't fail the new one, which is already in place by
  // then.
  ASSERT_EQ(second.exit_code, 0) << second.err;
  ASSERT_TRUE(fs::exists(root_ / "out/.Garden.zub-old"));

  // Now the old folder's name is taken by something that can't be removed, so this run stops and
  // says which folder is in the way.
  Outcome third = editor({"proj", "--export", "out", "--platform", "linux"});
  EXPECT_EQ(third.exit_code, 1);
  EXPECT_TRUE(last_line(third.err).starts_with("zub-editor: removing " + (root_ / "out/.Garden.zub-old").string() + ": "))
      << third.err;
  // No staging folder joins the two, and the second run's export stays usable.
  EXPECT_EQ(names_in(root_ / "out"), (std::vector<std::string>{".Garden.zub-old", "Garden"}));
  EXPECT_TRUE(fs::is_regular_file(root_ / "out/Garden/ZUB-LICENSE.txt"));

  // The file is reached through the old folder's name now, as it moved along with it. Once it is
  // released, the next run clears the leftover by itself.
  ASSERT_TRUE(pin(root_ / "out/.Garden.zub-old/game/locked/inside.txt", false));
  Outcome fourth = editor({"proj", "--export", "out", "--platform", "linux"});
  ASSERT_EQ(fourth.exit_code, 0) << fourth.err;
  EXPECT_EQ(names_in(root_ / "out"), std::vector<std::string>{"Garden"});
}

class SampleExport : public ExportProgram {
 protected:
  void SetUp() override {
    // root_ is set there, so this has to come before the key's path is built. If the key can't be
    // created, the failed assertion here keeps the test body from running.
    ExportProgram::SetUp();
    key_ = root_ / "keys/publisher.key";
    ASSERT_EQ(editor({"--new-key", key_.string()}).exit_code, 0);
  }
  // The sample in the source tree itself, not a copy. Tests that add files to the project or hand
  // over its folder as an output use project() instead.
  fs::path sample() const { return fs::path(ZUB_SOURCE_DIR) / "samples/courtyard"; }
  fs::path key_;
};

TEST_F(SampleExport, AnExportNeverReplacesOrHoldsItsProject) {
  // The game's folder is the output folder plus the title, Courtyard. So "games" leads to the
  // project itself, a "dist" inside the project to a folder within it, and "deep" to
  // deep/Courtyard, which holds the project in "work". The relation is the wording the message
  // uses for each.
  const struct {
    std::string what, project, out, destination, relation;
    std::vector<std::string> options;
  } rows[] = {
      {"into the parent", "games/Courtyard", "games", "games/Courtyard", "is", {"--protect", "encrypted"}},
      {"into the project", "games/Courtyard", "games/Courtyard/dist", "games/Courtyard/dist/Courtyard", "lies inside"},
      {"around the project", "deep/Courtyard/work", "deep", "deep/Courtyard", "holds"},
  };
  for (const auto& row : rows) {
    const fs::path folder = project("courtyard", row.project);
    std::vector<std::string> args{row.project, "--export", row.out, "--platform", "linux", "--key", key_.string()};
    args.insert(args.end(), row.options.begin(), row.options.end());
    Outcome o = editor(args);
    EXPECT_EQ(o.exit_code, 1) << row.what;
    EXPECT_EQ(last_line(o.err), "zub-editor: The export folder " + (root_ / row.destination).string() + " " +
                                    row.relation + " the project " + folder.string() +
                                    ". Choose an output folder outside the project.")
        << row.what;
    expect_untouched(folder);
    // Nothing was written beside the destination either.
    for (const std::string& name : names_in(root_ / row.out)) EXPECT_FALSE(name.starts_with(".")) << row.what << name;
    // Removes the first part of the path, such as "games" for "games/Courtyard". The next row
    // copies its project to the same place, and that copy would fail on files that already exist.
    fs::remove_all(root_ / fs::path(row.project).begin()->string());
  }
}

TEST_F(SampleExport, SpecialFilesAreLeftOutWithOneWarningAtEveryLevel) {
  const fs::path folder = project("courtyard", "proj");
  // Opening a pipe for reading waits until someone writes to it, so an export that treated this
  // one as a file would hang.
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((folder / "scripts/pipe2").c_str(), 0644), 0);
  // Links to nothing: a missing target, near or far, and links that loop. One whose
  // way leads out of the project is said to, though its target is missing too.
  fs::create_symlink(folder / "nowhere", folder / "dangling");
  fs::create_symlink(root_ / "nowhere/folder", folder / "scripts/far");
  fs::create_symlink("missing.png", folder / "scripts/dangling2");
  fs::create_symlink("loop", folder / "loop");
  // The link stays inside the project but ends at a pipe, so what counts is the kind of its
  // target.
  fs::create_symlink("../pipe", folder / "scripts/to_pipe");
  const std::vector<std::string> left_out{"pipe", "scripts/pipe2", "dangling", "scripts/dangling2", "loop",
                                          "scripts/to_pipe", "scripts/far"};
  for (const char* level : {"standard", "signed", "encrypted"}) {
    // The warnings are log lines, so this run needs a log level that lets them through.
    Outcome o = editor({"proj", "--export", "out", "--platform", "linux", "--protect", level, "--key", key_.string()},
                       "info");
    ASSERT_EQ(o.exit_code, 0) << level << o.err;
    for (const std::string& name : left_out)
      EXPECT_NE(o.err.find((folder / name).string() + " is left out of the game: " +
                           (name == "scripts/far" ? "the link points outside the project" : "it is not a regular file")),
                std::string::npos)
          << level << o.err;
    // Only a plain export has its files loose in game/, where they can be looked up by name.
    // symlink_status looks at the entry itself: a dangling link copied as a link would count as
    // absent if exists() followed it.
    if (std::string_view(level) == "standard") {
      EXPECT_TRUE(fs::is_regular_file(root_ / "out/Courtyard/game/zub.project"));
      for (const std::string& name : left_out)
        EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "out/Courtyard/game" / name))) << name;
    }
    fs::remove_all(root_ / "out");
  }
  fs::remove(folder / "loop");  // the clean-up's walk would stop at it
}

// A game pack holds names as text: names whose bytes are not UTF-8 would become one
// name there, so the export is refused, naming the file; a plain copy keeps them.
TEST_F(SampleExport, NamesThatAreNotTextAreRefusedInAPack) {
  const fs::path folder = project("courtyard", "proj");
  // The bytes FF and FE never occur in UTF-8, and the two names differ in nothing else. A
  // conversion that put one replacement character for both would make them the same name.
  put(folder / "scripts/a\xff.txt", "one");
  put(folder / "scripts/a\xfe.txt", "two");
  for (const char* level : {"signed", "encrypted"}) {
    Outcome o = editor({"proj", "--export", "out", "--platform", "linux", "--protect", level, "--key", key_.string()});
    EXPECT_EQ(o.exit_code, 1) << level;
    // The byte itself is shown, so the two names read apart.
    const std::string named = last_line(o.err);
    // Either file may be met first, as the order of a directory isn't fixed.
    const bool either = named.find((folder / "scripts").string() + "/a\\xFF.txt has a name that is not UTF-8 text") !=
                            std::string::npos ||
                        named.find((folder / "scripts").string() + "/a\\xFE.txt has a name that is not UTF-8 text") !=
                            std::string::npos;
    EXPECT_TRUE(either) << level << o.err;
    EXPECT_NE(named.find("which a game pack cannot hold; rename it"), std::string::npos) << level << o.err;
    EXPECT_FALSE(fs::exists(root_ / "out/Courtyard")) << level;
  }
  // Without --protect the files are copied under their own names, bytes and all, and both must
  // arrive with their own content.
  Outcome copied = editor({"proj", "--export", "out", "--platform", "linux"});
  ASSERT_EQ(copied.exit_code, 0) << copied.err;
  EXPECT_EQ(slurp(root_ / "out/Courtyard/game/scripts/a\xff.txt"), "one");
  EXPECT_EQ(slurp(root_ / "out/Courtyard/game/scripts/a\xfe.txt"), "two");
}

TEST_F(SampleExport, SignedLinuxExportRendersAndRefusesAChangedPayload) {
  const fs::path out = root_ / "out";
  Outcome o = editor({sample().string(), "--export", out.string(), "--platform", "linux", "--protect", "signed",
                      "--key", key_.string()});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  const fs::path game = out / "Courtyard";
  EXPECT_EQ(o.out, "Exported to " + game.string() + "\n");
  EXPECT_TRUE(fs::is_regular_file(game / "ZUB-LICENSE.txt"));
  // In a signed export the project's files are inside game.zubseal and not beside it.
  EXPECT_FALSE(fs::exists(game / "game"));
  std::string seal = slurp(game / "game.zubseal");
  // These entries stand in the seal as plain text, so a search finds them. The build entry must
  // carry the build id marker's text from its 14th character on.
  for (const std::string& meta : std::vector<std::string>{
           "platform=linux", "zub=0.1.5", "build=" + std::string(build_id_marker().substr(13))})
    EXPECT_NE(seal.find(meta), std::string::npos) << meta;
  EXPECT_EQ(fs::directory_iterator(out)->path(), game);  // no staging or old folder

  Outcome shot = play(game / "Courtyard", {"--screenshot", (root_ / "shot.png").string(), "--frames", "2", "--size",
                                           "64x48"});
  ASSERT_EQ(shot.exit_code, 0) << shot.err;
  EXPECT_TRUE(slurp(root_ / "shot.png").starts_with("\x89PNG"));

  // One flipped bit in the middle, with the length unchanged, must be enough for the player to
  // refuse the game and draw nothing.
  seal[seal.size() / 2] ^= 0x01;
  put(game / "game.zubseal", seal);
  Outcome refused = play(game / "Courtyard", {"--screenshot", (root_ / "bad.png").string()});
  EXPECT_EQ(refused.exit_code, 1);
  // The last line; the graphics device, started beside the check, may have named itself before.
  EXPECT_EQ(last_line(refused.err), "zub-player: the game data's signature is invalid (the files were changed)");
  EXPECT_FALSE(fs::exists(root_ / "bad.png"));
}

TEST_F(SampleExport, CompanionLibrariesTravelWithACopiedPlayer) {
  // The build links statically, so a stand-in library stands beside a copy of the player.
  fs::create_directories(root_ / "bin");
  fs::copy_file(ZUB_PLAYER, root_ / "bin/zub-player");
  // Plain text will do: the export copies the file without loading it, and the player, not linked
  // to it, still starts.
  put(root_ / "bin/libstand-in.so", "not really a library");
  // Calls the exporter directly instead of the editor program, so that the test can choose the
  // player and the folder its libraries lie in.
  ExportOptions o;
  o.player = PlayerFound{root_ / "bin/zub-player"};
  o.editor_folder = root_ / "bin";
  o.project_folder = sample();
  o.title = "Courtyard";
  o.output_folder = root_ / "out";
  o.key_file = key_;
  o.protection = ProtectionLevel::Signed;
  auto done = export_game(o);
  ASSERT_TRUE(done) << done.error().chain();
  // On success the result is the path of the finished game folder, so files and player are looked
  // up from there.
  EXPECT_EQ(slurp(*done / "libstand-in.so"), "not really a library");
  Outcome shot = play(*done / "Courtyard", {"--screenshot", (root_ / "shot.png").string(), "--frames", "1", "--size",
                                            "32x32"});
  EXPECT_EQ(shot.exit_code, 0) << shot.err;
}

TEST_F(SampleExport, KeyFileRefusalsAndEncryptedWeb) {
  // Valid but for the three bytes of a byte order mark before the first line. Index 3 is the key's
  // own line in a file made by --new-key.
  put(root_ / "bom.key", "\xEF\xBB\xBFzub-publisher-key-v1\n" + lines_of(slurp(key_))[3] + "\n");
  Outcome bom = editor({sample().string(), "--export", (root_ / "out").string(), "--platform", "linux", "--protect",
                        "signed", "--key", (root_ / "bom.key").string()});
  EXPECT_EQ(bom.exit_code, 1);
  EXPECT_EQ(last_line(bom.err), "zub-editor: not a Zub publisher key file");

  // CR LF line ends, spaces and extra comments read back the same key: the export's
  // player carries the same public key as one made with the original file.
  auto lines = lines_of(slurp(key_));
  // The comment even comes before the header line, the header has spaces on both sides, and a
  // blank line follows, so the reader can't depend on fixed line positions.
  put(root_ / "crlf.key", "# mine\r\n  " + lines[0] + "  \r\n\r\n# more\r\n" + lines[3] + "\r\n");
  std::string players[2];
  for (int i = 0; i < 2; ++i) {
    fs::path key = i == 0 ? key_ : root_ / "crlf.key";
    fs::path out = root_ / ("out" + std::to_string(i));
    Outcome o = editor({sample().string(), "--export", out.string(), "--platform", "linux", "--protect", "signed",
                        "--key", key.string()});
    ASSERT_EQ(o.exit_code, 0) << o.err;
    players[i] = slurp(out / "Courtyard/Courtyard");
  }
  // The whole executables are compared: everything else about the two exports is the same, so a
  // key read differently would show as a difference.
  EXPECT_EQ(players[0], players[1]);

  Outcome web = editor({sample().string(), "--export", (root_ / "web").string(), "--platform", "web", "--protect",
                        "encrypted"});
  EXPECT_EQ(web.exit_code, 1);
  EXPECT_TRUE(last_line(web.err).starts_with("zub-editor: Web builds can't be encrypted: ")) << web.err;
  // Refused before the output folder is made. No key is passed here, and the message is still the
  // one about encryption on the web.
  EXPECT_FALSE(fs::exists(root_ / "web"));
}

// A sealed package the player would refuse (over 4 GiB) is refused by the export,
// from the files' sizes, before any file is read.
TEST_F(SampleExport, AGameTooLargeToSealIsRefusedBeforeItIsRead) {
  const fs::path folder = project("courtyard", "proj");
  for (const char* name : {"big1.bin", "big2.bin"}) {
    const int fd = ::open((folder / name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // 2200 MiB is 2,306,867,200 bytes. Each file alone is below 4 GiB (4,294,967,296), but
    // together they come to 4,613,734,400, so only a check of the sum refuses them. The shift is
    // done in off_t because the result doesn't fit in an int.
    ASSERT_EQ(::ftruncate(fd, off_t{2200} << 20), 0);  // sparse: no disk is used
    ::close(fd);
  }
  for (const char* level : {"signed", "encrypted"}) {
    Outcome o = editor({"proj", "--export", "out", "--platform", "linux", "--protect", level, "--key", key_.string()});
    EXPECT_EQ(o.exit_code, 1) << level << o.err;
    EXPECT_NE(o.err.find("zub-editor: game.zubseal would be "), std::string::npos) << level << o.err;
    EXPECT_NE(o.err.find(" bytes (4 GiB) of a sealed package that a player opens"), std::string::npos) << level << o.err;
    EXPECT_FALSE(fs::exists(root_ / "out")) << level;  // not even the output folder
    EXPECT_LT(o.peak_rss_kib, 1L << 20) << level;  // under 1 GiB: the files were never read
  }
}

}  // namespace
}  // namespace zub::editor::testing
