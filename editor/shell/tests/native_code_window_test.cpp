// Native code a project carries, met the way a user meets it: the real editor opens a
// project whose MCP Torvel was installed and signed with a key its author made up.
// Nothing of it runs unless the user says Yes in the native-code box.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "editor_window.hpp"
#include "loopback_port.hpp"
#include "package_writer.hpp"
#include "zub/torvel/install.hpp"
#include "zub/torvel/native_trust.hpp"
#include "zub/torvel/package.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;
namespace tt = torvel::test;
using player::testing::Launch;
using player::testing::Outcome;

constexpr std::string_view mcp_manifest = R"(schema = 1
[torvel]
id = "zub.mcp"
name = "MCP server"
publisher = "zub"
description = "d"
version = "1.0.0"
license = "MIT"
zub = "*"
platforms = ["linux"]
architectures = ["x86_64"]
permissions = ["native", "editor.ui"]
[entry.native]
linux-x86_64 = "bin/server"
)";

class NativeCodeWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::have_window_tools()) GTEST_SKIP() << "Xvfb, xdotool, xprop or xwininfo is missing";
    std::random_device rd;
    folder_ = fs::temp_directory_path() / ("zub_native_code_window_" + std::to_string(rd()));
    fs::create_directories(folder_);
    // The server's port follows the project folder's name: one that a listener could take.
    project_ = testing::folder_with_free_mcp_port(folder_, "garden");
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", project_, fs::copy_options::recursive);
    std::ofstream(project_ / "zub.project", std::ios::app) << "\n[mcp]\nenabled = true\n";
    install("#!/bin/sh\necho \"$@\" > \"" + (folder_ / "server_ran").string() + "\"\nsleep 60\n");
  }
  // Installed as the Torvel Manager installs it, but signed with a key made on the spot;
  // the package's SHA-256.
  std::string install(const std::string& server) {
    const std::string package = tt::write_tar_gz(
        {tt::file("torvel.toml", std::string(mcp_manifest)), tt::file("bin/server", server)});
    const tt::TestKey made_up = tt::make_test_key("made-up", 42);
    auto release = tt::release_for(mcp_manifest, package, &made_up);
    auto ok = torvel::install_torvel_checked(project_, release, tt::bytes_of(package), {{made_up.publisher_key()}},
                                             "made up");
    EXPECT_TRUE(ok) << ok.error().chain();
    return release.package.sha256;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  fs::path folder_, project_;
};

TEST_F(NativeCodeWindow, AProjectsOwnServerDoesNotRunUnlessAccepted) {
  // The editor's log goes to a file the script watches: the question comes only once
  // the package is checked, which under load takes longer than any fixed wait.
  const fs::path log = folder_ / "editor.err";
  const std::string command =
      std::string("\"") + ZUB_EDITOR + "\" \"" + project_.string() + "\" 2>\"" + log.string() + "\"";
  // Where the system can show the native-code box (zenity, or X core fonts for SDL's
  // own), it is found by its title, its width printed and No answered; elsewhere the
  // question is a card in the editor's window, answered No with Escape there. The box
  // blocks the editor's frames, so a key meant for it must never go to the window.
  // xdotool's name search misses titles set as UTF-8, so xwininfo finds the box.
  const std::string actions =
      "box=; asked=; for i in $(seq 1 480); do "
      "  box=$(xwininfo -root -tree 2>/dev/null | grep 'Run native Torvel editor' | awk '{print $1; exit}'); "
      "  [ -n \"$box\" ] && break; "
      "  grep -q 'waits for an answer in the window' '" + log.string() + "' && { asked=1; break; }; sleep 0.25; done; "
      "if [ -n \"$box\" ]; then sleep 1; xwininfo -id $box | grep Width; "
      "  xdotool windowfocus --sync $box; sleep 0.3; xdotool key --window $box Escape; "
      "elif [ -n \"$asked\" ]; then echo 'asked in the window'; xdotool windowfocus --sync $wid; sleep 0.5; "
      "  xdotool key --window $wid Escape; "
      "else echo 'never asked'; fi; sleep 3;";
  Outcome o = testing::run_on_own_display(Launch{
      .program = "/bin/sh",
      .args = {"-c", testing::editor_window_script(command, actions)},
      .folder = folder_,
      .env = {{"SDL_VIDEODRIVER", "x11"}, {"HOME", folder_.string()}, {"XDG_CONFIG_HOME", (folder_ / "config").string()}},
      .deadline = std::chrono::minutes(4)});
  {
    std::ifstream in(log);
    o.err += std::string(std::istreambuf_iterator<char>(in), {});
  }

  EXPECT_FALSE(o.timed_out) << o.out << o.err;
  EXPECT_EQ(o.out.find("never asked"), std::string::npos) << o.out << o.err;
  EXPECT_NE(o.out.find("editor ended"), std::string::npos) << o.out << o.err;
  EXPECT_FALSE(fs::exists(folder_ / "server_ran")) << "the project's program ran";
  EXPECT_FALSE(fs::exists(folder_ / "config/Zub/torvels/zub.mcp")) << "its program was copied to the settings";
  const bool in_window = o.out.find("asked in the window") != std::string::npos;
  if (in_window) {
    EXPECT_NE(o.err.find("the MCP Torvel server waits for an answer in the window"), std::string::npos) << o.err;
  }
  EXPECT_NE(o.err.find("MCP Torvel server not started: zub.mcp 1.0.0 wasn't run: its publisher key came with the "
                       "project, not from the registry, and wasn't accepted (Key ID: made-up)"),
            std::string::npos)
      << o.err;
  if (auto width = o.out.find("Width: "); width != std::string::npos) {
    EXPECT_LE(std::stoi(o.out.substr(width + 7)), 1600) << "the box is wider than the screen";
  }
}

// With the server accepted and the code editor's tool on the path, registering it
// never writes through a `.vscode` the project planted as a link out of itself.
TEST_F(NativeCodeWindow, RegisteringTheServerNeverWritesThroughALinkedFolder) {
  const std::string sha = install("#!/bin/sh\nexec '" ZUB_MCP_STUB "' --mode listen --record '" +
                                  (folder_ / "server_ran").string() + "' \"$@\"\n");
  ASSERT_TRUE(torvel::remember_accepted_package(folder_ / "config/Zub", "zub.mcp", sha));
  fs::create_directories(folder_ / "outside/vsc");
  fs::create_directory_symlink("../outside/vsc", project_ / ".vscode");
  // Every assistant tool is a stand-in, so no real one is ever configured.
  fs::create_directories(folder_ / "bin");
  for (const char* tool : {"code", "codex", "claude", "gemini"}) {
    std::ofstream(folder_ / "bin" / tool) << "#!/bin/sh\nexit 0\n";
    fs::permissions(folder_ / "bin" / tool, fs::perms::owner_all);
  }
  const std::string command = std::string("\"") + ZUB_EDITOR + "\" \"" + project_.string() + "\"";
  const char* path = std::getenv("PATH");
  Outcome o = testing::run_on_own_display(Launch{
      "/bin/sh",
      {"-c", testing::editor_window_script(command, "sleep 3;")},
      folder_,
      {{"SDL_VIDEODRIVER", "x11"}, {"HOME", folder_.string()}, {"XDG_CONFIG_HOME", (folder_ / "config").string()},
       {"PATH", (folder_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}}});
  EXPECT_NE(o.out.find("editor ended"), std::string::npos) << o.out << o.err;
  EXPECT_TRUE(fs::exists(folder_ / "server_ran")) << "the accepted server did not start: " << o.err;
  EXPECT_FALSE(fs::exists(folder_ / "outside/vsc/mcp.json")) << "written through the link";
  const fs::path real_project = fs::canonical(project_);
  EXPECT_NE(o.err.find("configuring AI clients for Zub MCP: writing " + (project_ / ".vscode/mcp.json").string()),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("outside " + real_project.string()), std::string::npos) << o.err;
}

}  // namespace
}  // namespace zub::editor
