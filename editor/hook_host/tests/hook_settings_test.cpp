/*
 * Checks how a Hook's settings travel between a panel, the project's settings file, dotted keys
 * and JSON. The file tests work in a fresh folder: they build a panel through panel_with, save it,
 * then compare the panel's state and what is on disk. One file serves several Hooks, with a table
 * named by the id of each, so a save has to replace its own table and leave the others. The
 * remaining tests need no file and cover the hash, lookup and change by key, and the JSON form.
 */
#include "zub/editor/hook_host/hook_settings.hpp"

#include <gtest/gtest.h>

#include "hook_job_test_support.hpp"
#include "zub/editor/hook_host/hook_job.hpp"
#include "zub/json/writer.hpp"

namespace zub::editor {
namespace {

using namespace testing;

constexpr std::string_view first_line =
    "# Platform Hook settings for this project (Export \u2192 <platform>). No credentials belong here.\n";

struct HookSettingsFile : ::testing::Test {
  fs::path project = fresh_folder("zub_hook_settings");
  fs::path file = project / "hooks.settings.toml";
  void TearDown() override { fs::remove_all(project); }

  // Sets what a save needs: a Hook id, a project folder and a pending save. The time is now and a
  // direct call still writes, so save_hook_settings itself doesn't wait for time to pass.
  HookPanelState panel_with(HookSettings settings) {
    HookPanelState panel;
    panel.hook_id = "steam";
    panel.project_folder = project;
    panel.settings = std::move(settings);
    panel.pending_save = std::chrono::steady_clock::now();
    return panel;
  }
};

TEST_F(HookSettingsFile, SavingOneHookKeepsTheOthersAndWritesTheFirstLine) {
  // The file is parsed and written anew, so values survive and comments don't: the itch table
  // comes back equal, the steam table is replaced as a whole, and the notes line is lost.
  put(file, "# my notes\n[steam.app]\nid = '1'\n[itch.page]\nuser = 'me'\nlist = [1, 2]\n");
  HookPanelState panel = panel_with(toml::parse("app.id = '480'\napp.branch = 'beta'"));
  save_hook_settings(panel);
  EXPECT_FALSE(panel.message);
  EXPECT_FALSE(panel.pending_save);
  EXPECT_EQ(panel.saved_settings, panel.settings);
  std::string text = slurp(file);
  ASSERT_TRUE(text.starts_with(first_line)) << text;
  EXPECT_EQ(text.find("my notes"), std::string::npos);
  EXPECT_FALSE(fs::exists(project / "hooks.settings.toml.partial"));
  EXPECT_EQ(read_hook_settings(project, "steam"), panel.settings);
  EXPECT_EQ(read_hook_settings(project, "itch"), toml::parse("page.user = 'me'\npage.list = [1, 2]"));
}

// Texts of a multi-line field come back from the file as they were saved, however
// they begin, end or quote.
TEST_F(HookSettingsFile, SavedTextsReadBackUnchanged) {
  // A TOML multi-line string drops a line feed right after its opening quotes, so a text that
  // begins with one is easily shortened. Three quotes in a row could end such a string early, and
  // a backslash starts an escape in the double-quoted kinds.
  const std::string texts[] = {"\nbegins with a line feed", "\n\ntwo of them", "ends with one\n", "two\nlines",
                               "it's \"quoted\"\tand\ttabbed", "C:\\path\\", "'''", "\"\"\""};
  HookSettings settings;
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    toml::value<std::string> v(texts[i]);
    set_hook_setting(settings, fmt::format("notes.n{}", i), &v);
  }
  HookPanelState panel = panel_with(settings);
  save_hook_settings(panel);
  ASSERT_FALSE(panel.message) << *panel.message;
  const HookSettings back = read_hook_settings(project, "steam");
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    const toml::node* v = lookup_hook_setting(back, fmt::format("notes.n{}", i));
    ASSERT_TRUE(v && v->is_string()) << texts[i] << "\n" << slurp(file);
    EXPECT_EQ(v->as_string()->get(), texts[i]) << slurp(file);
  }
}

// A number can't hold settings, so steam = 3 gives way to a table even when the panel has nothing
// to put in it.
TEST_F(HookSettingsFile, APlainValueUnderTheHooksKeyBecomesItsTable) {
  put(file, "steam = 3\n");
  HookPanelState panel = panel_with(toml::table{});
  save_hook_settings(panel);
  EXPECT_FALSE(panel.message);
  auto root = toml::parse(slurp(file));
  EXPECT_TRUE(root["steam"].is_table());
}

// The first text breaks the grammar; the second is well formed apart from the lone byte E9, which
// is not valid UTF-8. A failure still uses up the pending save, while saved_settings stays empty
// and so goes on differing from what the panel holds.
TEST_F(HookSettingsFile, AFileThatIsNoTomlTextIsNeverOverwritten) {
  struct Case {
    std::string bytes;
    std::string message_start;
  } cases[] = {
      {"[steam\nbroken = ", "Couldn't save the steam settings: " + file.string() + " is not valid TOML: "},
      {"[itch]\nname = 'caf\xE9'\n", "Couldn't save the steam settings: " + file.string() + " is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    put(file, c.bytes);
    HookPanelState panel = panel_with(toml::parse("app.id = '480'"));
    save_hook_settings(panel);
    ASSERT_TRUE(panel.message);
    EXPECT_TRUE(panel.message->starts_with(c.message_start)) << *panel.message;
    EXPECT_EQ(slurp(file), c.bytes);
    EXPECT_FALSE(panel.pending_save);
    EXPECT_TRUE(panel.saved_settings.empty());
  }
}

TEST_F(HookSettingsFile, NothingPendingOrNothingLoadedWritesNothing) {
  HookPanelState panel = panel_with(toml::table{});
  panel.pending_save.reset();
  save_hook_settings(panel);
  panel = panel_with(toml::table{});
  panel.hook_id.reset();
  save_hook_settings(panel);
  // Without a Hook the pending save is dropped, not kept for later.
  EXPECT_FALSE(panel.pending_save);
  EXPECT_FALSE(fs::exists(file));
  panel = panel_with(toml::table{});
  save_hook_settings(panel);
  // With a Hook and a pending save, even empty settings are written, as a bare table header with
  // no line feed after it.
  EXPECT_EQ(slurp(file), std::string(first_line) + "[steam]");
}

// No file, text that doesn't parse, and a plain value in place of the Hook's table give the same
// result, so a caller can't tell them from a Hook with no settings.
TEST_F(HookSettingsFile, ReadingGivesEmptySettingsForEveryFailure) {
  EXPECT_TRUE(read_hook_settings(project, "steam").empty());
  put(file, "[steam");
  EXPECT_TRUE(read_hook_settings(project, "steam").empty());
  put(file, "steam = 'x'");
  EXPECT_TRUE(read_hook_settings(project, "steam").empty());
}

// A toml::table keeps its keys sorted, so the order in the text is lost on parsing. The fixed text
// for empty settings pins the hash function itself.
TEST(HookSettings, HashOfEmptySettingsAndOrderIndependence) {
  EXPECT_EQ(hook_settings_hash(toml::table{}), "e3b0c44298fc1c14");
  EXPECT_EQ(hook_settings_hash(toml::parse("a.x = 1\na.y = 2\nb.z = 'q'")),
            hook_settings_hash(toml::parse("b.z = 'q'\na.y = 2\na.x = 1")));
  EXPECT_NE(hook_settings_hash(toml::parse("a.x = 1")), hook_settings_hash(toml::parse("a.x = 2")));
}

TEST(HookSettings, DottedKeys) {
  // A key is split at its first dot: x.y.z looks in table x for the key y.z. A key without a dot,
  // such as app, or one whose first part is no table, such as flat.x, finds nothing.
  HookSettings s = toml::parse("app.id = '480'\nflat = 1\n'x'.'y.z' = true");
  EXPECT_EQ(lookup_hook_setting(s, "app.id")->value<std::string>(), "480");
  EXPECT_EQ(lookup_hook_setting(s, "app"), nullptr);
  EXPECT_EQ(lookup_hook_setting(s, "flat.x"), nullptr);
  EXPECT_TRUE(lookup_hook_setting(s, "x.y.z")->value<bool>().value());

  toml::value<std::int64_t> three(3);
  set_hook_setting(s, "new.n", &three);
  EXPECT_EQ(lookup_hook_setting(s, "new.n")->value<std::int64_t>(), 3);
  // Removing from a section that doesn't exist still creates that section, empty.
  set_hook_setting(s, "gone.n", nullptr);
  ASSERT_TRUE(s.get_as<toml::table>("gone"));
  EXPECT_TRUE(s.get_as<toml::table>("gone")->empty());
  set_hook_setting(s, "app.id", nullptr);
  EXPECT_EQ(lookup_hook_setting(s, "app.id"), nullptr);
  // Setting a key without a dot, or one below a plain value, is silently ignored; flat stays 1.
  HookSettings before = s;
  set_hook_setting(s, "nodot", &three);
  set_hook_setting(s, "flat.x", &three);
  EXPECT_EQ(s, before);
}

TEST(HookSettings, AsJsonForTheRequest) {
  auto json = hook_settings_json(toml::parse("app.id = '480'\napp.n = 3\napp.f = 1.5\napp.list = ['a', true]"));
  ASSERT_TRUE(json.is_object());
  EXPECT_EQ(json::to_string(json, json::Layout::Compact),
            R"({"app":{"f":1.5,"id":"480","list":["a",true],"n":3}})");
  // JSON has no NaN, so a.x is left out, and section a, empty by then, goes with it.
  EXPECT_EQ(json::to_string(hook_settings_json(toml::parse("a.x = nan")), json::Layout::Compact), "{}");
}

}  // namespace
}  // namespace zub::editor
