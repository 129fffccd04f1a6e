// The installed-Torvel cache as the shell hands it on: the palette's Torvel rows and
// the active Torvel records.

#include "zub/editor/shell/installed_torvels.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "panel_fixture.hpp"
#include "zub/editor/shell/header_bar.hpp"
#include "zub/editor/shell/mcp_server.hpp"
#include "zub/editor/installed_torvels_cache.hpp"
#include "zub/editor/ui/search.hpp"

namespace zub::editor::testing {
namespace {

// Several tests derive other manifests from this text by searching for exact pieces of it, so its
// wording is part of their setup. The first `acme.rain` must stay the id, and the quoted `"acme"`
// must stay the publisher alone; the dashboard address contains neither.
constexpr std::string_view rain_manifest = R"(schema = 1
[torvel]
id = "acme.rain"
name = "Rainfall"
publisher = "acme"
description = "Rain."
version = "1.0.0"
license = "MIT"
zub = "*"
platforms = ["windows"]
permissions = ["native", "editor.ui"]
tags = ["weather"]
dashboard = "https://acme.example/rain"
[entry]
native = { "linux-x86_64" = "bin/rain.so" }
[config.drops]
type = "integer"
)";

// The file-level `version = 1` comes first and the single `[[torvel]]` table last. Tests rely on
// that order: text from `[[torvel]]` onwards can be added as a second table, and a line put at the
// end belongs to the last table.
constexpr std::string_view rain_lock =
    "version = 1\n[[torvel]]\nid = \"acme.rain\"\nversion = \"1.0.0\"\nsha256 = \"00\"\nsource = \"test\"\n";

// The cache and the active records are reached through free functions and outlive a fixture, so
// they are emptied on both sides of each test. Otherwise one test's list could satisfy or spoil
// the next one's expectations.
class InstalledTorvelsTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    installed_torvels_cache() = {};
    active_torvels().clear();
  }
  void TearDown() override {
    installed_torvels_cache() = {};
    active_torvels().clear();
    PanelTest::TearDown();
  }
  // Replaces the whole file, creating its folders first. The stream is a temporary, closed at the
  // end of the statement, so the text is on disk before a following refresh looks at it.
  void write(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // Builds rows the way the palette does, from cached manifests to entries to search results. The
  // manager's own row can match a query too; it is dropped so that the counts cover installed
  // Torvels only.
  std::vector<hierarchy::ProjectSearchResult> torvel_rows(std::string_view query) {
    auto entries = palette_torvel_entries(installed_torvel_manifests());
    std::vector<hierarchy::ProjectSearchResult> out;
    for (auto& r : hierarchy::collect_search_results(s(), ui::search_query_lower(query), 5, entries))
      if (r.title != "Torvel Manager") out.push_back(std::move(r));
    return out;
  }
  EditorUi eui = new_editor_ui({}, {});
};

TEST_F(InstalledTorvelsTest, AnInstalledTorvelIsAPaletteRowThatOpensTheManager) {
  fs::path p = open_project();
  write(p / "torvels" / "acme.rain" / "torvel.toml", rain_manifest);
  write(p / "torvels.lock", rain_lock);
  refresh_installed_torvels(s());

  auto rows = torvel_rows("rainfall");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].kind, "Torvel");
  EXPECT_EQ(rows[0].title, "Rainfall");
  EXPECT_TRUE(std::holds_alternative<hierarchy::search_action::OpenTorvelManager>(rows[0].action));
  hierarchy::run_search_action(s(), eui, rows[0].action);
  EXPECT_TRUE(eui.torvel_manager_open);
  // The header's search field hands the palette the cached list.
  eui.search_query = "rainfall";
  draw([&] { header_search_slot(s(), eui); });  // a new auto-sized window shows from its second frame
  draw([&] { header_search_slot(s(), eui); });
  EXPECT_TRUE(log.contains("Rainfall"));

  // The active records come from the same manifest.
  ASSERT_EQ(active_torvels().size(), 1u);
  const TorvelInfo& info = active_torvels()[0];
  EXPECT_EQ(info.id, "acme.rain");
  EXPECT_EQ(info.name, "Rainfall");
  EXPECT_EQ(info.config_fields, std::vector<std::string>{"drops"});
  EXPECT_EQ(info.dashboard, "https://acme.example/rain");
  EXPECT_EQ(info.tags, std::vector<std::string>{"weather"});
  EXPECT_TRUE(info.native && info.editor_ui);
  EXPECT_TRUE(torvel_has_native_editor(active_torvels(), "acme.rain"));

  // A damaged lock lists no Torvel at all.
  write(p / "torvels.lock", "version = 1\n[[torvel]]\nid = \"acme.rain\"\n");
  refresh_installed_torvels(s());
  EXPECT_TRUE(torvel_rows("rainfall").empty());
  eui.search_query = "rainfall";
  draw([&] { header_search_slot(s(), eui); });
  draw([&] { header_search_slot(s(), eui); });
  EXPECT_FALSE(log.contains("Rainfall"));
  EXPECT_TRUE(active_torvels().empty());
}

TEST_F(InstalledTorvelsTest, AnUnchangedCacheLeavesTheActiveRecordsAlone) {
  fs::path p = open_project();
  write(p / "torvels" / "acme.rain" / "torvel.toml", rain_manifest);
  write(p / "torvels.lock", rain_lock);
  refresh_installed_torvels(s());
  ASSERT_EQ(active_torvels().size(), 1u);
  // The changed name is a marker: rebuilding the records from the manifest would bring back
  // "Rainfall". Its survival shows that a refresh over unchanged files leaves the records in
  // place.
  active_torvels()[0].name = "kept";
  refresh_installed_torvels(s());
  EXPECT_EQ(active_torvels()[0].name, "kept");
}

TEST_F(InstalledTorvelsTest, TheListIsReadOffTheFrameOnOpenAndWhenTheLockChanges) {
  fs::path p = open_project();
  write(p / "torvels" / "acme.rain" / "torvel.toml", rain_manifest);
  write(p / "torvels.lock", rain_lock);
  refresh_installed_torvels_in_background(s());
  EXPECT_TRUE(active_torvels().empty()) << "the project's first list was read on the frame";
  refresh_installed_torvels(s());
  EXPECT_TRUE(active_torvels().empty()) << "the first list was built a second time on this thread";
  // Waits at most about 5 seconds (500 turns of 10 ms), calling the refresh again each turn as
  // successive frames would. The assertion after the loop tells arrival from running out of turns.
  for (int i = 0; i < 500 && active_torvels().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    refresh_installed_torvels_in_background(s());
  }
  ASSERT_EQ(active_torvels().size(), 1u);

  std::string snow(rain_manifest);
  snow.replace(snow.find("acme.rain"), 9, "acme.snow");
  write(p / "torvels" / "acme.snow" / "torvel.toml", snow);
  std::string lock(rain_lock);
  lock.replace(lock.find("acme.rain"), 9, "acme.snow");
  // Written after the new manifest, so the lock never names a Torvel whose files are not there
  // yet. Only the part from `[[torvel]]` is appended: a second `version = 1` would land inside the
  // acme.rain table, which already has a version key.
  write(p / "torvels.lock", std::string(rain_lock) + lock.substr(lock.find("[[torvel]]")));
  refresh_installed_torvels_in_background(s());
  // Until the new list arrives the old one stays in use, so the count is still 1, not 0 or 2.
  EXPECT_EQ(active_torvels().size(), 1u) << "the frame that saw the change read the new list itself";
  refresh_installed_torvels(s());
  EXPECT_EQ(active_torvels().size(), 1u) << "the list was built a second time on this thread";
  for (int i = 0; i < 500 && active_torvels().size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    refresh_installed_torvels_in_background(s());
  }
  ASSERT_EQ(active_torvels().size(), 2u);
  EXPECT_EQ(active_torvels()[1].id, "acme.snow");
}

// Opening a project checks the versions of the Torvels it requires, and its frames then
// list its Torvels: each manifest is read once for both. A wrong version still refuses.
TEST_F(InstalledTorvelsTest, OpeningAProjectReadsEachRequiredManifestOnce) {
  const fs::path p = dir_ / "required";
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/state/tests/projects/basic", p, fs::copy_options::recursive);
  // Without native code: its editor would read its manifest again to check it before it runs.
  std::string rain(rain_manifest);
  // Both pieces must match the manifest to the letter: a failed find gives npos, and erase then
  // throws. This runs before the copy for acme.snow is taken, so neither Torvel has native code.
  for (std::string_view line : {"permissions = [\"native\", \"editor.ui\"]\n",
                                "[entry]\nnative = { \"linux-x86_64\" = \"bin/rain.so\" }\n"})
    rain.erase(rain.find(line), line.size());
  std::string snow = rain;
  snow.replace(snow.find("acme.rain"), 9, "acme.snow");
  write(p / "torvels/acme.rain/torvel.toml", rain);
  write(p / "torvels/acme.snow/torvel.toml", snow);
  std::string lock(rain_lock);
  lock.replace(lock.find("acme.rain"), 9, "acme.snow");
  write(p / "torvels.lock", std::string(rain_lock) + lock.substr(lock.find("[[torvel]]")));
  std::ifstream in(p / "zub.project");
  const std::string config((std::istreambuf_iterator<char>(in)), {});
  in.close();
  // Starts from the project text saved above each time, so a second call replaces the requirements
  // instead of adding another pair.
  const auto require = [&](std::string_view rain_version) {
    write(p / "zub.project", config + fmt::format("\n[[requirements.torvels]]\nid = \"acme.rain\"\nrequired = true\n"
                                                  "version = \"{}\"\n\n[[requirements.torvels]]\nid = \"acme.snow\"\n"
                                                  "required = true\n",
                                                  rain_version));
  };
  // `^1` admits the installed 1.0.0; the `^2` used at the end does not.
  require("^1");
  // Every open of a manifest, by whatever reads it.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  std::map<int, std::string> watched;
  for (const char* id : {"acme.rain", "acme.snow"})
    watched[::inotify_add_watch(watch, (p / "torvels" / id / "torvel.toml").c_str(), IN_OPEN)] = id;
  // A watch that could not be added returns -1 and is stored under that key, so one lookup covers
  // both files.
  ASSERT_FALSE(watched.contains(-1));
  auto opened = s().open_project(p);
  ASSERT_TRUE(opened) << opened.error().chain();
  for (int i = 0; i < 500 && active_torvels().size() < 2; ++i) {
    editor_frames(eui, 1);
    if (active_torvels().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(active_torvels().size(), 2u);
  // Keeps the watch running over frames drawn after the list has arrived, not just those that load
  // it.
  editor_frames(eui, 3);
  std::map<std::string, int> opens;
  // Aligned because event headers are read in place from this buffer.
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      // Other kinds of event can turn up in the queue, such as an overflow notice with descriptor
      // -1; the mask keeps them out of the counts.
      if (e->mask & IN_OPEN) ++opens[watched[e->wd]];
      // Records vary in length: the header is followed by `len` bytes of name, so both are needed
      // to reach the next one.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  ::close(watch);
  EXPECT_EQ(opens, (std::map<std::string, int>{{"acme.rain", 1}, {"acme.snow", 1}}));

  require("^2");
  auto refused = s().open_project(p);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain(),
            "Project Check blocked opening this project: Torvel `acme.rain` requires version ^2; installed version is "
            "1.0.0.");
}

TEST_F(InstalledTorvelsTest, TheMcpServerAsksTheLock) {
  fs::path p = open_project();
  // One services object serves all the calls below, so the answer has to follow the lock on disk:
  // false without a lock, true once listed, false once switched off.
  McpServices services;
  EXPECT_FALSE(mcp_torvel_enabled(p, services.installed_torvels));  // no lock
  std::string manifest(rain_manifest);
  manifest.replace(manifest.find("acme.rain"), 9, "zub.mcp");
  // The quotes in the search limit it to the publisher, leaving the dashboard address as it is.
  manifest.replace(manifest.find("\"acme\""), 6, "\"zub\"");
  write(p / "torvels" / "zub.mcp" / "torvel.toml", manifest);
  std::string lock(rain_lock);
  lock.replace(lock.find("acme.rain"), 9, "zub.mcp");
  write(p / "torvels.lock", lock);
  EXPECT_TRUE(mcp_torvel_enabled(p, services.installed_torvels));
  // The added line falls into the zub.mcp table, the only one in this lock, and is the sole
  // difference from the lock that was accepted.
  write(p / "torvels.lock", lock + "enabled = false\n");
  EXPECT_FALSE(mcp_torvel_enabled(p, services.installed_torvels));
}

}  // namespace
}  // namespace zub::editor::testing
