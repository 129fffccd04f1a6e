// The whole interface frame on documents that once broke it: parse, layout, paint
// and tessellate as the runtime runs them.

#include "zub/xui/frame.hpp"

#include <pthread.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "world_fixture.hpp"

namespace zub::xui {
namespace {

using testing::UiWorld;

// Returns the file's bytes unchanged; binary mode keeps line ends as stored. A file that cannot be
// opened gives an empty string.
std::string data_file(std::string_view name) {
  std::ifstream in(std::filesystem::path(ZUB_TEST_DATA) / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs one frame with a script runner that ignores its calls, for tests that look only at painting
// and warnings.
void run_frame(UiWorld& w) {
  xui_update_with(w.world, [](ecs::World&, ecs::Entity, std::string_view, std::string_view) {});
}

// Runs `body` on a thread with a 1 MiB stack, the size many platforms give their threads.
void on_small_stack(std::function<void()> body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The stack size is read when the thread is created, so it has to be set before pthread_create.
  pthread_attr_setstacksize(&attr, std::size_t(1) << 20);
  pthread_t thread;
  // Captures nothing, so it converts to the plain function pointer pthread_create takes; `body`
  // travels through the void pointer instead.
  auto run = [](void* f) -> void* {
    (*static_cast<std::function<void()>*>(f))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, &body), 0);
  // The thread uses `body` by address, so this function must not return before the thread has
  // finished.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

std::vector<std::string> console_lines(UiWorld& w) {
  std::vector<std::string> out;
  // Other parts of the program write to the same console, so only lines with this source are kept.
  for (const core::ConsoleLine& line : w.world.resource<core::Console>()->lines)
    if (line.source == "interface") out.push_back(line.text);
  return out;
}

TEST(Frame, OverflowingStylesPaintOnlyFiniteShapes) {
  // An infinite scale times a zero length is NaN: offsets, widths, padding and font sizes.
  const std::string documents[] = {
      data_file("huge_scale_shadow.xui"),
      "<interface scale=\"1e39\"><panel width=\"50%\" height=\"50%\" border=\"1px #fff\" border-bottom=\"0 #fff\" "
      "box-shadow=\"1px 0 2px 0 #000\"/></interface>",
      "<interface scale=\"inf\"><label width=\"50%\" height=\"50%\" text=\"hi\" font-size=\"0\" padding=\"0\" "
      "background=\"#fff\"/></interface>",
      "<interface scale=\"1e39\"><button width=\"50%\" height=\"50%\" text=\"go\"/></interface>",
      "<interface scale=\"1e39\"><image width=\"50%\" height=\"50%\" src=\"a.png\" fit=\"contain\" "
      "box-shadow=\"0 0 0 #000\"/></interface>",
  };
  // 1e39 is beyond the largest float, about 3.4e38, and `text::parse_number` turns it into
  // infinity, the same value `inf` gives. Percentage sizes do not depend on that scale, so every
  // document still has something finite to draw.
  for (const std::string& doc : documents) {
    UiWorld w(doc);
    run_frame(w);
    auto frame = w.world.resource<UiFrame>();
    ASSERT_TRUE(frame) << doc;
    EXPECT_FALSE(frame->meshes.empty()) << doc;  // the finite shapes are still drawn
    for (const UiMesh& m : frame->meshes) {
      EXPECT_TRUE(std::isfinite(m.clip.x0) && std::isfinite(m.clip.y0) && std::isfinite(m.clip.x1) &&
                  std::isfinite(m.clip.y1))
          << doc;
      // A fatal assertion stops at the first bad vertex instead of printing one failure for each.
      for (const UiVertex& v : m.vertices)
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v)) << doc;
    }
  }
}

TEST(Frame, SelfEmbeddingDeepDocumentFitsASmallStack) {
  // The second argument is the document's path, which the console line below starts with.
  UiWorld w(data_file("deep_self_embed.xui"), "interfaces/deep_self_embed.xui");
  // Only the frame runs on the small stack; building the world and checking the result stay on the
  // test's own thread.
  on_small_stack([&] { run_frame(w); });
  ASSERT_TRUE(w.world.resource<UiFrame>());
  EXPECT_FALSE(w.world.resource<UiFrame>()->meshes.empty());
  EXPECT_EQ(console_lines(w), (std::vector<std::string>{
                                  "interfaces/deep_self_embed.xui: interface elements nested more than 256 deep "
                                  "(embedded documents included) are left out",
                              }));
}

// An image named under several spellings and links is one file: its size is read once.
TEST(Frame, AnImageNamedSeveralWaysIsSizedOnce) {
  namespace fs = std::filesystem;
  // The spellings cover a leading `./` or `/`, a doubled slash, a link to the file, a path through
  // a linked folder, and a hard link.
  const char* names[] = {"art/a.png", "./art/a.png", "/art/a.png", "art//a.png", "link.png", "linked/a.png", "hard.png"};
  std::string document = "<interface>";
  for (const char* n : names) document += fmt::format(R"(<image src="{}" width="10px" height="10px"/>)", n);
  UiWorld w(document + "</interface>");
  // A 3 x 2 PNG header is all the size reader looks at.
  const unsigned char png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                               0,    0,   0,   3,   0,    0,    0,    2,    8, 6, 0, 0, 0};
  w.folder.write("art/a.png", std::string(reinterpret_cast<const char*>(png), sizeof png));
  const fs::path root = w.folder.resources().root;
  // A relative link target is resolved from the link's own folder, here the root. The hard link
  // further down needs its target to exist, so the image is written first.
  fs::create_symlink("art/a.png", root / "link.png");
  fs::create_symlink("art", root / "linked");
  fs::create_hard_link(root / "art/a.png", root / "hard.png");
  run_frame(w);
  auto host = w.world.resource<UiHost>();
  EXPECT_EQ(host->image_sizes.size(), 1u);
  for (const char* n : names) {
    SCOPED_TRACE(n);
    // One stored entry has to answer for every spelling, not just the one that was read first.
    const auto* size = host->image_sizes.find(w.folder.resources(), n);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(*size, (std::pair<float, float>{3, 2}));
  }
}

TEST(Frame, RefusedPathsWarnOnceInTheConsole) {
  UiWorld w(data_file("refused_paths.xui"));
  // The file outside really exists, so the refusal comes from the path check and not from a failed
  // read.
  w.folder.write("../outside.xui", "<interface><panel/></interface>");
  run_frame(w);
  // The second frame meets the same two paths again and must add no lines, because
  // reported_refusals remembers them.
  run_frame(w);
  const std::vector<std::string> expected = {
      "interfaces/menu.xui: embedded interface refused: resource path `../../outside.xui` must stay inside the project",
      "interfaces/menu.xui: image refused: resource path `../picture.png` must stay inside the project",
  };
  EXPECT_EQ(console_lines(w), expected);
  auto host = w.world.resource<UiHost>();
  EXPECT_EQ(host->reported_refusals.size(), 2u);
  EXPECT_EQ(host->image_sizes.size(), 0u);  // never read
  // The refused picture paints its placeholder, not a texture.
  auto frame = w.world.resource<UiFrame>();
  ASSERT_FALSE(frame->meshes.empty());
  for (const UiMesh& m : frame->meshes) EXPECT_FALSE(m.image);
}

}  // namespace
}  // namespace zub::xui
