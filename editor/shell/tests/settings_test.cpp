/*
 * Checks reading and writing of the editor's settings files, theme.txt and recent.txt, and the
 * choice of the default projects folder. Each test gets its own scratch directory, with the
 * settings folder and the made-up projects as separate branches under it. The readers are fed
 * files written byte by byte here, and the writers are judged both by the raw bytes they leave and
 * by reading those back. SetUp names the settings folder without creating it, so the first write
 * in a test has to make it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "scoped_env.hpp"
#include "zub/editor/shell/settings.hpp"

namespace zub::editor {
namespace {
namespace fs = std::filesystem;

// Binary mode keeps line endings as they are for the byte comparisons. A file that can't be opened
// gives an empty string, so a missing file fails a comparison with real text.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, std::string_view text) {
  // Tests delete the settings folder between rows, so the parents are made again on each write.
  // The stream below is a temporary, closed at the end of its statement, so the text is in the
  // file before a reader opens it.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("zub_settings_test_" + std::to_string(rd()));
    fs::create_directories(root_);
    // The temp directory may itself be reached through a link. Remembered projects come back with
    // links resolved, so the expected paths must start from a resolved root too.
    root_ = fs::canonical(root_);
    folder_ = root_ / "settings" / "Zub";
  }
  void TearDown() override { fs::remove_all(root_); }

  // An empty zub.project is enough for the reader to take a folder as a project. The name may hold
  // slashes, line breaks or bytes that are not UTF-8.
  fs::path project(std::string_view name) {
    fs::path p = root_ / "projects" / name;
    write_file(p / "zub.project", "");
    return p;
  }
  std::vector<fs::path> files_in_folder() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder_)) out.push_back(e.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path root_;
  fs::path folder_;
};

TEST_F(Settings, ThemeFileTable) {
  // No value stands for a missing file. Spaces, tabs and line ends around the word are ignored,
  // but its case counts, and text after an inner line break makes it something other than light.
  const std::pair<std::optional<std::string_view>, bool> rows[] = {
      {std::nullopt, false}, {"light", true}, {" light\r\n", true}, {"\tlight  ", true}, {"Light", false},
      {"LIGHT", false},      {"", false},     {"dark", false},      {"light\nx", false}, {"\xff light", false},
  };
  for (auto [text, light] : rows) {
    fs::remove_all(folder_);
    if (text) write_file(folder_ / "theme.txt", *text);
    EXPECT_EQ(read_theme_setting(folder_), light) << (text ? *text : "(no file)");
  }
  EXPECT_FALSE(read_theme_setting(std::nullopt));
  fs::remove_all(folder_);
  fs::create_directories(folder_ / "theme.txt");  // a folder in the file's place
  EXPECT_FALSE(read_theme_setting(folder_));
}

TEST_F(Settings, ThemeWriterReplacesThroughATemporarySibling) {
  save_theme_setting(true, folder_);  // creates the folder
  EXPECT_EQ(read_file(folder_ / "theme.txt"), "light");
  EXPECT_TRUE(read_theme_setting(folder_));
  save_theme_setting(false, folder_);
  EXPECT_EQ(read_file(folder_ / "theme.txt"), "dark");
  // Two saves have run by now, so a temporary file left behind by either would show up here.
  EXPECT_EQ(files_in_folder(), std::vector<fs::path>{"theme.txt"});
  save_theme_setting(true, std::nullopt);  // no folder: nothing to do, no crash
}

TEST_F(Settings, RecentReaderKeepsProjectFoldersInFileOrder) {
  fs::path a = project("a"), b = project("b");
  fs::path plain = root_ / "projects" / "not-a-project";
  fs::create_directories(plain);
  fs::path folder_file = project("c");
  // project() made a plain file of this name, which must go before a folder can take its place.
  fs::remove(folder_file / "zub.project");
  fs::create_directories(folder_file / "zub.project");  // a folder, not a file
  const std::string a_text = a.string(), b_text = b.string();
  struct Row {
    std::string text;
    std::vector<fs::path> expected;
  };
  // In the row that starts with \xff, the first line is dropped for that byte, b is kept without
  // its \r, \xc3( is a broken two-byte character and is dropped, and the last line gives a: {b,
  // a}.
  const Row rows[] = {
      {a_text + "\n" + b_text, {a, b}},
      {b_text + "\r\n" + a_text + "\r\n", {b, a}},
      {a_text + "\n" + a_text, {a, a}},  // the reader removes no duplicates
      {a_text + " \n" + b_text, {b}},    // trailing spaces name another folder
      {"\n\n" + a_text + "\n\n", {a}},
      {plain.string() + "\n" + folder_file.string() + "\n" + (root_ / "gone").string(), {}},
      {a_text + "\n\xff", {a}},  // a line that is not UTF-8 is skipped alone
      {"\xff" + a_text + "\n" + b_text + "\r\n\xc3(\n" + a_text, {b, a}},
      {a_text + "\n" + b_text + "\xe2\x82", {a}},  // cut short in a character
      {"", {}},
  };
  for (const Row& r : rows) {
    write_file(folder_ / "recent.txt", r.text);
    EXPECT_EQ(read_recent_projects(folder_), r.expected) << r.text;
  }
  EXPECT_TRUE(read_recent_projects(std::nullopt).empty());
  fs::remove(folder_ / "recent.txt");
  EXPECT_TRUE(read_recent_projects(folder_).empty());
  fs::create_directories(folder_ / "recent.txt");
  EXPECT_TRUE(read_recent_projects(folder_).empty());
}

// A line that is not UTF-8 costs only itself: opening a project rewrites the file
// with the other folders still in it.
TEST_F(Settings, RecentRewriteKeepsTheLinesAroundABadOne) {
  fs::path a = project("a"), b = project("b"), c = project("c");
  write_file(folder_ / "recent.txt", a.string() + "\n/tmp/caf\xe9\n" + b.string());
  std::vector<fs::path> list = read_recent_projects(folder_);
  ASSERT_EQ(list, (std::vector<fs::path>{a, b}));
  // The list passed in is the one just read, so the rewrite holds c first, then a and b, and the
  // bad line is gone from the file.
  remember_recent_project(list, c, folder_);
  EXPECT_EQ(read_file(folder_ / "recent.txt"), c.string() + "\n" + a.string() + "\n" + b.string());
  EXPECT_EQ(read_recent_projects(folder_), (std::vector<fs::path>{c, a, b}));
}

// Folder names the list file cannot hold as text stay out of it; the others survive.
TEST_F(Settings, RecentFileKeepsOnlyNamesThatReadBack) {
  const struct {
    std::string name;
    bool written;
  } rows[] = {{"plain", true}, {"caf\xC3\xA9", true}, {"latin1-caf\xE9", false}, {"cut-\xE2\x82", false},
              {"emoji-\xF0\x9F\x8E\xAE", true}};
  std::vector<fs::path> list;
  std::vector<fs::path> kept;
  for (const auto& row : rows) {
    // Creating the two names that are not UTF-8 needs a file system that accepts any bytes.
    fs::path made = project(row.name);
    remember_recent_project(list, made, folder_);
    // The newest project comes first, so kept is built from the front: emoji, café, plain. The
    // list in memory holds five entries while the file holds these three.
    if (row.written) kept.insert(kept.begin(), fs::canonical(made));
  }
  EXPECT_EQ(list.size(), std::size(rows));  // this run still offers every one
  EXPECT_EQ(read_recent_projects(folder_), kept);
}

TEST_F(Settings, RememberedProjectsStayUniqueAndTen) {
  std::vector<fs::path> list;
  std::vector<fs::path> made;
  // Eleven projects go into a list of ten: p10 ends up in front, p1 at the back, and p0 falls out.
  for (int i = 0; i < 11; ++i) {
    made.push_back(project("p" + std::to_string(i)));
    remember_recent_project(list, made.back(), folder_);
  }
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), made[10]);
  EXPECT_EQ(list.back(), made[1]);
  std::string text = read_file(folder_ / "recent.txt");
  // Ten paths are joined by nine line breaks, with none after the last.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
  EXPECT_FALSE(text.ends_with('\n'));
  EXPECT_EQ(read_recent_projects(folder_), list);

  // The same folder spelled another way moves to the front once.
  fs::path other_spelling = root_ / "projects" / "." / "p5" / ".." / "p5";
  // The dots resolve to p5, which is already listed, so it moves to the front and the length stays
  // ten.
  remember_recent_project(list, other_spelling, folder_);
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), made[5]);
  EXPECT_EQ(std::count(list.begin(), list.end(), made[5]), 1);
  EXPECT_EQ(read_recent_projects(folder_), list);
  EXPECT_EQ(files_in_folder(), std::vector<fs::path>{"recent.txt"});

  // A link to a project is remembered as the project itself.
  fs::create_directory_symlink(made[7], root_ / "link7");
  remember_recent_project(list, root_ / "link7", folder_);
  EXPECT_EQ(list.front(), made[7]);
  EXPECT_EQ(std::count(list.begin(), list.end(), made[7]), 1);

  // Without a settings folder only the list changes.
  std::vector<fs::path> memory_only;
  // This folder doesn't exist, so its path can't be resolved on disk, yet it is still listed as
  // given.
  remember_recent_project(memory_only, root_ / "missing" / "x", std::nullopt);
  EXPECT_EQ(memory_only, std::vector<fs::path>{root_ / "missing" / "x"});
}

TEST_F(Settings, FolderNameWithALineBreakStaysOutOfTheList) {
  std::vector<fs::path> list;
  fs::path plain = project("plain");
  remember_recent_project(list, plain, folder_);
  // Written one a line, "evil\n/etc" would come back as two entries.
  fs::path broken = project("evil\n" + plain.string());
  // The second line of this name is the full path of plain, a real project, so the reader's own
  // check would not catch a split entry. Unlike a name that is not UTF-8, this one is kept out of
  // the list in memory as well.
  remember_recent_project(list, broken, folder_);
  EXPECT_EQ(list, std::vector<fs::path>{plain});
  EXPECT_EQ(read_file(folder_ / "recent.txt"), plain.string());
}

// A settings file that is a FIFO, a device or too large reads as missing, at once.
TEST_F(Settings, UnreadableSettingsFilesGiveTheDefaults) {
  fs::path p = project("kept");
  for (const char* name : {"theme.txt", "recent.txt"}) {
    fs::create_directories(folder_);
    // Opening a FIFO to read normally waits for a writer, and none ever comes here, so a reader
    // that just opened the file would hang the test.
    ASSERT_EQ(::mkfifo((folder_ / name).c_str(), 0600), 0);
    EXPECT_FALSE(read_theme_setting(folder_));
    EXPECT_TRUE(read_recent_projects(folder_).empty());
    fs::remove(folder_ / name);
    // The link leads to a device that never ends, so reading until end of file would not return.
    fs::create_symlink("/dev/zero", folder_ / name);
    EXPECT_FALSE(read_theme_setting(folder_));
    EXPECT_TRUE(read_recent_projects(folder_).empty());
    fs::remove(folder_ / name);
  }
  // Over a megabyte: too large for a settings file, whatever it begins with.
  write_file(folder_ / "theme.txt", "light" + std::string(1 << 20, ' '));
  // Trimmed, this text would be exactly light, so only the size limit can make the answer false.
  EXPECT_FALSE(read_theme_setting(folder_));
  write_file(folder_ / "recent.txt", p.string() + "\n" + std::string(1 << 20, 'x'));
  EXPECT_TRUE(read_recent_projects(folder_).empty());
}

TEST_F(Settings, SettingsFileWriterFailsWithoutTouchingTheOldFile) {
  ASSERT_TRUE(write_settings_file(folder_, "recent.txt", "one"));
  // The old file itself stays writable. What is denied is creating or renaming an entry in the
  // folder, which a replacement through a sibling needs.
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  auto denied = write_settings_file(folder_, "recent.txt", "two");
  // Given back before the checks, so that a failed assertion still leaves a folder TearDown can
  // delete.
  fs::permissions(folder_, fs::perms::owner_all);
  if (::geteuid() != 0) {  // root writes anywhere
    ASSERT_FALSE(denied);
    EXPECT_EQ(read_file(folder_ / "recent.txt"), "one");
  }
  // A plain file where the folder should be.
  write_file(root_ / "blocked", "x");
  EXPECT_FALSE(write_settings_file(root_ / "blocked" / "Zub", "theme.txt", "dark"));
}

using test_support::ScopedEnv;

TEST_F(Settings, DefaultProjectsFolder) {
  fs::path home = root_ / "home";
  fs::create_directories(home);
  // These variables are pinned so that the answers don't depend on the machine running the test.
  ScopedEnv profile("USERPROFILE", std::nullopt);
  ScopedEnv home_env("HOME", home.string());
  ScopedEnv xdg("XDG_DOCUMENTS_DIR", std::nullopt);
  EXPECT_EQ(default_projects_folder(), home / "Zub Projects");
  fs::create_directories(home / "Documents");
  EXPECT_EQ(default_projects_folder(), home / "Documents" / "Zub Projects");
  {
    ScopedEnv docs("XDG_DOCUMENTS_DIR", (root_ / "Dokumente").string());
    // The fallback is the home folder itself, although home/Documents exists by now.
    EXPECT_EQ(default_projects_folder(), home / "Zub Projects");  // named but missing
    fs::create_directories(root_ / "Dokumente");
    EXPECT_EQ(default_projects_folder(), root_ / "Dokumente" / "Zub Projects");
  }
  ScopedEnv no_home("HOME", std::nullopt);
  // With no home to start from, the result is a relative path.
  EXPECT_EQ(default_projects_folder(), fs::path("Zub Projects"));
}

}  // namespace
}  // namespace zub::editor
