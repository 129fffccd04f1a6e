/*
 * Draws the console's lines and the panel around them, then checks the text, colours and buttons
 * that the fixture logged. Most tests push entries into a console of their own and call
 * console_lines directly. The clearing test goes through console_panel_body instead, which reads
 * the console held in the editor's world.
 */
#include "panel_fixture.hpp"
#include "zub/editor/shell/console_lines.hpp"

namespace zub::editor::testing {
namespace {

class ConsoleLinesTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    size = {700, 400};
  }
  void lines() { console_lines(console, s(), prompt); }
  void draw_lines() { draw([&] { lines(); }); }
  core::Console console;
  // Stays empty until a click on the assistant button fills it with the question to ask.
  std::optional<std::string> prompt;
};

TEST_F(ConsoleLinesTest, EmptyConsoleShowsOnlyTheNote) {
  draw_lines();
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].text, "Script output (DISPLAY) and errors appear here.");
}

TEST_F(ConsoleLinesTest, ColoursByLevelAndAssistantButtonOnErrorsOnly) {
  console.push(core::console_level::info, "debug", "hello");
  console.push(core::console_level::warning, "models", "slow import");
  console.push(core::console_level::error, "editor", "stop the game before saving");
  draw_lines();
  EXPECT_EQ(log.find("hello")->colour, ui::role_colour(ui::Role::primary_text));
  EXPECT_EQ(log.find("slow import")->colour, ui::role_colour(ui::Role::warning));
  EXPECT_EQ(log.find("stop the game before saving")->colour, ui::role_colour(ui::Role::error));
  EXPECT_EQ(log.find("editor")->colour, ui::role_colour(ui::Role::muted_text));
  // Three entries but one button: the info and warning lines get none.
  EXPECT_EQ(texts_of(ui::DrawnKind::button), (std::vector<std::string>{"Ask Quib"}));

  click_text("Ask Quib", [&] { lines(); });
  ASSERT_TRUE(prompt);
  // The question names the entry's source in brackets before its text.
  EXPECT_EQ(*prompt, "Help me fix this error from the console:\n[editor] stop the game before saving");
}

TEST_F(ConsoleLinesTest, ButtonFollowsTheProjectsQuibTable) {
  struct Row {
    const char* quib;
    std::optional<std::string_view> label;
  };
  // Only enabled = false removes the button; friendly = false just changes its label. An empty
  // table counts as both being true.
  const Row rows[] = {
      {"", "Ask Quib"},
      {"[quib]\nenabled = false\n", std::nullopt},
      {"[quib]\nfriendly = false\n", "Explain error"},
      {"[quib]\nenabled = true\nfriendly = true\n", "Ask Quib"},
  };
  EXPECT_EQ(assistant_button_label(s()), "Ask Quib");  // no project
  for (const Row& r : rows) {
    open_project("basic", std::string("[project]\ntitle = \"Basic\"\nmain_scene = \"scenes/main.zscene\"\n") + r.quib);
    EXPECT_EQ(assistant_button_label(s()), r.label) << r.quib;
    // The next row creates the project again under the same name, with another table.
    std::filesystem::remove_all(dir_ / "basic");
  }
}

TEST_F(ConsoleLinesTest, ClearEmptiesTheLinesButKeepsTheErrorCount) {
  s().world().resource_mut<core::Console>()->push(core::console_level::error, "x", "boom");
  size = {700, 300};
  draw([&] { console_panel_body(s(), s().assistant); });
  EXPECT_TRUE(log.contains("boom"));
  click_mark("console_clear", [&] { console_panel_body(s(), s().assistant); });
  // Drawn again after the click, so that the log shows the emptied panel.
  draw([&] { console_panel_body(s(), s().assistant); });
  EXPECT_FALSE(log.contains("boom"));
  EXPECT_TRUE(log.contains("Script output (DISPLAY) and errors appear here."));
  // The count outlives the line it came from.
  EXPECT_EQ(s().world().resource<core::Console>()->error_count, 1u);
}

}  // namespace
}  // namespace zub::editor::testing
