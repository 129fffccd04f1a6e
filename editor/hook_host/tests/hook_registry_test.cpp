// The Hook registry: the built-in cards, Hook folders that replace or add entries,
// folders that are skipped (with or without a warning), and lists that stay as
// they were handed out.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "scoped_env.hpp"
#include "zub/core/log.hpp"
#include "zub/editor/hook_host/hook_registry.hpp"

namespace zub::editor::testing {
namespace {
namespace fs = std::filesystem;

void put(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string manifest(std::string_view id, std::string_view extra = "") {
  return fmt::format("id = \"{}\"\nname = \"{} Hook\"\ngroup = \"desktop\"\naccess = \"open\"\nicon = \"\"\n"
                     "version = \"\"\n{}",
                     id, id, extra);
}

std::vector<std::string> ids(const std::vector<HookEntry>& list) {
  std::vector<std::string> out;
  for (const HookEntry& e : list) out.push_back(e.id);
  return out;
}

const std::vector<std::string> built_in_ids{"linux", "windows", "mac", "steam", "web", "android",
                                            "ios", "xbox", "ps5", "ps4", "switch"};

class HookRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("zub_hook_registry_test_" + std::to_string(rd()));
    fs::create_directories(root_);
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(32);
    log::get("zub_editor::hooks")->sinks().push_back(sink_);
  }
  void TearDown() override {
    auto& sinks = log::get("zub_editor::hooks")->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    fs::remove_all(root_);
  }
  std::vector<std::string> warnings() { return sink_->last_formatted(); }
  fs::path root_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

TEST_F(HookRegistry, BuiltInCardsInOrder) {
  auto list = build_hook_registry({});
  ASSERT_EQ(ids(list), built_in_ids);
  for (const HookEntry& e : list) EXPECT_FALSE(e.export_command) << e.id;
  const HookEntry& steam = list[3];
  EXPECT_EQ(steam.name, "Steam");
  EXPECT_EQ(steam.access, HookAccess::request);
  EXPECT_EQ(steam.version, "0.1.4");
  EXPECT_EQ(steam.zub, ">=0.1.4, <0.2.0");
  EXPECT_EQ(steam.request_label, "Join Steamworks");
  EXPECT_EQ(steam.requirements.size(), 3u);
  EXPECT_EQ(list[0].icon, "\U0001F427");
  EXPECT_EQ(list[0].summary, "A folder with the game and its executable. Runs on most 64-bit Linux desktops with Vulkan.");
  EXPECT_FALSE(list[0].version);
  EXPECT_EQ(list[5].access, HookAccess::planned);
  EXPECT_EQ(list[7].group, HookGroup::console);
  EXPECT_TRUE(list[4].summary.starts_with("A web page (WebGPU) for any web host"));
}

TEST_F(HookRegistry, FoldersReplaceAddOrAreSkipped) {
  const fs::path beside = root_ / "hook", store = root_ / "store";
  put(store / "steam/hook.toml", manifest("steam", "[export]\ncommand = \"bin/{target}/zub-hook-steam\"\n"
                                                   "args = [\"--out\", \"{out}\"]\n"));
  put(store / "Steam/hook.toml", manifest("steam"));
  put(store / "b-hook/hook.toml", manifest("b-hook"));
  put(store / "a-hook/hook.toml", manifest("a-hook"));
  put(store / ".staging/hook.toml", manifest(".staging"));
  put(store / "odd/hook.toml", "id = \"odd\"\nname = \"Odd\"\ngroup = \"fridge\"\naccess = \"open\"\n");
  fs::create_directories(store / "dir-manifest/hook.toml");
  fs::create_directories(store / "empty");
  put(beside / "xbox/hook.toml", manifest("xbox", "[export]\ncommand = \"export\"\n"));
  put(store / "xbox/hook.toml", manifest("xbox"));
  fs::create_directories(root_ / "real");
  put(root_ / "real/hook.toml", manifest("linked"));
  fs::create_directory_symlink(root_ / "real", store / "linked");

  const fs::path roots[] = {beside, root_ / "missing", store};
  auto list = build_hook_registry(roots);
  std::vector<std::string> expected = built_in_ids;
  expected.push_back("a-hook");
  expected.push_back("b-hook");
  expected.push_back("linked");  // listed, refused: nothing behind the link is read
  expected.push_back("odd");     // listed, refused
  EXPECT_EQ(ids(list), expected);
  EXPECT_EQ(list.back().refused, "Zub refused the Odd Hook in " + (store / "odd").string() + ": unknown Hook group `fridge`");
  const HookEntry& linked = list[list.size() - 2];
  EXPECT_EQ(linked.refused, "Zub refused the linked Hook in " + (store / "linked").string() +
                                ": the Hook directory is not trusted");
  EXPECT_FALSE(linked.export_command);
  const HookEntry& steam = list[3];
  ASSERT_TRUE(steam.export_command);
  EXPECT_EQ(steam.export_command->program, "bin/linux-x86_64/zub-hook-steam");
  EXPECT_EQ(steam.export_command->hook_folder, store / "steam");
  EXPECT_EQ(steam.export_command->args, (std::vector<std::string>{"--out", "{out}"}));
  EXPECT_EQ(steam.icon, "\u25C7");  // an empty icon
  EXPECT_FALSE(steam.version);
  EXPECT_FALSE(list[7].export_command);  // the store's xbox, read last, wins
  EXPECT_EQ(list[7].name, "xbox Hook");

  auto logged = warnings();
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_NE(logged[0].find("hook " + (store / "Steam").string() + ": its id `steam` doesn't match its folder `Steam`"),
            std::string::npos)
      << logged[0];
  EXPECT_NE(logged[1].find("linked: the Hook directory is not trusted"), std::string::npos) << logged[1];
  EXPECT_NE(logged[2].find("odd: unknown Hook group `fridge`"), std::string::npos) << logged[2];
}

TEST_F(HookRegistry, TheStoreNeverTakesTheIdOfAHookThatComesWithZub) {
  test_support::ScopedEnv env("APPDATA", root_ / "appdata");
  const fs::path beside = root_ / "hook", store = root_ / "appdata/Zub/hook";
  const std::string exporter = "[export]\ncommand = \"run\"\n";
  put(beside / "xbox/hook.toml", manifest("xbox", exporter));
  put(beside / "shipped/hook.toml", manifest("shipped", exporter));
  const struct {
    std::string id;
    bool store_wins;
  } rows[] = {
      {"linux", false},    // cards the editor exports itself
      {"windows", false},  {"mac", false}, {"web", false},
      {"xbox", false},     // a Hook beside the editor
      {"shipped", false},  // one of its own id
      {"steam", false},    // cards a Hook brings the exporter of: still Zub's
      {"android", false},  {"ps5", false}, {"switch", false},
      {"store-only", true},
  };
  for (const auto& r : rows) put(store / r.id / "hook.toml", manifest(r.id, exporter));
  const fs::path roots[] = {beside, store};
  const std::vector<HookEntry> list = build_hook_registry(roots);
  for (const auto& r : rows) {
    auto it = std::find_if(list.begin(), list.end(), [&](const HookEntry& e) { return e.id == r.id; });
    ASSERT_NE(it, list.end()) << r.id;
    const bool from_store = it->export_command && it->export_command->hook_folder == store / r.id;
    EXPECT_EQ(from_store, r.store_wins) << r.id;
    // "shipped" lies beside this test's roots, not beside the editor the check looks at.
    EXPECT_EQ(check_store_hook_id(r.id).has_value(), r.store_wins || r.id == "shipped") << r.id;
  }
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const HookEntry& e) { return e.id == "linux"; }), 1);
  const auto logged = warnings();
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [&](const std::string& line) {
    return line.find("hook " + (store / "linux").string() +
                     ": the id `linux` belongs to a Hook that comes with Zub; the store's Hook is left out") !=
           std::string::npos;
  }));
  EXPECT_EQ(check_store_hook_id("linux").error().chain(),
            "linux is a Hook that comes with Zub; a Hook from the store can't take its place");
}

// A Hook folder whose manifest breaks the listing rules keeps its card, with the
// reason, and nothing of it can run: no exporter, no settings form.
TEST_F(HookRegistry, RefusedManifestsAreListedWithTheirReasonAndNothingToRun) {
  const fs::path store = root_ / "store";
  struct Row {
    const char* folder;
    std::string text;
    std::string reason;
  } rows[] = {
      {"evil", manifest("evil", "config_schema = \"c.toml\"\n[export]\ncommand = \"../../../../../../usr/bin/env\"\n"
                                "args = [\"sh\", \"-c\", \"echo pwned > x; mkdir -p {out}\"]\n"),
       "a Hook's export command must be a program inside its folder"},
      {"rooted", manifest("rooted", "[export]\ncommand = \"/bin/sh\"\n"),
       "a Hook's export command must be a program inside its folder"},
      {"Shouty", manifest("Shouty", "[export]\ncommand = \"run\"\n"),
       "Hook id must contain lowercase letters, digits, '-' or '_'"},
      {"linux", manifest("linux", "[export]\ncommand = \"bin/{target}/../../../x\"\n"),
       "a Hook's export command must be a program inside its folder"},
      {"schema", manifest("schema", "config_schema = \"../../secrets.toml\"\n"),
       "config_schema must be a file inside the Hook"},
  };
  for (const Row& r : rows) put(store / r.folder / "hook.toml", r.text);
  const fs::path roots[] = {store};
  auto list = build_hook_registry(roots);
  for (const Row& r : rows) {
    auto at = std::find_if(list.begin(), list.end(), [&](const HookEntry& e) { return e.id == r.folder; });
    ASSERT_NE(at, list.end()) << r.folder;
    EXPECT_EQ(at->refused, fmt::format("Zub refused the {} Hook in {}: {}", at->name, (store / r.folder).string(), r.reason))
        << r.folder;
    EXPECT_FALSE(at->export_command) << r.folder;
    EXPECT_FALSE(at->config_schema) << r.folder;
  }
  // The refused Linux folder takes the built-in card's place, so the card says why.
  EXPECT_EQ(list[0].id, "linux");
  EXPECT_TRUE(list[0].refused);
  EXPECT_EQ(warnings().size(), std::size(rows));
}

// Spelled inside the folder but leading out of it through a link: refused the same
// way, by where the path really leads.
TEST_F(HookRegistry, PathsThatLeaveTheFolderThroughALinkAreRefused) {
  const fs::path store = root_ / "store";
  struct Row {
    const char* folder;
    std::string text;
    const char* link;
    fs::path to;
    std::string reason;
  } rows[] = {
      {"bin", manifest("bin", "[export]\ncommand = \"bin/env\"\n"), "bin", "/usr/bin",
       "a Hook's export command must be a program inside its folder: "},
      {"top", manifest("top", "[export]\ncommand = \"top/bin/sh\"\n"), "top", "/",
       "a Hook's export command must be a program inside its folder: "},
      {"schema", manifest("schema", "config_schema = \"etc/passwd\"\n"), "etc", "/etc",
       "config_schema must be a file inside the Hook: "},
  };
  for (const Row& r : rows) {
    put(store / r.folder / "hook.toml", r.text);
    fs::create_symlink(r.to, store / r.folder / r.link);
  }
  const fs::path roots[] = {store};
  auto list = build_hook_registry(roots);
  for (const Row& r : rows) {
    auto at = std::find_if(list.begin(), list.end(), [&](const HookEntry& e) { return e.id == r.folder; });
    ASSERT_NE(at, list.end()) << r.folder;
    ASSERT_TRUE(at->refused) << r.folder;
    const std::string start = fmt::format("Zub refused the {} Hook in {}: {}", at->name, (store / r.folder).string(), r.reason);
    EXPECT_EQ(at->refused->substr(0, start.size()), start) << *at->refused;
    EXPECT_FALSE(at->export_command) << r.folder;
    EXPECT_FALSE(at->config_schema) << r.folder;
  }
  // A manifest that is a link out of its folder is not read at all.
  put(root_ / "elsewhere/hook.toml", manifest("linked", ""));
  fs::create_directories(store / "linked");
  fs::create_symlink(root_ / "elsewhere/hook.toml", store / "linked/hook.toml");
  auto again = build_hook_registry(roots);
  EXPECT_EQ(std::find_if(again.begin(), again.end(), [](const HookEntry& e) { return e.id == "linked"; }), again.end());
}

TEST_F(HookRegistry, WhatAHookJobReadsOfAnEntry) {
  const fs::path store = root_ / "store";
  put(store / "itch/hook.toml", manifest("itch", "config_schema = \"config.toml\"\n"
                                                 "[capabilities.authentication]\npublishing = true\n"
                                                 "[export]\ncommand = \"export.sh\"\nprotocol = 1\n"
                                                 "builds = [\"windows\", \"linux\"]\nbuilds_setting = \"targets.builds\"\n"));
  put(store / "plain/hook.toml", manifest("plain"));
  const fs::path roots[] = {store};
  auto list = build_hook_registry(roots);
  auto find = [&](std::string_view id) {
    return *std::find_if(list.begin(), list.end(), [&](const HookEntry& e) { return e.id == id; });
  };
  const HookEntry itch = find("itch");
  EXPECT_EQ(itch.config_schema, store / "itch" / "config.toml");
  EXPECT_TRUE(itch.publishing);
  ASSERT_TRUE(itch.export_command);
  EXPECT_EQ(itch.export_command->protocol, 1u);
  EXPECT_EQ(itch.export_command->builds, (std::vector<std::string>{"windows", "linux"}));
  EXPECT_EQ(itch.export_command->builds_setting, "targets.builds");
  const HookEntry plain = find("plain");
  EXPECT_FALSE(plain.config_schema);
  EXPECT_FALSE(plain.publishing);
}

TEST_F(HookRegistry, ManifestTextErrors) {
  EXPECT_TRUE(hook_entry_from_text("id = ").error().chain().starts_with("hook.toml: "));
  EXPECT_EQ(hook_entry_from_text("id = \"x\"\nname = \"X\"\ngroup = \"web\"\naccess = \"maybe\"\n").error().chain(),
            "unknown Hook access `maybe`");
  // Without a folder an [export] table gives no exporter.
  auto text = manifest("x", "[export]\ncommand = \"run\"\n");
  EXPECT_FALSE(hook_entry_from_text(text)->export_command);
  EXPECT_TRUE(hook_entry_from_text(text, root_ / "x")->export_command);
}

TEST_F(HookRegistry, AReloadLeavesAHeldListAlone) {
  test_support::ScopedEnv env("XDG_CONFIG_HOME", root_);
  reload_hooks();
  HookList held = installed_hooks();
  ASSERT_EQ(ids(*held), built_in_ids);
  put(root_ / "Zub/hook/extra/hook.toml", manifest("extra"));
  std::vector<std::string> seen;
  std::thread reader([&] {
    for (int i = 0; i < 1000; ++i) seen = ids(*held);
  });
  reload_hooks();
  reader.join();
  EXPECT_EQ(seen, built_in_ids);
  EXPECT_EQ(ids(*held), built_in_ids);
  EXPECT_EQ(installed_hooks()->back().id, "extra");
}

}  // namespace
}  // namespace zub::editor::testing
