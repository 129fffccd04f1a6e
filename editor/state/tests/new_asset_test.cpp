// The new-asset dialog, driven in a headless ImGui context, and the export options.

#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_stdlib.h>

#include "editor_fixture.hpp"
#include "zub/editor/new_asset.hpp"
#include "zub/xui/fonts.hpp"

namespace zub::editor::testing {
namespace {

class NewAssetTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 600);
    io.IniFilename = nullptr;
    io.KeyMap[ImGuiKey_Enter] = 13;
    io.KeyMap[ImGuiKey_Escape] = 27;
    // The editor's own way: Inter from the program, baked at the sizes it is drawn at.
    io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    io.Fonts->AddFontDefault();
    auto inter = xui::find_embedded_font("inter_regular");
    ASSERT_TRUE(inter);
    for (auto [size, slot] : {std::pair{19.0f, &fonts_.title}, std::pair{12.0f, &fonts_.note}}) {
      ImFontConfig config;
      config.FontDataOwnedByAtlas = false;
      *slot = io.Fonts->AddFontFromMemoryTTF(const_cast<unsigned char*>(inter->data()), static_cast<int>(inter->size()),
                                             size, &config);
      ASSERT_TRUE(*slot);
    }
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override {
    ImGui::DestroyContext(context_);
    EditorTest::TearDown();
  }
  // One frame of the dialog; `enter` presses Enter in the focused name field.
  void frame(bool enter = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    io.KeysDown[13] = enter;
    ImGui::NewFrame();
    new_asset_dialog(s(), ui_, fonts_, false);
    ImGui::Render();
    io.KeysDown[13] = false;
  }
  void type_and_confirm(NewAssetKind kind, std::string name) {
    ui_.new_asset = NewAssetRequest{kind, std::move(name), true};
    frame();  // the field takes focus
    frame();
    frame(true);
  }

  ImGuiContext* context_ = nullptr;
  NewAssetFonts fonts_{.name_field = [](const char* id, const char* hint, std::string& text, ImGuiInputTextFlags flags) {
    return ImGui::InputTextWithHint(id, hint, &text, flags);
  }};
  EditorUi ui_;
  std::optional<NewAssetRequest>& request_ = ui_.new_asset;
};

// True when the last frame drew the glyph of `c` from exactly this baked font.
bool drew_glyph(ImFont* font, ImWchar c) {
  const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
  if (!glyph) return false;
  ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
      if (v.uv.x == glyph->U0 && v.uv.y == glyph->V0) return true;
  return false;
}

TEST_F(NewAssetTest, TitleAndNoteUseTheirOwnFonts) {
  open("basic");
  request_ = NewAssetRequest{NewAssetKind::scene, "x", false};
  for (int i = 0; i < 3; ++i) frame();  // the window sizes itself to its contents
  EXPECT_FLOAT_EQ(fonts_.title->FontSize, 19.0f);
  EXPECT_TRUE(drew_glyph(fonts_.title, 'N'));  // "New scene"
  EXPECT_TRUE(drew_glyph(fonts_.note, 'S'));   // "Saved as scenes/<name>.zscene in the project."
  EXPECT_FALSE(drew_glyph(fonts_.title, 'S'));
  EXPECT_FALSE(drew_glyph(fonts_.note, 'N'));
}

TEST_F(NewAssetTest, SceneNamesBecomeFilesThatExist) {
  struct Case {
    const char* typed;
    const char* path;
  } cases[] = {{"My Level 2", "scenes/my_level_2.zscene"}, {"arena.zscene", "scenes/arena.zscene"}};
  for (const auto& c : cases) {
    fs::path p = open("basic");
    type_and_confirm(NewAssetKind::scene, c.typed);
    EXPECT_FALSE(request_) << c.typed;
    EXPECT_EQ(s().scene_path, c.path);
    EXPECT_TRUE(fs::exists(p / c.path)) << c.path;
    EXPECT_FALSE(s().scene_is_dirty());
    EXPECT_EQ(s().log_console().lines.back().text, fmt::format("created {}", c.path));
    fs::remove_all(p);
  }
}

TEST_F(NewAssetTest, SceneNameOfAnExistingFileIsRefused) {
  struct Case {
    const char* existing;  // written before, in this spelling
    const char* typed;
    const char* message;
  } cases[] = {
      {"scenes/main.zscene", "main", "scenes/main.zscene already exists"},  // the project's main scene
      {"scenes/main.zscene", "MAIN.zscene", "scenes/main.zscene already exists"},
      {"scenes/Level2.zscene", "level2", "scenes/Level2.zscene already exists"},  // another scene, other case
  };
  for (const auto& c : cases) {
    fs::path p = open("basic");
    write_file(p / c.existing, R"({"version": 1, "entities": [{"id": 0, "name": "Mine"}]})");
    const std::string bytes = read_file(p / c.existing);
    ASSERT_TRUE(read_scene("scenes/main.zscene"));
    type_and_confirm(NewAssetKind::scene, c.typed);
    EXPECT_FALSE(request_);
    ASSERT_TRUE(s().status) << c.typed;
    EXPECT_EQ(s().status->text, c.message);
    EXPECT_EQ(read_file(p / c.existing), bytes) << c.typed;
    EXPECT_EQ(s().scene_path, "scenes/main.zscene");
    fs::remove_all(p);
  }
}

// A scene whose file name the system cannot hold is refused before the world switches
// to it; up to the limit it is made and saved.
TEST_F(NewAssetTest, SceneNamesTooLongToSaveAreRefusedFirst) {
  // "{stem}.zscene": 255 bytes is the longest a name can be.
  const struct {
    std::size_t stem_bytes;
    bool made;
  } cases[] = {{200, true}, {227, true}, {240, true}, {248, true}, {249, false}};
  for (const auto& c : cases) {
    fs::path p = open("basic");
    const std::string stem(c.stem_bytes, 'a');
    type_and_confirm(NewAssetKind::scene, stem);
    const std::string path = fmt::format("scenes/{}.zscene", stem);
    std::error_code ec;  // a name past the system's limit is an error of its own
    EXPECT_EQ(fs::exists(p / path, ec), c.made) << c.stem_bytes;
    EXPECT_EQ(s().scene_path, c.made ? path : std::string("scenes/main.zscene")) << c.stem_bytes;
    EXPECT_FALSE(s().scene_is_dirty()) << c.stem_bytes;
    if (!c.made) {
      ASSERT_TRUE(s().status);
      EXPECT_NE(s().status->text.find("is too long: a file name may have at most 255 bytes"), std::string::npos)
          << s().status->text;
    }
    fs::remove_all(p);
  }
}

TEST_F(NewAssetTest, BlankNameKeepsTheDialogOpen) {
  open("basic");
  type_and_confirm(NewAssetKind::script, "   ");
  ASSERT_TRUE(request_);
  EXPECT_TRUE(request_->focus);
  EXPECT_EQ(s().status->text, "Type a name first");
}

TEST_F(NewAssetTest, ScriptAndInterface) {
  fs::path p = open("basic");
  type_and_confirm(NewAssetKind::script, "Enemy");
  EXPECT_EQ(s().log_console().lines.back().text, "created scripts/enemy.x");
  type_and_confirm(NewAssetKind::interface, "Pause Menu");
  EXPECT_EQ(s().log_console().lines.back().text, "created interfaces/pause_menu.xui");
  ASSERT_TRUE(ui_.interface_document);
  EXPECT_EQ(ui_.interface_document->path, "interfaces/pause_menu.xui");
  EXPECT_TRUE(ui_.main_view_open);
  EXPECT_FALSE(ui_.open_tab || ui_.preview_mode);  // the interface editor has the main view
  type_and_confirm(NewAssetKind::interface, "Pause Menu");
  EXPECT_FALSE(request_);
  EXPECT_EQ(s().status->text, "interfaces/pause_menu.xui already exists");
}

TEST_F(NewAssetTest, ChangedSceneIsSavedFirstAndAFailedSaveStopsTheNewScene) {
  fs::path p = open("missing_main");  // opens changed
  type_and_confirm(NewAssetKind::scene, "level2");
  EXPECT_TRUE(fs::exists(p / "scenes/main.zscene"));
  EXPECT_EQ(s().scene_path, "scenes/level2.zscene");

  fs::path q = copy_project("newer");  // its main scene can't be read, so it is never written
  EXPECT_FALSE(s().open_project(q));
  fs::path before = q / "scenes/main.zscene";
  std::string bytes = read_file(before);
  s().current_snapshot.entities.emplace_back();  // a change to save
  type_and_confirm(NewAssetKind::scene, "level3");
  EXPECT_FALSE(fs::exists(q / "scenes/level3.zscene"));
  EXPECT_EQ(read_file(before), bytes);
}

TEST_F(NewAssetTest, CancelClearsTheRequest) {
  open("basic");
  request_ = NewAssetRequest{NewAssetKind::scene, "x", true};
  frame();
  ImGui::GetIO().KeysDown[27] = true;
  frame();
  ImGui::GetIO().KeysDown[27] = false;
  EXPECT_FALSE(request_);
  EXPECT_FALSE(fs::exists(dir_ / "basic/scenes/x.zscene"));
}

TEST_F(NewAssetTest, ExportOptions) {
  HookEntry linux{.id = "linux", .name = "Linux"};
  auto none = [](const HookEntry&, const fs::path&, const fs::path&) -> PlayerLookup {
    return PlayerProblem{"no player"};
  };
  EXPECT_EQ(export_project(s(), linux, ProtectionLevel::Signed, "/out", none).error().chain(), "no project open");
  fs::path p = open("basic");
  auto options = export_project(s(), linux, ProtectionLevel::Signed, "/out", none);
  ASSERT_TRUE(options) << options.error().chain();
  EXPECT_FALSE(can_export(options->player));  // surfaces when the export runs
  EXPECT_EQ(options->title, "Basic");
  EXPECT_EQ(options->output_folder, "/out");
  EXPECT_EQ(options->target.id, "linux");
  EXPECT_EQ(options->protection, ProtectionLevel::Signed);
  EXPECT_FALSE(options->editor_folder.empty());
  EXPECT_EQ(fs::weakly_canonical(options->project_folder), fs::weakly_canonical(p));
}

}  // namespace
}  // namespace zub::editor::testing
