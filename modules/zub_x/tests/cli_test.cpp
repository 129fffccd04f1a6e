// Runs the built zub-x runner on small scripts and checks what it prints and
// how it exits.

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  // Stays -1 when the runner did not exit by itself, for example when a signal ended it, so it
  // matches none of the statuses the tests expect (0, 1 and 2).
  int exit_code = -1;
  std::string out, err;
};

// Reads in binary so that output is compared byte for byte. A file that cannot be opened gives an
// empty string, the same as an empty file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    runner_ = fs::path(ZUB_BINARY_DIR) / "modules/zub_x/zub-x";
    ASSERT_TRUE(fs::exists(runner_)) << runner_ << " is missing: build the zub-x target";
    // The process id keeps test processes running at the same time apart. Tests within one process
    // reuse the path, which TearDown has removed in between.
    dir_ = fs::path(::testing::TempDir()) / ("zub_x_cli_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& text) {
    fs::path p = dir_ / name;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the runner starts. Writing a name again replaces its old text.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  Outcome run(const std::string& args) {
    fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    // `args` goes to the shell as it stands, so callers pass paths through quoted(). Separate
    // files keep the two output streams apart.
    std::string cmd = "'" + runner_.string() + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    int status = std::system(cmd.c_str());
    Outcome r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  static std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

  fs::path runner_, dir_;
};

TEST_F(Cli, DisplayGoesToStandardOutput) {
  fs::path script = write("hello.zx",
                          "INTEGER CREATE Twice(INTEGER n)[ GIVE n * 2 ]\n"
                          "DISPLAY[\"Hello\", Twice(21)]\n"
                          "GRAB i IN 3[ DISPLAY(i) ]\n");
  Outcome r = run(quoted(script));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Hello 42\n0\n1\n2\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Cli, TakeFindsFilesNextToTheScript) {
  write("lib.x", "INTEGER CREATE Seven()[ GIVE 7 ]\n");
  fs::path script = write("main.x", "TAKE \"lib.x\"\nDISPLAY[Seven()]\n");
  Outcome r = run(quoted(script));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "7\n");
}

// A FIFO in a script's or a taken file's place would wait for a writer for ever; it is
// no file.
TEST_F(Cli, OnlyRegularFilesAreRead) {
  // Mode 0600 lets the owner open the FIFO, so a refusal is not about permissions. A runner that
  // opened it for reading would block this test inside std::system.
  ASSERT_EQ(::mkfifo((dir_ / "lib.x").c_str(), 0600), 0);
  fs::path script = write("main.x", "TAKE \"lib.x\"\nDISPLAY[1]\n");
  Outcome taken = run(quoted(script));
  EXPECT_EQ(taken.exit_code, 1);
  EXPECT_EQ(taken.err, script.string() + ":1: cannot TAKE \"lib.x\": file not found\n");
  Outcome direct = run(quoted(dir_ / "lib.x"));
  EXPECT_EQ(direct.exit_code, 1);
  EXPECT_EQ(direct.err, "zub-x: cannot read " + (dir_ / "lib.x").string() + "\n");
}

TEST_F(Cli, ErrorsGoToStandardErrorWithTheirPosition) {
  struct Row {
    std::string source;
    std::string out;
    std::string err;  // after "<path>:"
  };
  // A syntax error is found before anything runs, so the first row prints no 1, and it carries
  // line and column (`=` is at 2:3). Division by zero arises while running: "before" is already
  // out, and only the line is given.
  const Row rows[] = {
      {"DISPLAY[1]\nx = 2\n", "", "2:3: x assigns with ':' (e.g. `Score: Score + 1`); use '==' to compare\n"},
      {"IF x [ ]\n", "", "1:4: expected `(` after IF, found name `x`\n"},
      {"DISPLAY[\"before\"]\nDISPLAY[1 / 0]\n", "before\n", "2: division by zero\n"},
  };
  for (const Row& row : rows) {
    fs::path script = write("broken.zx", row.source);
    Outcome r = run(quoted(script));
    EXPECT_EQ(r.exit_code, 1) << row.source;
    EXPECT_EQ(r.out, row.out) << row.source;
    EXPECT_EQ(r.err, script.string() + ":" + row.err) << row.source;
  }
}

TEST_F(Cli, BadCommandLines) {
  // Status 2 marks wrong usage, while a script that cannot be read ends with 1 like any other
  // script error.
  Outcome none = run("");
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_NE(none.err.find("usage: zub-x"), std::string::npos);
  Outcome missing = run(quoted(dir_ / "no-such-file.zx"));
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
  EXPECT_EQ(missing.out, "");
}

}  // namespace
