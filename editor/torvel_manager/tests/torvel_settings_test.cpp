// The Torvel settings window in a headless frame: a secret value saved only into the
// per-machine file, a damaged settings file keeping the window open with its error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>

#include "outside_links.hpp"
#include "package_writer.hpp"
#include "scoped_env.hpp"
#include "scratch_files.hpp"
#include "zub/editor/torvel_manager/torvel_settings.hpp"
#include "zub/editor/torvel_secrets.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

using zub::test_support::slurp;

// Each test gets its own project and app data folder. `slot` holds the open window's state:
// choose_torvel_settings fills it, a successful save empties it, and a refused save leaves it
// filled with its error, so the tests read the outcome from it.
class TorvelSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root = fs::temp_directory_path() / ("zub_torvel_settings_" + std::to_string(rd()));
    fs::create_directories(root / "game");
    // Set before the project opens, so per-machine files land under `root`; the first test checks
    // that the secrets path starts with this folder.
    env.set("APPDATA", root / "appdata");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before open_project reads it.
    std::ofstream(root / "game/zub.project") << "[project]\ntitle = \"Moth Garden\"\n";
    ASSERT_TRUE(h.state->open_project(root / "game"));
    // One secret without a default and one plain value with a default, so a single save shows
    // where each kind goes.
    auto m = torvel::parse_manifest(torvel::test::torvel_toml("acme.weather", "1.0.0") +
                                    "\n[config.api_key]\ntype = \"string\"\nsecret = true\n"
                                    "[config.city]\ntype = \"string\"\ndefault = \"Bern\"\n");
    ASSERT_TRUE(m) << m.error().chain();
    manifest = *m;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload reports a failed removal instead of throwing out of the teardown.
    fs::remove_all(root, ec);
  }
  void draw() {
    // Emptied for every frame, so `contains` answers for the latest frame and not for text shown
    // earlier.
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({440, 600});
      ImGui::Begin("settings", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      torvel_settings_window(*h.state, eui, slot);
      ImGui::End();
    });
  }
  void click_save() {
    // The button's rectangle is recorded while drawing, so a frame must come before the mark is
    // looked up. A missing mark ends only this helper, not the test, which is why callers check
    // `slot` afterwards.
    draw();
    auto r = ui::ui_mark(h.ui, "torvel_settings_save");
    ASSERT_TRUE(r);
    h.click(r->center());
    draw();
    draw();
  }

  // Members are destroyed in reverse order, so the environment override outlives the harness and
  // its state.
  test_support::ScopedEnv env;
  ui::testing::UiHarness h;
  ui::DrawnTextLog log;
  EditorUi eui = new_editor_ui({}, {});
  std::optional<TorvelSettingsWindow> slot;
  torvel::Manifest manifest;
  fs::path root;
};

TEST_F(TorvelSettingsTest, SaveWritesASecretOnlyIntoTheMachinesFile) {
  choose_torvel_settings(*h.state, slot, manifest);
  ASSERT_TRUE(slot);
  draw();
  EXPECT_TRUE(log.contains("THIS PROJECT"));
  EXPECT_TRUE(log.contains("Bern"));
  // Set straight in the window's values, in place of typing into the field.
  slot->values["api_key"] = json::Value("s3cret-key");
  click_save();
  EXPECT_FALSE(slot) << (slot && slot->error ? *slot->error : "");
  ASSERT_TRUE(h.state->status);
  EXPECT_EQ(h.state->status->text, "Test acme.weather settings saved");
  const std::string project_file = slurp(root / "game/torvels.settings.toml");
  // The test never edits the city, so this also requires the untouched default to reach the
  // project's file.
  EXPECT_NE(project_file.find("Bern"), std::string::npos) << project_file;
  EXPECT_EQ(project_file.find("s3cret-key"), std::string::npos) << project_file;
  auto secrets = secret_settings_path(*h.state);
  ASSERT_TRUE(secrets);
  EXPECT_TRUE(secrets->string().starts_with((root / "appdata").string()));
  EXPECT_NE(slurp(*secrets).find("s3cret-key"), std::string::npos);
}

TEST_F(TorvelSettingsTest, ADamagedFileKeepsTheWindowAndItsEdits) {
  choose_torvel_settings(*h.state, slot, manifest);
  ASSERT_TRUE(slot);
  slot->values["city"] = json::Value("Oslo");
  // Damaged only after the window has opened, so the error must come from saving. The table header
  // lacks its closing bracket, which TOML does not accept.
  std::ofstream(root / "game/torvels.settings.toml") << "[broken\n";
  click_save();
  ASSERT_TRUE(slot);
  ASSERT_TRUE(slot->error);
  draw();
  EXPECT_TRUE(log.contains(*slot->error));
  EXPECT_EQ(slot->values["city"], json::Value("Oslo"));
  // With the damaged file gone, the same window must save: the earlier error may not block a
  // second try.
  fs::remove(root / "game/torvels.settings.toml");
  click_save();
  EXPECT_FALSE(slot);
}

// The settings file is the project's: a link there that leads outside is refused when
// the window opens and when it saves, with where it leads, and nothing outside changes.
TEST_F(TorvelSettingsTest, ASettingsFileLinkedOutOfTheProjectIsNeitherReadNorWritten) {
  const fs::path file = root / "game/torvels.settings.toml";
  const fs::path outside = root / "outside";
  for (const test_support::OutsideLink& kind : test_support::outside_links()) {
    SCOPED_TRACE(kind.kind);
    const auto refusal = [&](std::string_view doing, const fs::path& leads_to) {
      return fmt::format("{} {}: {} leads to {}, outside {}", doing, file.string(), file.string(), leads_to.string(),
                         fs::canonical(root / "game").string());
    };
    // Opened while the file is the project's, saved once a link has taken its place.
    fs::remove_all(outside);
    // Removes the link planted in the previous round, not its target, so the window opens without
    // one. In the first round there is nothing to remove.
    fs::remove(file);
    choose_torvel_settings(*h.state, slot, manifest);
    ASSERT_TRUE(slot);
    const fs::path leads_to = kind.plant(file, outside);
    // Another program's settings out there: neither shown nor changed.
    if (fs::is_regular_file(leads_to)) std::ofstream(leads_to) << "[acme.weather]\ncity = \"Kept\"\n";
    // Taken after "Kept" is written, so any difference later comes from the save.
    const auto before = test_support::folder_contents(outside);
    slot->values["city"] = json::Value("Oslo");
    click_save();
    ASSERT_TRUE(slot) << "the window stays open with its error";
    ASSERT_TRUE(slot->error);
    EXPECT_EQ(*slot->error, refusal("writing", leads_to));
    // The refused save must also leave the link itself, not put a regular file in its place.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(test_support::folder_contents(outside), before);

    // Opening it again reads nothing through the link.
    slot.reset();
    // `slot` was emptied first, so it stays empty only if opening is refused; with no window to
    // hold the error, the message is expected in the status.
    choose_torvel_settings(*h.state, slot, manifest);
    EXPECT_FALSE(slot);
    ASSERT_TRUE(h.state->status);
    EXPECT_EQ(h.state->status->text, refusal("reading", leads_to));
  }
  // A link to a file inside the project is the project's file.
  fs::remove(file);
  fs::create_directories(root / "game/config");
  // A relative target resolves from the link's own folder, here to game/config/settings.toml. That
  // file does not exist yet, so the save has to create it through the link.
  fs::create_symlink("config/settings.toml", file);
  choose_torvel_settings(*h.state, slot, manifest);
  slot->values["city"] = json::Value("Oslo");
  click_save();
  EXPECT_FALSE(slot) << (slot && slot->error ? *slot->error : "");
  EXPECT_NE(slurp(root / "game/config/settings.toml").find("Oslo"), std::string::npos);
}

TEST_F(TorvelSettingsTest, ADashboardWithoutSettingsHasNoSave) {
  auto m = torvel::parse_manifest(torvel::test::torvel_toml("acme.cloud", "1.0.0"));
  ASSERT_TRUE(m);
  m->torvel.dashboard = "https://dash.example/acme";
  choose_torvel_settings(*h.state, slot, *m);
  draw();
  EXPECT_TRUE(log.contains("HOSTED SERVICE"));
  EXPECT_FALSE(ui::ui_mark(h.ui, "torvel_settings_save"));
  h.click_text(log, "Open dashboard \xE2\x86\x97", [&] { draw(); });
  // The click leaves one request in the editor's UI state, where the test can read the address.
  ASSERT_EQ(eui.requests.size(), 1u);
  EXPECT_EQ(eui.requests[0].text, "https://dash.example/acme");
}

}  // namespace
}  // namespace zub::editor
