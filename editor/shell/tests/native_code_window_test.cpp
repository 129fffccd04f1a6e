// Native code a project carries, met the way a user meets it: the real editor opens a
// project whose MCP Torvel was installed and signed with a key its author made up.
// Nothing of it runs unless the user says Yes in the native-code box.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "editor_window.hpp"
#include "package_writer.hpp"
#include "zub/torvel/install.hpp"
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
    project_ = folder_ / "garden";
    fs::create_directories(folder_);
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", project_, fs::copy_options::recursive);
    std::ofstream(project_ / "zub.project", std::ios::app) << "\n[mcp]\nenabled = true\n";
    // Installed as the Torvel Manager installs it, but signed with a key made on the spot.
    const std::string server = "#!/bin/sh\necho \"$@\" > \"" + (folder_ / "server_ran").string() + "\"\nsleep 60\n";
    const std::string package = tt::write_tar_gz(
        {tt::file("torvel.toml", std::string(mcp_manifest)), tt::file("bin/server", server)});
    const tt::TestKey made_up = tt::make_test_key("made-up", 42);
    auto ok = torvel::install_torvel_checked(project_, tt::release_for(mcp_manifest, package, &made_up),
                                             tt::bytes_of(package), {{made_up.publisher_key()}}, "made up");
    ASSERT_TRUE(ok) << ok.error().chain();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  fs::path folder_, project_;
};

TEST_F(NativeCodeWindow, AProjectsOwnServerDoesNotRunUnlessAccepted) {
  const std::string command = std::string("\"") + ZUB_EDITOR + "\" \"" + project_.string() + "\"";
  // Where the system can show the native-code box (zenity, or X core fonts for SDL's
  // own), it is found by its title, its width printed and No answered; elsewhere the
  // question is a card in the editor's window, answered No with Escape there.
  const std::string actions =
      "box=; for i in $(seq 1 40); do box=$(xdotool search --name 'Run native Torvel editor' 2>/dev/null | head -1); "
      "  [ -n \"$box\" ] && break; sleep 0.25; done; "
      "if [ -n \"$box\" ]; then sleep 1; xwininfo -id $box | grep Width; "
      "  xdotool windowfocus --sync $box; sleep 0.3; xdotool key --window $box Escape; "
      "else echo 'asked in the window'; xdotool windowfocus --sync $wid; sleep 0.5; xdotool key --window $wid Escape; "
      "fi; sleep 3;";
  Outcome o = testing::run_on_own_display(Launch{
      "/bin/sh",
      {"-c", testing::editor_window_script(command, actions)},
      folder_,
      {{"SDL_VIDEODRIVER", "x11"}, {"HOME", folder_.string()}, {"XDG_CONFIG_HOME", (folder_ / "config").string()}}});

  EXPECT_NE(o.out.find("editor ended"), std::string::npos) << o.out << o.err;
  EXPECT_FALSE(fs::exists(folder_ / "server_ran")) << "the project's program ran";
  EXPECT_FALSE(fs::exists(folder_ / "config/Zub/torvels/zub.mcp")) << "its program was copied to the settings";
  const bool in_window = o.out.find("asked in the window") != std::string::npos;
  EXPECT_NE(o.err.find(in_window ? "MCP Torvel server not started: zub.mcp 1.0.0 waits for an answer in the window: "
                                   "its publisher key came with the project, not from the registry (Key ID: made-up)"
                                 : "MCP Torvel server not started: zub.mcp 1.0.0 wasn't run: its publisher key came "
                                   "with the project, not from the registry, and wasn't accepted (Key ID: made-up)"),
            std::string::npos)
      << o.err;
  if (auto width = o.out.find("Width: "); width != std::string::npos)
    EXPECT_LE(std::stoi(o.out.substr(width + 7)), 1600) << "the box is wider than the screen";
}

}  // namespace
}  // namespace zub::editor
