// The store publishing form's rows through several frames of the headless UI: the
// cover art chooser (picked and cancelled), the fields, and the two action buttons.
#include "zub/editor/projects/store_listing.hpp"

#include <gtest/gtest.h>

#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::projects {
namespace {

namespace fs = std::filesystem;

// The strings the rows edit. The cover starts with text in it, so a cancelled chooser that cleared
// the field would be noticed.
struct Form {
  std::string title = "Lift", version = "1.0.0", tags = "arcade", cover = "typed.png";
};

// Stands in for the two outside effects of the form: answer is what the file chooser returns, with
// dialogs counting its calls, and opened collects addresses instead of starting a browser.
class ListingRows : public ::testing::Test {
 protected:
  void SetUp() override { ui::apply_theme(false); }
  void draw() {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({900, 400});
      ImGui::Begin("listing", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      listing_title_row(form.title);
      listing_version_row(form.version);
      listing_tags_row(form.tags);
      // An empty answer means the chooser was cancelled, which is how every test begins.
      listing_cover_row(form.cover, [&] {
        ++dialogs;
        return answer;
      });
      listing_actions_row(*h.state, "https://zub.example/", [&](const std::string& a) { opened.push_back(a); });
      ImGui::End();
    });
  }
  // Finds the button by its text in the last frame's log, so draw must have run before.
  void press(std::string_view text) { h.click_text(log, text, [&] { draw(); }); }

  ui::testing::UiHarness h;
  ui::DrawnTextLog log;
  Form form;
  std::optional<fs::path> answer;
  int dialogs = 0;
  std::vector<std::string> opened;
};

TEST_F(ListingRows, TheCoverChooserReplacesTheTextOrLeavesIt) {
  draw();
  draw();
  for (const char* caption : {"Title", "Version", "Tags", "Cover art"}) EXPECT_TRUE(log.contains(caption)) << caption;
  auto field = ui::ui_mark(h.ui, "listing_cover");
  ASSERT_TRUE(field);
  EXPECT_FLOAT_EQ(field->max.x - field->min.x, 360);
  press("Choose\xE2\x80\xA6");  // cancelled
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(form.cover, "typed.png");
  answer = fs::path("/home/u/Pictures/cover art.webp");
  press("Choose\xE2\x80\xA6");
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(form.cover, "/home/u/Pictures/cover art.webp");
  // Bytes that are no UTF-8 show as the replacement character.
  answer = fs::path("/art/\xFF.png");
  // The byte FF can't occur in UTF-8. It becomes EF BF BD, which is U+FFFD, so the field holds
  // valid text again.
  press("Choose\xE2\x80\xA6");
  EXPECT_EQ(form.cover, "/art/\xEF\xBF\xBD.png");
}

TEST_F(ListingRows, TypingEditsItsOwnField) {
  draw();
  auto tags = ui::ui_mark(h.ui, "listing_tags");
  ASSERT_TRUE(tags);
  // The middle of the field lies to the right of the short text, so the caret lands at its end and
  // the typing is appended.
  h.click(tags->center());
  draw();
  h.type(", puzzle");
  draw();
  draw();
  EXPECT_EQ(form.tags, "arcade, puzzle");
  EXPECT_EQ(form.title, "Lift");
}

TEST_F(ListingRows, ActionsOpenTheAccountPageOrOnlyTellWhereToExport) {
  draw();
  draw();
  const Form before = form;
  // Only a status is set: no job starts, no address is opened and the form keeps its text.
  press("Export build");
  ASSERT_TRUE(h.state->status);
  EXPECT_EQ(h.state->status->text, export_build_note);
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(form.title, before.title);
  EXPECT_EQ(form.cover, before.cover);
  EXPECT_FALSE(h.state->export_job);
  press("Open account Torvels");
  // The base address drawn in the form ends in a slash and the one below does not. Both must give
  // the same address with a single slash before "account".
  EXPECT_EQ(opened, std::vector<std::string>{"https://zub.example/account/torvels"});
  EXPECT_EQ(account_torvels_address("https://zub.example"), "https://zub.example/account/torvels");
}

}  // namespace
}  // namespace zub::editor::projects
