// The store publishing form: its slug rule, the chosen images, and its buttons
// clicked in a headless frame.
#include <gtest/gtest.h>

#include "zub/editor/hook_host/store_publish.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor {
namespace {

// Checks the slug rule with a table, the image lists on a plain form, and the window by drawing
// and clicking it. The window tests keep one form, sign-in flag and editor UI across frames: they
// change a field, draw again and read the text log. A click shows its effect as a status in the
// state or as a request, and requests pile up in click order.
TEST(StoreSlug, MapsFoldsAndCuts) {
  const std::string seventy(70, 'a');
  // The blank becomes the 64th character, so the cut drops only "c" and the "-" stays at the end,
  // unlike the outer dashes of the Moth title, which are dropped.
  const std::string words = std::string(63, 'b') + " c";
  const struct {
    std::string title, slug;
  } rows[] = {
      {"My Game!", "my-game"},
      {"  --Moth   Garden 2--", "moth-garden-2"},
      {"!!!", ""},
      {"\xC3\xA9t\xC3\xA9", "t"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", ""},
      {seventy, std::string(64, 'a')},
      {words, std::string(63, 'b') + "-"},
  };
  for (const auto& row : rows) EXPECT_EQ(store_slug(row.title), row.slug) << row.title;
}

TEST(StoreImages, CoverReplacedAndScreenshotsOnePerLine) {
  StorePublishForm form;
  add_store_image(form, "/art/a.png", true);
  add_store_image(form, "/art/b.png", true);
  EXPECT_EQ(form.cover_art, "/art/b.png");
  add_store_image(form, "/shots/1.png", false);
  add_store_image(form, "/shots/2.png", false);
  EXPECT_EQ(form.screenshots, "/shots/1.png\n/shots/2.png");
  // A separator goes before the new path whenever the list has text, even text that ends in a line
  // break, so an empty line appears here.
  form.screenshots = "/typed.png\n";
  add_store_image(form, "/shots/3.png", false);
  EXPECT_EQ(form.screenshots, "/typed.png\n\n/shots/3.png");
  // Bytes that are no UTF-8 become the replacement character.
  add_store_image(form, std::filesystem::path("/art/\xFF.png"), true);
  EXPECT_EQ(form.cover_art, "/art/\xEF\xBF\xBD.png");
}

class StorePublishWindow : public ::testing::Test {
 protected:
  void draw() {
    // The log then holds the last frame alone, which lets a test check that something is no longer
    // drawn.
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({620, 620});
      ImGui::Begin("publish", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      show_store_publish(*h.state, eui, form, signed_in);
      // ImGui wants End for each Begin, whatever Begin returned.
      ImGui::End();
    });
  }
  void click(std::string_view text) { h.click_text(log, text, [&] { draw(); }, {.draw_first = true}); }
  ui::testing::UiHarness h;
  ui::DrawnTextLog log;
  EditorUi eui = new_editor_ui({}, {});
  // Open from the start, since a closed form draws nothing.
  StorePublishForm form{.title = "My Game!", .open = true};
  bool signed_in = false;
};

TEST_F(StorePublishWindow, ShowsTheSlugAndTheAccountLine) {
  draw();
  EXPECT_TRUE(log.contains("Store slug: my-game"));
  EXPECT_TRUE(log.contains("Sign in through the QUIB panel before publishing."));
  signed_in = true;
  draw();
  EXPECT_TRUE(log.contains("QUIB developer account signed in"));
  // No character of this title survives in a slug, so the whole slug line must be missing.
  form.title = "???";
  draw();
  for (const ui::DrawnText& e : log.entries) EXPECT_FALSE(e.text.starts_with("Store slug")) << e.text;
  form.open = false;
  draw();
  EXPECT_TRUE(log.entries.empty());
}

TEST_F(StorePublishWindow, ButtonsAskTheShellAndSetTheStatus) {
  click("Export build");
  ASSERT_TRUE(h.state->status);
  EXPECT_EQ(h.state->status->text,
            "Choose the target and export folder in Project \xE2\x86\x92 Export; these listing details are ready for "
            "submission.");
  click("Open account Torvels");
  // One request after two clicks: "Export build" set the status and asked for nothing.
  ASSERT_EQ(eui.requests.size(), 1u);
  EXPECT_EQ(eui.requests[0].kind, EditorRequest::Kind::open_link);
  EXPECT_EQ(eui.requests[0].text, "https://zub.dev/account/torvels");
  click("Choose\xE2\x80\xA6");
  click("Add screenshot\xE2\x80\xA6");
  ASSERT_EQ(eui.requests.size(), 3u);
  EXPECT_EQ(eui.requests[1].kind, EditorRequest::Kind::store_image_dialog);
  // Both buttons ask through requests; the flag is true for the cover and false for a screenshot,
  // as in add_store_image.
  EXPECT_TRUE(eui.requests[1].flag);
  EXPECT_FALSE(eui.requests[2].flag);
}

}  // namespace
}  // namespace zub::editor
