/*
 * Checks small helpers of the shell: the filter for torvels that have settings, the JSON value of
 * a fog kind, the choice combo, and the settings menu with the loading behind it. The combo and
 * menu tests draw ImGui frames through the panel fixture and compare what was logged as drawn. The
 * loading tests write TOML into an opened project and look at the window value that results. The
 * active torvels and the settings slot outlive a single test, so the fixture empties both in
 * TearDown.
 */
#include <stdlib.h>

#include "panel_fixture.hpp"
#include "scoped_env.hpp"
#include "zub/editor/shell/shell_helpers.hpp"
#include "zub/editor/torvel_manager/torvel_settings.hpp"
#include "zub/editor/ui/context.hpp"

namespace zub::editor::testing {
namespace {

class ShellHelpersTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    size = {600, 400};
  }
  void TearDown() override {
    active_torvels().clear();
    torvel_settings_slot().reset();
    PanelTest::TearDown();
  }
};

TEST(TorvelsWithSettings, DropsPublishAndTorvelsWithoutSettings) {
  std::vector<TorvelInfo> in(4);
  in[0].id = "zub.publish";
  in[0].config_fields = {"token"};
  in[1].id = "a";
  in[1].config_fields = {"speed"};
  in[2].id = "b";
  in[3].id = "c";
  in[3].dashboard = "dash.html";
  std::vector<std::string> ids;
  // zub.publish is dropped by its id although it has a config field, and b is dropped for having
  // nothing to show. A dashboard alone is enough to keep c.
  for (const TorvelInfo& t : torvels_with_settings(in)) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(torvels_with_settings(std::span(in).first(1)).empty());
}

TEST(FogKindValue, NameAsJsonString) {
  using gamesys::fog::FogKind;
  const std::pair<FogKind, const char*> rows[] = {{FogKind::Mist, "Mist"},   {FogKind::Dust, "Dust"},
                                                  {FogKind::Smog, "Smog"},   {FogKind::Ghost, "Ghost"},
                                                  {FogKind::Radiance, "Radiance"}};
  for (auto [kind, name] : rows) EXPECT_EQ(fog_kind_value(kind).as_string(), name);
}

TEST_F(ShellHelpersTest, ChoiceComboShowsTheMatchingLabelAndReportsOnlyChanges) {
  const ChoiceOption<std::string> options[] = {{"walk", "Walk"}, {"run", "Run"}};
  std::string current = "swim";
  bool changed = false;
  // The call stands left of the || so that the combo is drawn on every frame. The other way round,
  // a true changed would skip the call and the combo would vanish. The flag gathers changes over
  // several frames, so it is reset before the second round.
  auto combo = [&] { changed = text_choice_combo("gait", current, options) || changed; };
  draw(combo);
  ASSERT_EQ(texts_of(ui::DrawnKind::field), (std::vector<std::string>{""}));  // no option matches
  // The closed combo's field is the first thing logged, and clicking it opens the list.
  click_at(log.entries[0].rect.center(), combo);
  draw(combo);  // the list's first frame only measures it
  click_text("Run", combo);
  EXPECT_TRUE(changed);
  EXPECT_EQ(current, "run");
  changed = false;
  draw(combo);
  EXPECT_EQ(texts_of(ui::DrawnKind::field), (std::vector<std::string>{"Run"}));
  click_at(log.entries[0].rect.center(), combo);
  draw(combo);  // the list's first frame only measures it
  click_text("Run", combo);  // the option already chosen
  EXPECT_FALSE(changed);
  EXPECT_EQ(current, "run");
}

TEST_F(ShellHelpersTest, TorvelSettingsEntriesReadTheChosenTorvel) {
  fs::path project = open_project();
  // In TOML the bare header is a table fx inside zub, while the quoted one is a single key with a
  // dot in it, so the two don't clash. Neither belongs to zub.sky, which must still open.
  std::ofstream(project / "torvels.settings.toml") << "[zub.fx]\nspeed = 2\n[\"zub.fx\"]\nname = \"x\"\n";
  TorvelInfo fx = torvel_record("zub.fx", "Effects");
  TorvelInfo sky = torvel_record("zub.sky", "Sky");
  // The window starts with an old error, to show that a successful choice clears it.
  std::optional<TorvelSettingsWindow> window = TorvelSettingsWindow{fx.manifest, {}, "old"};
  choose_torvel_settings(s(), window, sky.manifest);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->manifest.torvel.id, "zub.sky");
  EXPECT_FALSE(window->error);
  // A malformed file leaves the window as it was and puts the error chain in the status line.
  std::ofstream(project / "torvels.settings.toml") << "[broken\n";
  choose_torvel_settings(s(), window, fx.manifest);
  EXPECT_EQ(window->manifest.torvel.id, "zub.sky");
  ASSERT_TRUE(s().status);
  EXPECT_TRUE(s().status->text.starts_with((project / "torvels.settings.toml").string() + " is damaged: "))
      << s().status->text;
}

TEST_F(ShellHelpersTest, ChoosingATorvelReadsItsSecretsFromThisMachine) {
  fs::path project = open_project();
  const fs::path appdata = project.parent_path() / "appdata";
  // Points the per-user folder into the scratch directory, so the secrets are read from the file
  // written below.
  test_support::ScopedEnv env("APPDATA", appdata);
  TorvelInfo rain = torvel_record("acme.rain", "Rain");
  rain.manifest.config["token"].type = "string";
  rain.manifest.config["token"].secret = true;
  rain.manifest.config["city"].type = "string";
  // The project's file also holds a value for the secret field. The expected result takes city
  // from here but token from the machine's own file, so this one must lose.
  std::ofstream(project / "torvels.settings.toml") << "[\"acme.rain\"]\ncity = \"Bern\"\ntoken = \"leaked\"\n";
  // The path depends on the project's root, so it is asked for with the same root the opened
  // project uses.
  const fs::path secrets = torvel::secrets_file_path(appdata / "Zub", s().project->resources.root);
  fs::create_directories(secrets.parent_path());
  std::ofstream(secrets) << "[\"acme.rain\"]\ntoken = \"s3cr3t\"\n";
  std::optional<TorvelSettingsWindow> window;
  choose_torvel_settings(s(), window, rain.manifest);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->values, (json::Object{{"city", json::Value("Bern")}, {"token", json::Value("s3cr3t")}}));
}

TEST_F(ShellHelpersTest, TorvelSettingsEntriesInListOrderWithEllipsis) {
  // The second torvel has an empty name, so its entry is the ellipsis alone.
  active_torvels() = {torvel_record("a", "Alpha"), torvel_record("b", "")};
  draw([&] {
    // The popup is opened and begun in the same frame and ID scope, so a single draw is enough to
    // log its entries.
    ImGui::OpenPopup("menu");
    if (ImGui::BeginPopup("menu")) {
      torvel_settings_entries(s(), torvel_settings_slot(), manifests_of(active_torvels()));
      ImGui::EndPopup();
    }
  });
  EXPECT_EQ(texts_of(ui::DrawnKind::button), (std::vector<std::string>{"Alpha\xE2\x80\xA6", "\xE2\x80\xA6"}));
}

}  // namespace
}  // namespace zub::editor::testing
