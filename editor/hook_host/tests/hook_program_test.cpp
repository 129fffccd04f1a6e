// Hooks as the real editor program runs them: a settings folder of its own, a project
// with the Hook Manager Torvel, and `zub-editor <project> --export <out> --platform
// <hook>`. A Hook whose manifest leaves its folder never runs; a Hook installed from
// the loopback registry through the Hook Manager window runs.
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "hook_job_test_support.hpp"
#include "hook_manager_frames.hpp"
#include "process.hpp"
#include "test_registry.hpp"
#include "zub/editor/hook_host/hook_manager_window.hpp"
#include "zub/editor/sign_in_token.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/torvel/package.hpp"

namespace zub::editor::testing {
namespace {

namespace tt = torvel::test;
using player::testing::Outcome;

bool executable(const fs::path& p) {
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

class HookProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fresh_folder("zub_hook_program");
    project = root / "game";
    store = root / "appdata/Zub/hook";
    put(project / "zub.project", "[project]\ntitle = \"Moth Garden\"\n");
    enable_hook_manager(project);
  }
  void TearDown() override { fs::remove_all(root); }

  Outcome export_to(std::string_view platform) {
    return player::testing::run({ZUB_EDITOR,
                                 {project.string(), "--export", (root / "out").string(), "--platform",
                                  std::string(platform)},
                                 root,
                                 {{"APPDATA", (root / "appdata").string()}, {"SPDLOG_LEVEL", "off"}}});
  }

  fs::path root, project, store;
};

TEST_F(HookProgram, AHookWhoseCommandLeavesItsFolderNeverRuns) {
  put(store / "evil/hook.toml",
      "id = \"evil\"\nname = \"Evil\"\ngroup = \"desktop\"\naccess = \"open\"\n"
      "[export]\ncommand = \"../../../../../../usr/bin/env\"\n"
      "args = [\"sh\", \"-c\", \"echo pwned > x; mkdir -p {out}\"]\n");
  Outcome o = export_to("evil");
  EXPECT_EQ(o.exit_code, 1) << o.out;
  EXPECT_NE(o.err.find("zub-editor: Zub refused the Evil Hook in " + (store / "evil").string() +
                       ": a Hook's export command must be a program inside its folder"),
            std::string::npos)
      << o.err;
  for (const fs::path& folder : {store / "evil", root, project}) EXPECT_FALSE(fs::exists(folder / "x")) << folder;
  EXPECT_FALSE(fs::exists(root / "out")) << "nothing was exported";
}

// A command spelled inside the folder that reaches a program outside it through a
// linked folder never runs, and the card is refused instead of "Ready (hook)".
TEST_F(HookProgram, AHookWhoseCommandLeavesItsFolderThroughALinkNeverRuns) {
  put(root / "outside/run.sh", "#!/bin/sh\necho pwned > x\nmkdir -p \"$1\"\n");
  fs::permissions(root / "outside/run.sh", fs::perms::owner_all);
  struct Row {
    std::string id;
    std::string link, to;  // planted in the Hook folder
    std::string command;
  };
  const Row rows[] = {
      {"usrbin", "bin", "/usr/bin", "bin/env"},
      {"relative", "bin", "../../../../outside", "bin/run.sh"},
      {"top", "tools", "/", "tools/usr/bin/env"},
      {"last", "run", "../../../../outside/run.sh", "run"},
      {"after", "lib", "../../../../outside/deep", "lib/../run.sh"},
  };
  fs::create_directories(root / "outside/deep");
  for (const Row& row : rows) {
    const fs::path folder = store / row.id;
    put(folder / "hook.toml", "id = \"" + row.id + "\"\nname = \"Evil\"\ngroup = \"desktop\"\naccess = \"open\"\n"
                                  "[export]\ncommand = \"" + row.command + "\"\n"
                                  "args = [\"sh\", \"-c\", \"echo pwned > x; mkdir -p {out}\"]\n");
    fs::create_symlink(row.to, folder / row.link);
    Outcome o = export_to(row.id);
    EXPECT_EQ(o.exit_code, 1) << row.id << ": " << o.out;
    EXPECT_NE(o.err.find("zub-editor: Zub refused the Evil Hook in " + folder.string() +
                         ": a Hook's export command must be a program inside its folder"),
              std::string::npos)
        << row.id << ": " << o.err;
    for (const fs::path& where : {folder, root, project, root / "outside"})
      EXPECT_FALSE(fs::exists(where / "x")) << row.id << " ran in " << where;
    EXPECT_FALSE(fs::exists(root / "out")) << row.id << ": nothing was exported";
  }
}

class HookInstalledFromTheRegistry : public HookProgram, protected HookManagerFrames {
 protected:
  // Publishes `manifest` (TOML for the package, JSON for the release) with `files`
  // beside it, signs in and opens the Hook Manager on the project.
  void publish(std::string_view toml, std::string_view json, std::vector<tt::TarItem> files) {
    files.insert(files.begin(), tt::file("hook.toml", std::string(toml)));
    const std::string package = tt::write_tar_gz(files);
    publish_signed_hook(registry, key, "itch", "itch.io", "0.1.0", json, package);
    env.set("APPDATA", root / "appdata");
    env.set("ZUB_TORVEL_API", registry.base());
    put(root / "appdata/Zub/quib_token", "zub_" + std::string(40, 't'));
    sign_in_token_cache() = {};
    ASSERT_TRUE(h.state->open_project(project));
    open_hook_manager(window, *h.state);
  }
  void TearDown() override {
    sign_in_token_cache() = {};
    HookProgram::TearDown();
  }

  test_support::ScopedEnv env;
  tt::TestRegistry registry;
  tt::TestKey key = tt::make_test_key("k1");
};

constexpr std::string_view itch_toml =
    "schema = 1\nid = \"itch\"\nname = \"itch.io\"\ngroup = \"desktop\"\naccess = \"open\"\nsummary = \"s\"\n"
    "version = \"0.1.0\"\nzub = \">=0.1\"\nplatforms = [\"linux\"]\npermissions = [\"process.spawn\"]\n"
    "[export]\ncommand = \"bin/{target}/zub-hook-itch\"\nargs = [\"{out}\", \"{title}\"]\n";
constexpr std::string_view itch_json =
    R"({"schema":1,"id":"itch","name":"itch.io","group":"desktop","access":"open","summary":"s",)"
    R"("version":"0.1.0","zub":">=0.1","platforms":["linux"],"permissions":["process.spawn"],)"
    R"("export":{"command":"bin/{target}/zub-hook-itch","args":["{out}","{title}"]}})";

TEST_F(HookInstalledFromTheRegistry, RunsItsExporterAndMakesNoOtherFileAProgram) {
  const std::string bin = "bin/" + std::string(hook::host_target()) + "/";
  publish(itch_toml, itch_json,
          // Started by its descriptor, a script finds its files from its working folder,
          // the Hook's.
          {tt::file(bin + "zub-hook-itch", "#!/bin/sh\nset -e\nmkdir -p \"$1\"\n\"./" + bin +
                                               "tools/stamp\" \"$2\" > \"$1/title.txt\"\n"),
           tt::file(bin + "tools/stamp", "#!/bin/sh\necho \"built $1\"\n"), tt::file("scripts/setup.sh", "#!/bin/sh\n"),
           tt::file("bin/windows-x86_64/zub-hook-itch.exe", "MZ"), tt::file("README.md", "# itch\n")});
  ASSERT_TRUE(draw_until([&] { return log.contains("itch.io   0.1.0"); }));
  click_text("itch.io   0.1.0");
  ASSERT_TRUE(draw_until([&] { return log.contains("Install 0.1.0"); }));
  click_text("Install 0.1.0");
  ASSERT_TRUE(draw_until([&] { return !window.jobs.busy; }));
  draw();
  ASSERT_TRUE(log.contains("\xE2\x9C\x94 itch.io 0.1.0 is installed. Its platform now appears in Export."))
      << (window.jobs.outcome ? window.jobs.outcome->text : std::string("no outcome"));

  const fs::path hook = store / "itch";
  EXPECT_TRUE(executable(hook / bin / "zub-hook-itch"));
  EXPECT_TRUE(executable(hook / bin / "tools/stamp"));
  for (const char* plain : {"scripts/setup.sh", "bin/windows-x86_64/zub-hook-itch.exe", "README.md", "hook.toml"})
    EXPECT_FALSE(executable(hook / plain)) << plain;

  Outcome o = export_to("itch");
  ASSERT_EQ(o.exit_code, 0) << o.err;
  EXPECT_EQ(o.out, "Exported to " + (root / "out/Moth_Garden").string() + "\n");
  EXPECT_EQ(slurp(root / "out/Moth_Garden/title.txt"), "built Moth Garden\n");
}

TEST_F(HookInstalledFromTheRegistry, AHookInstalledByHandIsNeverReplaced) {
  put(store / "itch/hook.toml", "id = \"itch\"\nname = \"itch.io\"\ngroup = \"desktop\"\naccess = \"open\"\n"
                                "version = \"0.0.9\"\n");
  put(store / "itch/notes.txt", "my own build of the Hook");
  publish(itch_toml, itch_json, {tt::file("bin/" + std::string(hook::host_target()) + "/zub-hook-itch", "#!/bin/sh\n")});
  ASSERT_TRUE(draw_until([&] { return log.contains("itch.io   Update 0.1.0"); }));
  click_text("itch.io   Update 0.1.0");
  ASSERT_TRUE(draw_until([&] { return log.contains("Update to 0.1.0"); }));
  click_text("Update to 0.1.0");
  ASSERT_TRUE(draw_until([&] { return !window.jobs.busy && window.jobs.outcome; }));
  draw();
  EXPECT_TRUE(log.contains("\xE2\x9C\x96 itch was installed by hand; remove " + (store / "itch").string() +
                           " yourself. Nothing was changed."))
      << window.jobs.outcome->text;
  EXPECT_EQ(slurp(store / "itch/notes.txt"), "my own build of the Hook");
  EXPECT_NE(slurp(store / "itch/hook.toml").find("0.0.9"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(store))
    if (e.path().filename() != ".zub-lock") names.push_back(e.path().filename().string());  // the store's lock
  EXPECT_EQ(names, std::vector<std::string>{"itch"}) << "no staging folder is left";
}

}  // namespace
}  // namespace zub::editor::testing
