// The Preview view through the headless harness: several frames of the real view,
// with the pointer, the wheel and the keyboard as a user would use them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <stb/stb_image_write.h>

#include "zub/editor/assets/preview_view.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/preview/view_math.hpp"

namespace zub::editor::assets {
namespace {

namespace fs = std::filesystem;
using ui::testing::UiHarness;

struct PreviewViewFixture : ::testing::Test {
  UiHarness h;
  ui::DrawnTextLog log;
  fs::path root = fs::temp_directory_path() / ("zub_preview_view_" + std::to_string(::getpid()));

  PreviewViewFixture() {
    ui::apply_theme(true);
    fs::remove_all(root);
    fs::create_directories(root);
    h.state->project = resource::Project{{root, nullptr}, {}};
    set_preview_texture_upload([](const resource::ResourceImage& image) -> std::optional<PreviewTexture> {
      return PreviewTexture{7, image.width, image.height, nullptr};
    });
  }
  ~PreviewViewFixture() override {
    set_preview_texture_upload({});
    fs::remove_all(root);
  }
  void write(std::string_view path, std::string_view bytes) {
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path, std::ios::binary) << bytes;
  }
  // One frame of the view in a 600 × 400 window at the top left.
  void frame(AssetPreview& p) {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({600, 400});
      ImGui::Begin("preview", nullptr, ImGuiWindowFlags_NoDecoration);
      asset_preview_tab(p, *h.state);
      ImGui::End();
    });
  }
  void frames_until_loaded(AssetPreview& p) {
    for (int i = 0; i < 300 && std::holds_alternative<preview::LoadingContent>(p.content); ++i) {
      frame(p);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    frame(p);
  }
  // A click takes a few frames to go through.
  void click(Vec2 at, AssetPreview& p) {
    h.click(at);
    for (int i = 0; i < 3; ++i) frame(p);
  }
  void click_text(std::string_view text, AssetPreview& p) {
    h.click_text(log, text, [&] { frame(p); }, {.frames_after = 3});
  }
  Vec2 centre_of(std::string_view mark) {
    auto r = ui::ui_mark(h.ui, mark);
    EXPECT_TRUE(r) << mark;
    return r ? r->center() : Vec2{};
  }
};

TEST_F(PreviewViewFixture, ATinyImageIsDrawnAtTwiceItsSizeAndNoLarger) {
  AssetPreview p;
  p.path = "sprites/dot.png";
  p.content = preview::ImageContent{std::nullopt, resource::ResourceImage{1, 1, {255, 0, 0, 255}}};
  frame(p);
  frame(p);
  const ui::DrawnText* image = log.find("image");
  ASSERT_TRUE(image);
  EXPECT_FLOAT_EQ(image->rect.max.x - image->rect.min.x, 2.0f);
  EXPECT_FLOAT_EQ(image->rect.max.y - image->rect.min.y, 2.0f);
  EXPECT_TRUE(log.contains("1 × 1"));
  EXPECT_TRUE(log.contains("sprites/dot.png"));  // the path caption of a non-script
}

TEST_F(PreviewViewFixture, OrbitViewLimitsAndReset) {
  AssetPreview p;
  p.path = "models/box.obj";
  preview::ModelContent model;
  model.triangles.push_back({{1, 1, 1, 1}, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0, 0.5f, 0}});
  model.total_triangles = 1;
  p.content = std::move(model);
  frame(p);
  EXPECT_TRUE(log.contains("1 triangles"));
  EXPECT_FALSE(log.contains("Sampled geometry"));
  Vec2 at = centre_of("preview_model_view");
  h.move(at);
  frame(p);
  h.button_down(0, at);
  frame(p);
  for (int i = 1; i <= 10; ++i) {
    h.move({at.x, at.y + 40.0f * i});
    frame(p);
  }
  EXPECT_FLOAT_EQ(p.pitch, 1.56f);
  for (int i = 1; i <= 20; ++i) {
    h.move({at.x + 10.0f * i, at.y + 400 - 40.0f * i});
    frame(p);
  }
  EXPECT_FLOAT_EQ(p.pitch, -1.56f);
  EXPECT_NEAR(p.yaw, -0.6f + 200 * 0.012f, 1e-4f);  // sideways turns without a limit
  h.button_up(0, {at.x + 200, at.y});
  frame(p);
  h.move(at);
  for (int i = 0; i < 30; ++i) {
    h.input([](ui::FrameInput& in) { in.wheel(0, 10); });
    frame(p);
  }
  EXPECT_FLOAT_EQ(p.zoom, 5.0f);
  for (int i = 0; i < 40; ++i) {
    h.input([](ui::FrameInput& in) { in.wheel(0, -10); });
    frame(p);
  }
  EXPECT_FLOAT_EQ(p.zoom, 0.3f);
  ASSERT_NO_FATAL_FAILURE(click_text("Reset view", p));
  EXPECT_FLOAT_EQ(p.yaw, -0.6f);
  EXPECT_FLOAT_EQ(p.pitch, 0.3f);
  EXPECT_FLOAT_EQ(p.zoom, 1.0f);
  std::get<preview::ModelContent>(p.content).total_triangles = 2;  // a sample of a larger model
  frame(p);
  EXPECT_TRUE(log.contains("2 triangles"));
  EXPECT_TRUE(log.contains("Sampled geometry"));
}

TEST_F(PreviewViewFixture, OnlyTheLastOpenedAssetIsShown) {
  write("notes/first.txt", "first text");
  write("notes/second.txt", "second text");
  auto gate = std::make_shared<std::promise<void>>();
  auto released = gate->get_future().share();
  h.state->hooks.build_asset_preview = [released](const resource::Resources& r, std::string_view path,
                                                  const preview::Abandoned& gone) {
    if (path == "notes/first.txt") released.wait();
    return preview::build_asset_preview(r, path, gone);
  };
  EditorUi ui = new_editor_ui({}, {});
  open_in_main_view(ui, *h.state, "notes/first.txt");
  frame(*ui.open_tab);
  open_in_main_view(ui, *h.state, "notes/second.txt");
  gate->set_value();
  frames_until_loaded(*ui.open_tab);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  frame(*ui.open_tab);
  EXPECT_TRUE(log.contains("second text"));
  EXPECT_FALSE(log.contains("first text"));
}

TEST_F(PreviewViewFixture, AThreadEndingWithoutSendingSaysSo) {
  AssetPreview p = preview::spawn_asset_preview_worker(
      {root, nullptr}, "a.bin",
      [](const resource::Resources&, std::string_view, const preview::Abandoned&) -> Result<preview::PreviewContent> {
        throw std::runtime_error("boom");
      });
  frames_until_loaded(p);
  EXPECT_TRUE(log.contains("The preview could not be loaded."));
}

TEST_F(PreviewViewFixture, ErrorsShowTheirWholeChain) {
  write("sprites/bad.svg", "<svg");
  AssetPreview p = preview::spawn_asset_preview_worker({root, nullptr}, "sprites/bad.svg");
  frames_until_loaded(p);
  bool shown = false;
  for (const auto& e : log.entries) shown |= e.text.starts_with("reading SVG: ");
  EXPECT_TRUE(shown);
}

TEST_F(PreviewViewFixture, AnUpperCaseXScriptIsEditedAndSaved) {
  write("scripts/a.X", "old");
  AssetPreview p = preview::spawn_asset_preview_worker({root, nullptr}, "scripts/a.X");
  frames_until_loaded(p);
  EXPECT_FALSE(log.contains("scripts/a.X"));  // no path caption for a script
  set_text_editing(p, true);  // the shell's "Edit" toggle
  frame(p);
  click(centre_of("script_editor"), p);
  // The click put the cursor after the line's end.
  h.type(" new");
  frame(p);
  frame(p);
  EXPECT_EQ(std::get<preview::TextContent>(p.content).text, "old new");
  click_text("Save", p);
  EXPECT_FALSE(p.editing);
  std::ifstream in(root / "scripts/a.X");
  std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(saved, "old new");
  EXPECT_EQ(h.state->status->text, "Saved scripts/a.X");
}

TEST_F(PreviewViewFixture, AFailingSaveReportsAndKeepsTheText) {
  write("scripts/b.x", "old");
  AssetPreview p = preview::spawn_asset_preview_worker({root, nullptr}, "scripts/b.x");
  frames_until_loaded(p);
  set_text_editing(p, true);
  std::get<preview::TextContent>(p.content).text = "typed";
  fs::remove_all(root / "scripts");
  write("scripts", "a file where the folder was");
  frame(p);
  click_text("Save", p);
  EXPECT_TRUE(p.editing);
  EXPECT_EQ(std::get<preview::TextContent>(p.content).text, "typed");
  ASSERT_TRUE(h.state->status);
  EXPECT_EQ(h.state->status->text, "saving scripts/b.x: Not a directory");
  // Cancel returns to what was last saved.
  click_text("Cancel", p);
  EXPECT_FALSE(p.editing);
  EXPECT_EQ(std::get<preview::TextContent>(p.content).text, "old");
}

TEST_F(PreviewViewFixture, BinaryRows) {
  struct Case {
    std::size_t size;
    const char* caption;
    std::size_t rows;
  } cases[] = {{256, "Binary file", 16}, {257, "Binary file · first 256 bytes", 16}, {20, "Binary file", 2}};
  for (const auto& c : cases) {
    write("data/x.bin", std::string(c.size, '\xff'));
    AssetPreview p = preview::spawn_asset_preview_worker({root, nullptr}, "data/x.bin");
    frames_until_loaded(p);
    EXPECT_TRUE(log.contains(c.caption)) << c.size;
    std::size_t rows = 0;
    for (const auto& e : log.entries) rows += e.text.size() > 4 && e.text.substr(4, 3) == "   ";
    EXPECT_EQ(rows, c.rows) << c.size;
  }
  EXPECT_TRUE(log.contains("0010   ff ff ff ff"));  // the last row of 20 bytes holds 4
}

}  // namespace
}  // namespace zub::editor::assets

namespace zub::editor::assets {
namespace {

// A decoder that exits with code 1: the message says so and the last frame stays.
TEST_F(PreviewViewFixture, AFailingDecoderKeepsTheLastFrame) {
  fs::create_directories(root / "exe/ffmpeg");
  fs::copy_file(ZUB_SOURCE_DIR "/modules/zub_preview/tests/data/stub_decoder.sh", root / "exe/ffmpeg/ffmpeg");
  // Any JPEG will do: one frame of the test card in the preview module's data.
  resource::ResourceImage card{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 128)};
  ASSERT_TRUE(stbi_write_jpg((root / "frame.jpg").c_str(), 16, 16, 4, card.pixels.data(), 90));
  ::setenv("STUB_FRAME", (root / "frame.jpg").c_str(), 1);
  ::setenv("STUB_FRAMES", "2", 1);
  ::setenv("STUB_EXIT", "1", 1);
  set_video_start_options({.executable_folder = root / "exe"});
  AssetPreview p;
  p.path = "videos/clip.mp4";
  preview::VideoContent video;
  video.path = root / "videos/clip.mp4";
  p.content = std::move(video);
  frame(p);
  click_text("Play", p);
  auto& v = std::get<preview::VideoContent>(p.content);
  for (int i = 0; i < 300 && v.running; ++i) {
    frame(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  frame(p);
  EXPECT_FALSE(v.running);
  EXPECT_TRUE(log.contains("The local decoder could not play this video."));
  EXPECT_TRUE(log.contains("Play"));
  ASSERT_TRUE(v.texture);
  EXPECT_TRUE(log.contains("image"));  // the last frame is still drawn
  set_video_start_options({});
}

}  // namespace
}  // namespace zub::editor::assets

namespace zub::editor::assets {
namespace {

TEST_F(PreviewViewFixture, LoadingAsksForFramesAndSoundsShowTheirLength) {
  auto gate = std::make_shared<std::promise<void>>();
  auto released = gate->get_future().share();
  AssetPreview loading = preview::spawn_asset_preview_worker(
      {root, nullptr}, "sounds/a.wav",
      [released](const resource::Resources&, std::string_view, const preview::Abandoned&) -> Result<preview::PreviewContent> {
        released.wait();
        return preview::PreviewContent(preview::SoundContent{{0.5f, 1.0f}, 3.24f});
      });
  (void)ui::take_repaint_request(h.ui);
  frame(loading);
  EXPECT_EQ(ui::take_repaint_request(h.ui), 0.030);
  gate->set_value();
  frames_until_loaded(loading);
  EXPECT_TRUE(log.contains("Play"));
  EXPECT_TRUE(log.contains("3.2 s"));
  (void)ui::take_repaint_request(h.ui);
  frame(loading);
  EXPECT_FALSE(ui::take_repaint_request(h.ui));  // nothing plays: no frames of its own
}

}  // namespace
}  // namespace zub::editor::assets
