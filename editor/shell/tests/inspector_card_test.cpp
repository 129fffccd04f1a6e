// The editor program with an object selected from the command line: the inspector
// card behind the selection's sections takes the theme's card fill.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <random>

#include "editor_window.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;
using player::testing::Launch;
using player::testing::Outcome;

TEST(InspectorCard, SelectedCubeOnTheThemesCard) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  std::random_device rd;
  fs::path folder = fs::temp_directory_path() / ("zub_editor_inspector_card_" + std::to_string(rd()));
  fs::create_directories(folder);
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/shell/tests/projects/cube", folder / "cube", fs::copy_options::recursive);
  struct Case {
    const char* theme;
    std::uint8_t r, g, b;
  };
  const Case cases[] = {{"--light", 255, 255, 255}, {"--dark", 32, 31, 37}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    fs::path out = folder / "out.png";
    Outcome o = testing::run_on_own_display(Launch{
        ZUB_EDITOR,
        {(folder / "cube").string(), "--select", "Cube", "--screenshot", out.string(), "--frames", "3", c.theme},
        folder,
        {{"SDL_VIDEODRIVER", "x11"}, {"HOME", folder.string()}}});
    ASSERT_EQ(o.exit_code, 0) << o.err;
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(out.c_str(), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(w, 1480);
    ASSERT_EQ(h, 900);
    // Inside the right-hand card, below the sections of a cube.
    const unsigned char* p = px + (std::size_t(700) * w + 1330) * 4;
    EXPECT_EQ(p[0], c.r);
    EXPECT_EQ(p[1], c.g);
    EXPECT_EQ(p[2], c.b);
    stbi_image_free(px);
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace zub::editor
