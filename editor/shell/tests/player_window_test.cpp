/*
 * Checks how a player process is started from the folder of the editor program, and which Torvels
 * make a multiplayer test available. The fixture gives each test a scratch root with an editor
 * folder and a project folder. Tests that need a working player put a shell script there which
 * records its arguments in a file. The player runs as a process of its own, so they poll for that
 * file after the start message comes back.
 */
#include "zub/editor/shell/player_window.hpp"

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "zub/platform/process.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view k_missing =
    "zub-player wasn't found next to the editor. Reinstall Zub (or build it with "
    "cmake --build build --target zub-player).";

std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Gives up after 10 s and reads anyway: a file that never came yields an empty string, so the
// caller's expectation fails instead of the test hanging.
std::string wait_for_file(const fs::path& p) {
  auto until = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(p) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  return read_file(p);
}

class PlayerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running at the same time out of each other's
    // folders.
    root = fs::temp_directory_path() /
           ("zub_player_window_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    editor_dir = root / "editor dir";
    // A shell would split this name at the space and semicolon and expand $(x), so a record that
    // matches it shows the path arrived untouched.
    project = root / "my project; $(x)";
    fs::create_directories(editor_dir);
    fs::create_directories(project);
  }
  void TearDown() override { fs::remove_all(root); }

  // A zub-player that writes its argument count and arguments, one a line.
  void fake_player(const fs::path& record) {
    fs::path p = editor_dir / "zub-player";
    // The record is written under a .tmp name and then renamed, because wait_for_file reads as
    // soon as the final name exists and could otherwise see half of it.
    std::ofstream(p) << "#!/bin/sh\n{ echo $#; for a in \"$@\"; do echo \"$a\"; done; } > '" << record.string()
                     << ".tmp'\nmv '" << record.string() << ".tmp' '" << record.string() << "'\n";
    fs::permissions(p, fs::perms::owner_all);
  }

  fs::path root, editor_dir, project;
};

TEST_F(PlayerWindowTest, PlayerBesideACopiedProgramGetsTheProjectAsItsOnlyArgument) {
  fs::path probe = editor_dir / "zub-editor";
  fs::copy_file(ZUB_PLAYER_PROBE, probe);
  fs::permissions(probe, fs::perms::owner_all);
  fs::path record = root / "args";
  fake_player(record);

  struct Row {
    std::vector<std::string> extra;
    std::string status;
  } rows[] = {
      {{}, "Opened another player window.\n"},
      {{"unsaved"},
       "Opened another player window. It uses the saved scene, so save to include your latest changes.\n"},
  };
  for (const auto& r : rows) {
    // Without this the second row would read the first row's record at once.
    fs::remove(record);
    std::vector<std::string> args{project.string()};
    args.insert(args.end(), r.extra.begin(), r.extra.end());
    auto out = platform::run(platform::Command{.program = probe, .args = args, .out = platform::Stdio::pipe});
    ASSERT_TRUE(out) << out.error().chain();
    EXPECT_EQ(out->out, r.status);
    // The leading 1 is the script's argument count: "unsaved" in the second row changes the
    // message but does not reach the player.
    EXPECT_EQ(wait_for_file(record), "1\n" + project.string() + "\n");
  }
}

TEST_F(PlayerWindowTest, MissingPlayer) {
  fs::path editor = editor_dir / "zub-editor";
  EXPECT_EQ(start_player_window(project, true, editor), k_missing);
  EXPECT_EQ(start_player_window(project, true, std::nullopt), k_missing);
  EXPECT_EQ(start_player_window(project, true, fs::path("zub-editor")), k_missing);  // no parent folder
  fs::create_directories(editor_dir / "zub-player");  // a folder does not count
  EXPECT_EQ(start_player_window(project, true, editor), k_missing);
}

TEST_F(PlayerWindowTest, PlayerThatCannotStart) {
  std::ofstream(editor_dir / "zub-player") << "not a program\n";
  // The file exists but has no execute bit, so this is a failed start and not a missing player.
  fs::permissions(editor_dir / "zub-player", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(start_player_window(project, true, editor_dir / "zub-editor"),
            "Couldn't start zub-player: Permission denied");
}

TEST_F(PlayerWindowTest, TwoClicksStartTwoPlayers) {
  // Separate records prove that the second call started a player too.
  fs::path a = root / "a", b = root / "b";
  fake_player(a);
  EXPECT_EQ(start_player_window(project, true, editor_dir / "zub-editor"), "Opened another player window.");
  EXPECT_FALSE(wait_for_file(a).empty());
  fake_player(b);
  EXPECT_EQ(start_player_window(project, true, editor_dir / "zub-editor"), "Opened another player window.");
  EXPECT_FALSE(wait_for_file(b).empty());
}

TorvelInfo with_permissions(std::vector<std::string> permissions) {
  TorvelInfo t;
  t.permissions = std::move(permissions);
  return t;
}

TEST(MultiplayerTest, NetworkClientPermission) {
  using List = std::vector<TorvelInfo>;
  struct Row {
    const char* name;
    List list;
    bool available;
  } rows[] = {
      {"no Torvels", {}, false},
      {"other permissions", {with_permissions({"fs.read", "network"})}, false},
      {"case differs", {with_permissions({"Network.Client"})}, false},
      {"one among several", {with_permissions({}), with_permissions({"x", "network.client"})}, true},
  };
  // The name must match whole and in case, in any one Torvel of the list: "network" alone is not
  // enough.
  for (const auto& r : rows) EXPECT_EQ(multiplayer_test_available(r.list), r.available) << r.name;
}

}  // namespace
}  // namespace zub::editor
