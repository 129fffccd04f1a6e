// The export window's bullet list and protection buttons: greyed levels carry the
// target's refusal, and nothing can be chosen while an export runs.
#include "zub/editor/projects/export_helpers.hpp"

#include <gtest/gtest.h>

#include <future>

#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/export_security/target_checks.hpp"

namespace zub::editor::projects {
namespace {

using export_security::ProtectionLevel;

// Harness and log live as long as the test, so hover and focus carry over from one draw to the
// next. The log is passed to no call here: constructing it is enough for it to collect what is
// drawn.
class ExportHelpers : public ::testing::Test {
 protected:
  void SetUp() override { ui::apply_theme(true); }
  // Clearing first makes the log describe this frame alone. The fixed position and size keep the
  // layout steady, so a rectangle found in one frame still fits a click in the next.
  void draw(const std::function<void()>& body) {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({600, 200});
      ImGui::Begin("export", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      body();
      ImGui::End();
    });
  }
  // Keeps the log's order, so comparing with an expected list checks the order of the buttons as
  // well as their labels and state.
  std::vector<std::pair<std::string, bool>> buttons() const {
    std::vector<std::pair<std::string, bool>> out;
    for (const ui::DrawnText& e : log.entries)
      if (e.kind == ui::DrawnKind::selectable) out.emplace_back(e.text, e.enabled);
    return out;
  }
  // The rectangle comes from a frame already drawn, so draw must have run before. The two draws
  // afterwards let the row process the click. A missing mark ends only this helper, because ASSERT
  // returns from the function it stands in.
  void click(std::string_view mark, const std::function<void()>& body) {
    auto rect = ui::ui_mark(h.ui, mark);
    ASSERT_TRUE(rect) << mark;
    h.click(rect->center());
    draw(body);
    draw(body);
  }
  ui::testing::UiHarness h;
  ui::DrawnTextLog log;
};

using Buttons = std::vector<std::pair<std::string, bool>>;

TEST_F(ExportHelpers, TargetsGreyTheLevelsTheyRefuse) {
  struct Case {
    const char* id;
    const char* name;
    Buttons buttons;
  } cases[] = {
      {"linux", "Linux", {{"Standard", true}, {"Signed", true}, {"Signed + Encrypted", true}}},
      {"web", "Web", {{"Standard", true}, {"Signed", true}, {"Signed + Encrypted", false}}},
      {"steam", "Steam", {{"Standard", true}, {"Signed", false}, {"Signed + Encrypted", false}}},
  };
  for (const Case& c : cases) {
    ProtectionLevel level = ProtectionLevel::Standard;
    draw([&] { protection_level_selector(c.id, c.name, *h.state, level); });
    EXPECT_EQ(buttons(), c.buttons) << c.id;
  }
  // Resting on the greyed web level shows the refusal.
  ProtectionLevel level = ProtectionLevel::Signed;
  auto web = [&] { protection_level_selector("web", "Web", *h.state, level); };
  draw(web);
  h.move(ui::ui_mark(h.ui, "protect_encrypted")->center());
  // The refusal appears only after the pointer has rested for a while, so the row is drawn forty
  // times without moving it.
  for (int i = 0; i < 40; ++i) draw(web);
  EXPECT_TRUE(log.contains(export_security::web_encryption_refusal));
  click("protect_encrypted", web);
  EXPECT_EQ(level, ProtectionLevel::Signed);
  // This click does change the level, which shows that clicks reach the row and that the previous
  // one failed because the level was greyed.
  click("protect_standard", web);
  EXPECT_EQ(level, ProtectionLevel::Standard);
}

TEST_F(ExportHelpers, WhileAnExportRunsEveryLevelIsGreyed) {
  // The job blocks on this promise, which keeps an export running for the whole test. A
  // shared_future is used because it can be copied along with the lambda that captures it.
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  ASSERT_TRUE(h.state->start_export_job({}, [go](const ExportOptions&) -> Result<std::filesystem::path> {
    go.wait();
    return std::filesystem::path("/tmp/out");
  }));
  ProtectionLevel level = ProtectionLevel::Signed;
  // Linux accepts all three levels when idle, so grey buttons here can come only from the running
  // job.
  auto row = [&] { protection_level_selector("linux", "Linux", *h.state, level); };
  draw(row);
  draw(row);
  EXPECT_EQ(buttons(), (Buttons{{"Standard", false}, {"Signed", false}, {"Signed + Encrypted", false}}));
  click("protect_encrypted", row);
  EXPECT_EQ(level, ProtectionLevel::Signed);
  const ui::DrawnText* shown = log.find("Signed");
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->selected);
  // The job has to be released before the harness goes away. If an ASSERT leaves the test earlier,
  // destroying the promise also makes the future ready, so the wait ends on that path too.
  release.set_value();
  while (h.state->poll_export_result()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(ExportHelpers, BulletListLinesOrNothing) {
  std::vector<std::string> none;
  float before = 0, after = 0;
  draw([&] {
    before = ImGui::GetCursorPosY();
    bullet_list(none);
    after = ImGui::GetCursorPosY();
  });
  EXPECT_TRUE(log.entries.empty());
  // Equal cursor positions prove that an empty list adds no spacing either, which the empty log
  // alone would not show.
  EXPECT_EQ(after, before);
  std::vector<std::string> texts = {"Signed with key abc", "Encrypted"};
  draw([&] { bullet_list(texts); });
  ASSERT_EQ(log.entries.size(), 2u);
  // The three escaped bytes are the bullet sign, U+2022, followed by two spaces.
  EXPECT_EQ(log.entries[0].text, "\xE2\x80\xA2  Signed with key abc");
  EXPECT_EQ(log.entries[1].points, 11.5f);
  EXPECT_EQ(log.entries[1].colour, IM_COL32(111, 107, 122, 255));
}

}  // namespace
}  // namespace zub::editor::projects
