// The zub-editor program run as a process, the way a user or a script runs it.

#include <sys/stat.h>

#include <fstream>
#include <random>
#include <regex>

#include <gtest/gtest.h>

#include "process.hpp"

namespace zub::editor {
namespace {
namespace fs = std::filesystem;
using player::testing::Outcome;

// Binary mode keeps the bytes as they are on disk, which the unchanged-key check relies on. A file
// that can't be opened gives an empty string, not an error.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lines of standard error that are the program's own failure lines (the log has its own).
std::vector<std::string> failure_lines(const std::string& err) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The last line counts even without a newline at its end. A text ending in a newline leaves
  // start equal to the size, so no empty line follows it.
  while (start < err.size()) {
    std::size_t nl = err.find('\n', start);
    // With no further newline the count is npos itself, since subtracting start from npos would
    // only by luck mean "to the end".
    std::string line = err.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // The hyphen matters: log lines name their target `zub_editor`, with an underscore, so they
    // don't match. The prefix must also open the line.
    if (line.starts_with("zub-editor: ")) out.push_back(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// Gives each test a scratch folder and starts the program inside it with an environment of its
// own. Tests can thus pass relative paths such as "out" and look for the result under root_.
class EditorProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The random number keeps test processes running at the same time out of each other's folders.
    root_ = fs::temp_directory_path() / ("zub_editor_program_" + std::to_string(rd()));
    // Only the home folder is made here. A test that needs a project folder or a key folder to
    // exist creates it itself.
    fs::create_directories(root_ / "home");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The settings folder is $root/config/Zub; nothing of the real user's is read.
  Outcome run(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    // insert leaves keys that are already present alone, so a variable the test passes in env wins
    // over these defaults.
    env.insert({{"APPDATA", ""},
                {"USERPROFILE", ""},
                {"HOME", (root_ / "home").string()},
                {"XDG_CONFIG_HOME", (root_ / "config").string()}});
    // The working folder is root_, so the argument "out" means root_/out and nothing is written
    // where the tests were started.
    return player::testing::run({.program = ZUB_EDITOR, .args = std::move(args), .folder = root_, .env = env});
  }

  fs::path root_;
};

// Version and help win wherever they stand among the arguments, and over other work that was asked
// for.
TEST_F(EditorProgram, VersionAndHelp) {
  Outcome version = run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "zub-editor 0.1.5\n");
  Outcome help = run({"proj", "-h"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out, "zub-editor 0.1.5\nusage: zub-editor [project-folder]\n");
  // An unknown word before -V and a --new-key after it change nothing: the version is printed and
  // the key isn't made. The relative path "k" would have appeared as root_/k.
  EXPECT_EQ(run({"unknown", "-V", "--new-key", "k"}).out, "zub-editor 0.1.5\n");
  EXPECT_FALSE(fs::exists(root_ / "k"));
}

TEST_F(EditorProgram, NewKeyIsCreatedOnceAndOwnerOnly) {
  // The folder k doesn't exist yet, so the program has to create the parent folder as well as the
  // key.
  fs::path key = root_ / "k" / "publisher.key";
  // Export options and a project folder are ignored beside --new-key.
  Outcome first = run({"proj", "--export", "out", "--new-key", key.string()});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  std::smatch m;
  // regex_match must cover the whole output, so any extra text on standard output fails the test.
  // Group 1 is the path, group 2 the key's id as four groups of four hex digits.
  const std::regex line("Created publisher key (.*) \\(([0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4})\\)\n");
  ASSERT_TRUE(std::regex_match(first.out, m, line)) << first.out;
  EXPECT_EQ(m[1].str(), key.string());
  // Kept to show after the second run that the existing key wasn't rewritten.
  std::string bytes = read_file(key);
  // The id shown to the user has to be the one recorded in the file, on a line of its own.
  EXPECT_NE(bytes.find("# public: " + m[2].str() + "\n"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_FALSE(fs::exists(root_ / "out"));

  // The same path again: the run must fail and leave the first key as it was, since a replaced
  // private key could not be recovered.
  Outcome second = run({"--new-key", key.string()});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.out, "");
  auto lines = failure_lines(second.err);
  ASSERT_EQ(lines.size(), 1u) << second.err;
  // Only the start of the line is compared; the reason after the path is left open.
  EXPECT_TRUE(lines[0].starts_with("zub-editor: creating " + key.string() + ": ")) << lines[0];
  EXPECT_EQ(read_file(key), bytes);
  // One entry in the folder means that neither run left a temporary file beside the key.
  EXPECT_EQ(std::distance(fs::directory_iterator(key.parent_path()), fs::directory_iterator()), 1);
}

// Each row must end with exit code 1, nothing on standard output and exactly one failure line, and
// none of them may create the output folder.
TEST_F(EditorProgram, ExportRefusals) {
  struct Row {
    std::vector<std::string> args;
    // The whole failure line expected. Empty means that only the number of lines is checked, not
    // the wording.
    std::string line;
  };
  const Row rows[] = {
      {{"--export", "out"}, "zub-editor: pass the project folder to export"},
      {{"proj", "--export", "out", "--platform", "Linux"}, "zub-editor: unknown platform `Linux`"},
      {{"proj", "--export", "out", "--protect", "foo"},
       "zub-editor: unknown protection `foo` (use standard, signed or encrypted)"},
      {{"proj", "--export", "out", "--platform", "web", "--protect", "encrypted"},
       "zub-editor: Web builds can't be encrypted: every visitor's browser would need the decryption key, so it "
       "would only hide files from people who don't look. Use Signed: it still guarantees players get exactly your "
       "build."},
      {{"missing", "--export", "out", "--platform", "macos", "--protect", "signed"}, ""},  // fails opening
  };
  for (const Row& r : rows) {
    Outcome o = run(r.args);
    EXPECT_EQ(o.exit_code, 1) << r.line;
    EXPECT_EQ(o.out, "");
    auto lines = failure_lines(o.err);
    // An assertion and not an expectation, because lines[0] below would be out of range without a
    // line.
    ASSERT_EQ(lines.size(), 1u) << o.err;
    if (!r.line.empty()) {
      EXPECT_EQ(lines[0], r.line);
    }
  }
  EXPECT_FALSE(fs::exists(root_ / "out"));
}

TEST_F(EditorProgram, ExportOfAnOpenedProjectNamesTheFolder) {
  fs::path project = root_ / "basic";
  // The export runs on a copy, so nothing it might write into the project reaches the source tree.
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/state/tests/projects/basic", project, fs::copy_options::recursive);
  Outcome o = run({project.string(), "--export", (root_ / "out").string(), "--platform", "linux"});
  EXPECT_EQ(o.exit_code, 0) << o.err;
  // The folder inside the output folder is "Basic", while the copied project folder is "basic":
  // the printed path isn't just the project folder's name appended.
  EXPECT_EQ(o.out, "Exported to " + (root_ / "out" / "Basic").string() + "\n");
  EXPECT_TRUE(fs::is_directory(root_ / "out" / "Basic" / "game"));
}

TEST_F(EditorProgram, FailuresAreLoggedUnderTheEditorTarget) {
  // NO_COLOR keeps escape codes out of the text, so the target and message can be searched for as
  // one plain string.
  Outcome logged = run({"--export", "out"}, {{"SPDLOG_LEVEL", "info"}, {"NO_COLOR", "1"}});
  EXPECT_NE(logged.err.find("zub_editor: pass the project folder to export\n"), std::string::npos) << logged.err;
  EXPECT_EQ(logged.err.find('\x1b'), std::string::npos);  // no colour codes
  // With logging off the failure line is still there and is all of standard error, so a user sees
  // the reason whatever the log level is.
  Outcome quiet = run({"--export", "out"}, {{"SPDLOG_LEVEL", "off"}});
  EXPECT_EQ(quiet.err, "zub-editor: pass the project folder to export\n");
}

TEST_F(EditorProgram, NativeTorvelHostOnlyAsTheFirstArgument) {
  // No display: the host's message box cannot open and never waits for a click.
  const std::map<std::string, std::string> headless{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
  fs::create_directories(root_ / "proj");
  // The rows give the switch no value, one value and three values. The host wants exactly a
  // project and an id, so all three get the same message.
  for (std::vector<std::string> args : {std::vector<std::string>{"--native-torvel-host"},
                                        {"--native-torvel-host", (root_ / "proj").string()},
                                        {"--native-torvel-host", (root_ / "proj").string(), "zub.shader", "x"}}) {
    Outcome host = run(args, headless);
    EXPECT_EQ(host.exit_code, 1) << args.size();
    EXPECT_EQ(failure_lines(host.err).size(), 1u) << host.err;
    EXPECT_NE(host.err.find("zub-editor: Expected a project and Torvel ID"), std::string::npos) << host.err;
    EXPECT_EQ(host.out, "") << "no log lines";
  }
  // After a project folder the switch is only another project folder.
  Outcome later = run({"proj", "--native-torvel-host", "--version"});
  // In second place the switch doesn't start the host, so --version after it is still obeyed and
  // the run succeeds.
  EXPECT_EQ(later.exit_code, 0);
  EXPECT_EQ(later.out, "zub-editor 0.1.5\n");
}

}  // namespace
}  // namespace zub::editor
