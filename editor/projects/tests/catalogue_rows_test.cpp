// The Hook list's status rule and row clicks, the busy rows, the installed-Torvel rows,
// a Hook choice field's open list, and the build tool look-up.
#include "zub/editor/projects/catalogue_rows.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <random>

#include "scoped_env.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::projects {
namespace {

namespace fs = std::filesystem;

// An installed version is shown unless the offered one is newer, and then the status reads
// "Update". 1.10.0 beats 1.2.0 because the parts compare as numbers, not as text. An installed
// "dev" loses to any parsed version, but "latest" against "dev" offers no update since neither
// parses. The record's third field decides the wording: without a value the status says "installed
// manually".
TEST(HookStatus, LatestInstalledUpdateOrNoReleases) {
  struct Case {
    std::optional<std::string> latest;
    std::optional<InstalledHookRecord> installed;
    const char* status;
  } cases[] = {
      {"1.10.0", std::nullopt, "1.10.0"},
      {"1.10.0", InstalledHookRecord{"steam", "1.2.0", "r"}, "Update 1.10.0"},
      {"1.9.0", InstalledHookRecord{"steam", "2.0.0", "r"}, "2.0.0 \xC2\xB7 installed"},
      {"1.9.0", InstalledHookRecord{"steam", "1.9.0", std::nullopt}, "1.9.0 \xC2\xB7 installed manually"},
      {"1.0.0", InstalledHookRecord{"steam", "dev", "r"}, "Update 1.0.0"},
      {"latest", InstalledHookRecord{"steam", "dev", "r"}, "dev \xC2\xB7 installed"},
      {std::nullopt, InstalledHookRecord{"steam", "0.3.0", std::nullopt}, "0.3.0 \xC2\xB7 installed manually"},
      {std::nullopt, InstalledHookRecord{"steam", "0.3.0", "r"}, "0.3.0 \xC2\xB7 installed"},
      {std::nullopt, std::nullopt, "No releases yet"},
      // Ids are compared byte for byte.
      {std::nullopt, InstalledHookRecord{"Steam", "0.3.0", "r"}, "No releases yet"},
  };
  for (const Case& c : cases) {
    std::vector<InstalledHookRecord> installed;
    // A case without a record runs with an empty list, which is how a Hook that is not installed
    // looks.
    if (c.installed) installed.push_back(*c.installed);
    EXPECT_EQ(hook_status({"steam", "Steam", c.latest}, installed), c.status) << c.status;
  }
}

// Covers pre-releases, where alpha.10 follows alpha.2 by number and a release beats its own rc.
// Two texts that do not parse tie, so neither counts as newer than the other.
TEST(HookVersionNewer, SemanticOrderWithUnparsedTextsLowest) {
  const struct {
    const char* offered;
    const char* installed;
    bool newer;
  } rows[] = {
      {"1.10.0", "1.2.0", true},         {"1.0.0", "1.0.0", false},  {"1.0.0-alpha.10", "1.0.0-alpha.2", true},
      {"1.0.0", "1.0.0-rc.1", true},     {"dev", "1.0.0", false},    {"1.0.0", "dev", true},
      {"dev", "nightly", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(hook_version_newer(row.offered, row.installed), row.newer) << row.offered << " over " << row.installed;
}

TEST(HookList, RowsShowNameAndStatusAndAClickSelects) {
  ui::testing::UiHarness h;
  ui::apply_theme(true);
  ui::DrawnTextLog log;
  const std::vector<HookCatalogueEntry> catalogue = {{"steam", "Steam", "1.10.0"}, {"itch", "itch.io", std::nullopt}};
  const std::vector<InstalledHookRecord> installed = {{"steam", "1.2.0", "r"}};
  std::optional<std::string> selected = "steam", second = "detail";
  // Clears the log before each frame, so the checks and clicks see only the text of the latest
  // one.
  auto draw = [&] {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({500, 300});
      ImGui::Begin("hooks", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      hook_catalogue_list(catalogue, installed, selected, second);
      hook_busy_row("Installing Steam\xE2\x80\xA6");
      hook_loading_row();
      ImGui::End();
    });
  };
  draw();
  draw();
  // Fatal on failure, unlike the checks after it, because the clicks below look for this row by
  // its exact text.
  ASSERT_TRUE(log.contains("Steam   Update 1.10.0"));
  EXPECT_TRUE(log.contains("itch.io   No releases yet"));
  EXPECT_EQ(log.find("Installing Steam\xE2\x80\xA6")->points, 12.0f);
  EXPECT_TRUE(log.contains("Loading Hooks\xE2\x80\xA6"));
  // The selected row clicked again stays selected and still clears the second field.
  for (const char* row : {"Steam   Update 1.10.0", "itch.io   No releases yet"}) {
    // Set again before each click, so each pass proves that its own click cleared the field.
    second = "detail";
    h.click_text(log, row, draw);
    EXPECT_FALSE(second) << row;
  }
  // The selection holds the entry's id, not the name "itch.io" shown in the row.
  EXPECT_EQ(selected, "itch");
}

// The name, description and permissions come from the manifest, the id, version and enabled flag
// from the installed entry, and the registry supplies only the version on offer.
TEST(InstalledTorvelRows, CopyTheInstalledFieldsAndTheFirstListedVersion) {
  torvel::InstalledTorvel installed;
  installed.entry = {"zub.weather", "1.2.0", "ab", "registry", false};
  installed.problem = "torvel.toml: missing name";
  torvel::Manifest manifest;
  manifest.torvel.name = "Weather";
  manifest.torvel.description = "Rain and snow";
  manifest.torvel.permissions = {"network"};
  installed.manifest = manifest;
  auto listed = [](std::string id, std::optional<std::string> version) {
    torvel::Torvel t;
    t.id = std::move(id);
    if (version) t.latest = torvel::ReleaseSummary{.version = *version, .channel = "stable"};
    return t;
  };
  // The order matters: the first entry differs only in letter case and has to be skipped, and
  // 1.3.0 has to win over the later, higher 2.0.0 with the same id.
  const std::vector<torvel::Torvel> registry = {listed("zub.Weather", "9.0.0"), listed("zub.weather", "1.3.0"),
                                                listed("zub.weather", "2.0.0")};
  InstalledTorvelRow row = installed_torvel_row(registry, installed);
  EXPECT_EQ(row.id, "zub.weather");
  EXPECT_EQ(row.name, "Weather");
  EXPECT_EQ(row.version, "1.2.0");
  EXPECT_EQ(row.description, "Rain and snow");
  EXPECT_EQ(row.permissions, std::vector<std::string>{"network"});
  EXPECT_EQ(row.problem, installed.problem);
  EXPECT_FALSE(row.enabled);
  EXPECT_EQ(row.registry_version, "1.3.0");  // ids byte for byte, the first match
  // Not listed, or listed without a release: no registry version. No manifest: the id as name.
  installed.manifest.reset();
  for (const auto& other : {std::vector<torvel::Torvel>{}, std::vector{listed("zub.weather", std::nullopt)}}) {
    row = installed_torvel_row(other, installed);
    EXPECT_FALSE(row.registry_version);
    EXPECT_EQ(row.name, "zub.weather");
  }
}

// A home with a trailing slash gets no second one, and an empty home gives a relative path instead
// of one starting at the root.
TEST(BuildTool, HomeJoinedWithOneSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/u", "/home/u/.local/bin/cmake"}, {"/home/u/", "/home/u/.local/bin/cmake"}, {"", ".local/bin/cmake"}};
  for (auto [home, tool] : cases) EXPECT_EQ(find_build_tool(home).string(), tool) << home;
}

// Sets up the sources one by one, from weakest to strongest: the bare name "cmake", then a file
// under HOME, then ZUB_CMAKE. Each step leaves the weaker source in place, so it also proves which
// one takes precedence.
TEST(BuildTool, NamedThenHomeFileThenSearchPath) {
  std::random_device rd;
  // The random suffix keeps runs at the same time out of each other's folder.
  const fs::path home = fs::temp_directory_path() / ("zub_build_tool_" + std::to_string(rd()));
  fs::create_directories(home / ".local/bin");
  test_support::ScopedEnv env;
  env.set("HOME", home);
  // A value inherited from the surrounding environment would override the cases below.
  env.unset("ZUB_CMAKE");
  EXPECT_EQ(build_tool_program(), "cmake");
  fs::create_directories(home / ".local/bin/cmake");  // a folder is not the tool
  EXPECT_EQ(build_tool_program(), "cmake");
  fs::remove(home / ".local/bin/cmake");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // look-up. It gets no execute permission, so being a regular file is enough to be chosen.
  std::ofstream(home / ".local/bin/cmake") << "#!/bin/sh\n";
  EXPECT_EQ(build_tool_program(), home / ".local/bin/cmake");
  env.set("ZUB_CMAKE", "/opt/cmake/bin/cmake");
  EXPECT_EQ(build_tool_program(), "/opt/cmake/bin/cmake");
  env.unset("ZUB_CMAKE");
  // The file still exists at this point; without HOME it is simply not looked for.
  env.unset("HOME");
  EXPECT_EQ(build_tool_program(), "cmake");
  std::error_code ec;
  // The error_code form does not throw, so a failed clean-up does not fail the test.
  fs::remove_all(home, ec);
}

}  // namespace
}  // namespace zub::editor::projects
