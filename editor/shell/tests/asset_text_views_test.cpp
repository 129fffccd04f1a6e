// Text files opened from the Assets view in the whole editor, headless: a script shows
// coloured and, once "Edit" is clicked, with line numbers; Markdown is drawn as such;
// plain text can be selected and copied.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "zub/editor/assets/code_view.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view hello = "CREATE Greeter[\n  STRING text: \"hi\"\n]\n";

class AssetTextViews : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::install_fonts(1.0f);
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
    ui::apply_theme(true);
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("zub_asset_text_views_" + std::to_string(rd()));
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/state/tests/projects/basic", root_, fs::copy_options::recursive);
    write("scripts/hello.x", hello);
    write("docs/guide.md", "# Title\n\nSome **bold** words.\n```x\nCREATE A[]\n```\n");
    write("notes/todo.txt", "first line\nsecond line\n");
    auto opened = state_.open_project(root_);
    ASSERT_TRUE(opened) << opened.error().chain();
    state_.refresh_project_files(true);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void write(const fs::path& path, std::string_view text) {
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path, std::ios::binary) << text;
  }

  void frame() {
    log_.clear();
    FrameLayout layout;
    h_.frame([&] { build_editor_ui(state_, ui_, layout); });
  }
  void click_text(std::string_view text) { h_.click_text(log_, text, [&] { frame(); }, {.frames_after = 3}); }
  void click_last(std::string_view text) {
    const ui::DrawnText* last = nullptr;
    for (const ui::DrawnText& e : log_.entries)
      if (e.text == text) last = &e;
    ASSERT_NE(last, nullptr) << text;
    h_.click_by_hand(last->rect.center(), [&] { frame(); });
    for (int i = 0; i < 3; ++i) frame();
  }
  // The left dock on Assets, then a click on the file's tile and frames until its
  // preview arrived.
  void open_from_assets(std::string_view tile) {
    frame();
    click_text("Assets");
    click_text(tile);
    for (int i = 0; i < 300 && ui_.open_tab && std::holds_alternative<preview::LoadingContent>(ui_.open_tab->content);
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      frame();
    }
    frame();
    frame();
  }
  const ui::DrawnText* entry(std::string_view text, ui::DrawnKind kind) const {
    for (const ui::DrawnText& e : log_.entries)
      if (e.text == text && e.kind == kind) return &e;
    return nullptr;
  }
  // The middle of the character at (line, column) of code laid out from `origin`.
  static Vec2 glyph_at(Vec2 origin, int line, int column) {
    ImFont* mono = ui::font(ui::FontFamily::monospace, 13);
    const float advance = mono->CalcTextSizeA(13, 1e9f, 0, "M").x;
    const float height = mono->CalcTextSizeA(13, 1e9f, 0, "M").y;
    return {origin.x + advance * (static_cast<float>(column) + 0.5f), origin.y + height * (static_cast<float>(line) + 0.5f)};
  }

  ui::testing::UiHarness h_;
  EditorState& state_ = *h_.state;
  EditorUi ui_ = new_editor_ui({}, {});
  ui::DrawnTextLog log_;
  fs::path root_;
};

TEST_F(AssetTextViews, AScriptIsColouredAndEditedWithLineNumbers) {
  using assets::TokenClass;
  const ImU32 keyword = assets::token_colour(TokenClass::keyword, true);
  const ImU32 type = assets::token_colour(TokenClass::type_keyword, true);
  const ImU32 string = assets::token_colour(TokenClass::string, true);
  const ImU32 comment = assets::token_colour(TokenClass::comment, true);
  open_from_assets("hello.x");

  // Read: line numbers beside the code, keywords, types and strings each in their colour;
  // the code is read only.
  for (const char* number : {"   1", "   2", "   3"}) EXPECT_TRUE(entry(number, ui::DrawnKind::label)) << number;
  const ui::DrawnText* code = entry(std::string(hello), ui::DrawnKind::label);
  ASSERT_NE(code, nullptr);
  const Vec2 origin = code->rect.min;
  EXPECT_EQ(ui::testing::colour_on_top(glyph_at(origin, 0, 0)), keyword);    // CREATE
  EXPECT_EQ(ui::testing::colour_on_top(glyph_at(origin, 1, 2)), type);       // STRING
  EXPECT_EQ(ui::testing::colour_on_top(glyph_at(origin, 1, 16)), string);    // "hi"
  h_.click_by_hand(glyph_at(origin, 0, 3), [&] { frame(); });
  h_.type("zz");
  frame();
  frame();
  EXPECT_TRUE(entry(std::string(hello), ui::DrawnKind::field));

  // Edit: line numbers beside the field, the colours on top of the field.
  h_.advance(1);  // no double click with the click before
  click_text("Edit");
  ASSERT_TRUE(ui_.open_tab && ui_.open_tab->editing);
  for (const char* number : {"   1", "   2", "   3"}) EXPECT_TRUE(entry(number, ui::DrawnKind::label)) << number;
  EXPECT_FALSE(log_.contains("   4"));
  const ui::DrawnText* field = entry(std::string(hello), ui::DrawnKind::field);
  ASSERT_NE(field, nullptr);
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const Vec2 inside{field->rect.min.x + pad.x, field->rect.min.y + pad.y};
  EXPECT_EQ(ui::testing::colour_on_top(glyph_at(inside, 0, 0)), keyword);
  EXPECT_EQ(ui::testing::colour_on_top(glyph_at(inside, 1, 2)), type);

  // A click after the first line's end, then typing: the new text is coloured as it
  // comes, the caret shows after it, and Save writes it.
  const Vec2 end_of_first = glyph_at(inside, 0, 30);
  h_.click_by_hand(end_of_first, [&] { frame(); });
  h_.type(" # hi");
  frame();
  frame();
  const std::string typed = "CREATE Greeter[ # hi\n  STRING text: \"hi\"\n]\n";
  field = entry(typed, ui::DrawnKind::field);
  ASSERT_NE(field, nullptr) << "the typed text did not reach the field";
  EXPECT_EQ(ui::testing::colour_on_top(glyph_at(inside, 0, 18)), comment);
  ImFont* mono = ui::font(ui::FontFamily::monospace, 13);
  const Vec2 caret{inside.x + mono->CalcTextSizeA(13, 1e9f, 0, "CREATE Greeter[ # hi").x, glyph_at(inside, 0, 0).y};
  EXPECT_EQ(ui::testing::colour_on_top(caret), assets::token_colour(TokenClass::identifier, true));
  click_last("Save");  // the preview's, not the header's
  EXPECT_FALSE(ui_.open_tab->editing);
  std::ifstream in(root_ / "scripts/hello.x", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), typed);
}

TEST_F(AssetTextViews, MarkdownIsDrawnAsADocument) {
  open_from_assets("guide.md");
  const ui::DrawnText* title = entry("Title", ui::DrawnKind::label);
  ASSERT_NE(title, nullptr) << "the heading was not drawn as one";
  EXPECT_FLOAT_EQ(title->points, 18);
  EXPECT_TRUE(entry("bold", ui::DrawnKind::label));
  EXPECT_TRUE(entry("CREATE A[]\n", ui::DrawnKind::field));  // the fenced block's code
  for (const ui::DrawnText& e : log_.entries) EXPECT_EQ(e.text.find("# Title"), std::string::npos) << e.text;
}

TEST_F(AssetTextViews, PlainTextCanBeSelectedAndCopied) {
  open_from_assets("todo.txt");
  auto area = ui::ui_mark(h_.ui, "plain_text");
  ASSERT_TRUE(area) << "plain text is not in a field";
  h_.click_by_hand(area->center(), [&] { frame(); });
  h_.press("A", {.ctrl = true});
  frame();
  h_.release("A", {.ctrl = true});
  h_.press("C", {.ctrl = true});
  frame();
  h_.release("C", {.ctrl = true});
  frame();
  const char* copied = ImGui::GetClipboardText();
  ASSERT_NE(copied, nullptr);
  EXPECT_STREQ(copied, "first line\nsecond line\n");
  // Typed keys change nothing.
  h_.type("zz");
  frame();
  frame();
  EXPECT_TRUE(entry("first line\nsecond line\n", ui::DrawnKind::field));
}

}  // namespace
}  // namespace zub::editor
