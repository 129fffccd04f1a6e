// The Preview view through the headless harness: several frames of the real view,
// with the pointer, the wheel and the keyboard as a user would use them.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <stb/stb_image_write.h>

#include "zub/core/thread.hpp"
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
  write("scripts/a.X", "# old");
  AssetPreview p = preview::spawn_asset_preview_worker({root, nullptr}, "scripts/a.X");
  frames_until_loaded(p);
  EXPECT_FALSE(log.contains("scripts/a.X"));  // no path caption for a script
  set_text_editing(p, *h.state, true);  // the shell's "Edit" toggle
  ASSERT_TRUE(p.editing);
  frame(p);
  click(centre_of("script_editor"), p);
  // The click put the cursor after the line's end.
  h.type(" new");
  frame(p);
  frame(p);
  // The typing is the open script tab's, the state's document of the file.
  ASSERT_EQ(h.state->script_tabs.size(), 1u);
  EXPECT_EQ(h.state->script_tabs[0].text, "# old new");
  click_text("Save", p);
  EXPECT_FALSE(p.editing);
  std::ifstream in(root / "scripts/a.X");
  std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(saved, "# old new");
  EXPECT_EQ(std::get<preview::TextContent>(p.content).text, "# old new");
  EXPECT_EQ(h.state->status->text, "Saved scripts/a.X");
}

TEST_F(PreviewViewFixture, AFailingSaveReportsAndKeepsTheText) {
  write("scripts/b.x", "old");
  AssetPreview p = preview::spawn_asset_preview_worker({root, nullptr}, "scripts/b.x");
  frames_until_loaded(p);
  set_text_editing(p, *h.state, true);
  ASSERT_EQ(h.state->script_tabs.size(), 1u);
  h.state->script_tabs[0].text = "typed";
  fs::remove_all(root / "scripts");
  write("scripts", "a file where the folder was");
  frame(p);
  click_text("Save", p);
  EXPECT_TRUE(p.editing);
  ASSERT_EQ(h.state->script_tabs.size(), 1u);
  EXPECT_EQ(h.state->script_tabs[0].text, "typed");
  ASSERT_TRUE(h.state->status);
  EXPECT_TRUE(h.state->status->text.starts_with("saving scripts/b.x: ")) << h.state->status->text;
  // Turning Edit off keeps typed changes; Cancel returns to what was last saved.
  set_text_editing(p, *h.state, false);
  EXPECT_TRUE(p.editing);
  click_text("Cancel", p);
  EXPECT_FALSE(p.editing);
  EXPECT_TRUE(h.state->script_tabs.empty());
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

// A decoder that exits with code 1: the message says so and the last frame stays, also
// when the decoder has ended before its reader passed the pictures on.
TEST_F(PreviewViewFixture, AFailingDecoderKeepsTheLastFrame) {
  fs::create_directories(root / "exe/ffmpeg");
  fs::copy_file(ZUB_SOURCE_DIR "/modules/zub_preview/tests/data/stub_decoder.sh", root / "exe/ffmpeg/ffmpeg");
  // Any JPEG will do: one frame of the test card in the preview module's data.
  resource::ResourceImage card{16, 16, std::vector<std::uint8_t>(16 * 16 * 4, 128)};
  ASSERT_TRUE(stbi_write_jpg((root / "frame.jpg").c_str(), 16, 16, 4, card.pixels.data(), 90));
  ::setenv("STUB_FRAME", (root / "frame.jpg").c_str(), 1);
  ::setenv("STUB_FRAMES", "2", 1);
  ::setenv("STUB_EXIT", "1", 1);
  for (int late_ms : {0, 300}) {
    SCOPED_TRACE(late_ms);
    auto late_reader = [late_ms](std::string name, std::function<void()> body) {
      return core::spawn_named_thread(std::move(name), [late_ms, body = std::move(body)] {
        std::this_thread::sleep_for(std::chrono::milliseconds(late_ms));
        body();
      });
    };
    set_video_start_options({.executable_folder = root / "exe", .start_thread = late_reader});
    AssetPreview p;
    p.path = "videos/clip.mp4";
    preview::VideoContent video;
    video.path = root / "videos/clip.mp4";
    p.content = std::move(video);
    log.entries.clear();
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
  }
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

namespace zub::editor::assets {
namespace {

// A GLB container around a JSON document and a binary chunk.
std::string glb(std::string json, const std::string& bin) {
  while (json.size() % 4) json += ' ';
  std::string out = "glTF";
  auto u32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  u32(2);
  u32(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  u32(static_cast<std::uint32_t>(json.size()));
  u32(0x4E4F534A);
  out += json;
  u32(static_cast<std::uint32_t>(bin.size()));
  u32(0x004E4942);
  out += bin;
  return out;
}

// A mesh whose POSITION accessor has no view: `count` zeros, three of them then set
// by sparse values kept in buffer `sparse_buffer` (a triangle), in `buffers` buffers
// that all have the binary chunk of `chunk` bytes.
std::string sparse_glb(std::size_t buffers, std::size_t chunk, std::uint64_t count) {
  std::string list;
  for (std::size_t i = 0; i < buffers; ++i) list += fmt::format("{}{{\"byteLength\": {}}}", i ? "," : "", chunk);
  const std::size_t last = buffers - 1;
  const std::string json = fmt::format(
      R"({{"asset": {{"version": "2.0"}}, "nodes": [{{"mesh": 0}}],
  "meshes": [{{"primitives": [{{"attributes": {{"POSITION": 0}}}}]}}], "buffers": [{}],
  "bufferViews": [{{"buffer": {}, "byteOffset": 0, "byteLength": 12}}, {{"buffer": {}, "byteOffset": 12, "byteLength": 36}}],
  "accessors": [{{"componentType": 5126, "count": {}, "type": "VEC3",
    "sparse": {{"count": 3, "indices": {{"bufferView": 0, "componentType": 5125}}, "values": {{"bufferView": 1}}}}}}]}})",
      list, last, last, count);
  std::string bin(chunk, '\0');
  const std::uint32_t indices[3] = {0, 1, 2};
  const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  std::memcpy(bin.data(), indices, sizeof indices);
  std::memcpy(bin.data() + 12, corners, sizeof corners);
  return glb(json, bin);
}

std::string loaded_error(const AssetPreview& p) {
  auto* e = std::get_if<preview::ErrorContent>(&p.content);
  return e ? e->message : std::string();
}

// Buffers that name one binary chunk give its bytes once: a view-less accessor of a
// million vertices cannot come out of 64 KiB, however many buffers share them. Within
// the chunk's size the same file loads.
TEST_F(PreviewViewFixture, BuffersSharingTheBinaryChunkCountItOnce) {
  write("models/shared.glb", sparse_glb(640, 65536, 1000000));
  write("models/small.glb", sparse_glb(640, 65536, 3));
  EditorUi ui = new_editor_ui({}, {});
  open_in_main_view(ui, *h.state, "models/shared.glb");
  frames_until_loaded(*ui.open_tab);
  EXPECT_EQ(loaded_error(*ui.open_tab), "models/shared.glb: the model has no triangles");
  EXPECT_TRUE(log.contains("models/shared.glb: the model has no triangles"));
  open_in_main_view(ui, *h.state, "models/small.glb");
  frames_until_loaded(*ui.open_tab);
  EXPECT_TRUE(log.contains("1 triangles")) << loaded_error(*ui.open_tab);
}

long peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024;
}

// Twenty buffers naming one 64 MiB file read it once: the preview holds it once, not
// twenty times.
TEST_F(PreviewViewFixture, BuffersNamingOneFileReadItOnce) {
  {
    fs::create_directories(root / "models");
    std::ofstream big(root / "models/big.bin", std::ios::binary);
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    big.write(reinterpret_cast<const char*>(corners), sizeof corners);
    const std::string zeros(1 << 20, '\0');
    for (int i = 0; i < 64; ++i) big.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  std::string list;
  for (int i = 0; i < 20; ++i) list += fmt::format(R"({}{{"uri": "big.bin", "byteLength": 67108900}})", i ? "," : "");
  write("models/many.gltf",
        fmt::format(R"({{"asset": {{"version": "2.0"}}, "nodes": [{{"mesh": 0}}],
  "meshes": [{{"primitives": [{{"attributes": {{"POSITION": 0}}}}]}}], "buffers": [{}],
  "bufferViews": [{{"buffer": 19, "byteLength": 36}}],
  "accessors": [{{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}}]}})",
                    list));
  const long before = peak_rss_mib();
  EditorUi ui = new_editor_ui({}, {});
  open_in_main_view(ui, *h.state, "models/many.gltf");
  frames_until_loaded(*ui.open_tab);
  EXPECT_TRUE(log.contains("1 triangles")) << loaded_error(*ui.open_tab);
  EXPECT_LT(peak_rss_mib() - before, 400);
}

// A model within every limit may still need more memory than the editor can have: the
// preview says so, as for any other model it cannot load. (In a child whose address
// space is held to what it uses now and a little more.)
TEST_F(PreviewViewFixture, AModelThatNeedsMoreMemoryThanThereIsSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  // Twelve million vertices out of a 12 MiB chunk: within the limits, over 500 MiB once decoded.
  write("models/heavy.glb", sparse_glb(1, 12 << 20, 12'000'000));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (200ul << 20);
    rlimit limit{room, room};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    AssetPreview p = preview::spawn_asset_preview_worker({root, nullptr}, "models/heavy.glb");
    frames_until_loaded(p);
    ::_exit(loaded_error(p) == "models/heavy.glb: not enough memory to load the model" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zub::editor::assets
