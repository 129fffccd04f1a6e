// The editor program with the Diagram view open on an object's diagram, under Xvfb:
// the window shows the starter's three nodes and the two wires between them.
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

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  int pixels = 0;
};

TEST(DiagramViewWindow, ThreeNodesAndTwoWires) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  std::random_device rd;
  fs::path folder = fs::temp_directory_path() / ("zub_editor_diagram_view_" + std::to_string(rd()));
  fs::create_directories(folder);
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/shell/tests/projects/diagram", folder / "diagram",
           fs::copy_options::recursive);
  fs::path out = folder / "d.png";
  Outcome o = testing::run_on_own_display(Launch{
      ZUB_EDITOR,
      {(folder / "diagram").string(), "--select", "Logic", "--diagram", "--screenshot", out.string(), "--frames",
       "3", "--dark"},
      folder,
      {{"SDL_VIDEODRIVER", "x11"}, {"HOME", folder.string()}},
      {}});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(out.c_str(), &w, &h, &n, 4);
  ASSERT_NE(px, nullptr);
  auto at = [&](int x, int y) { return px + (std::size_t(y) * w + x) * 4; };

  // The node headers by their kinds' colours: On Start, Delay, Set Visible.
  const unsigned char headers[3][3] = {{170, 50, 60}, {80, 80, 100}, {50, 100, 170}};
  Box boxes[3];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int k = 0; k < 3; ++k) {
        const unsigned char* p = at(x, y);
        if (p[0] != headers[k][0] || p[1] != headers[k][1] || p[2] != headers[k][2]) continue;
        Box& b = boxes[k];
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
        ++b.pixels;
      }
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    // One header of 230 x 26 points each, less its title text.
    EXPECT_GT(boxes[k].pixels, 3000);
    // The rounded top corners and the blended edges take a few pixels off.
    EXPECT_NEAR(boxes[k].x1 - boxes[k].x0, 229, 6);
    EXPECT_NEAR(boxes[k].y1 - boxes[k].y0, 25, 3);
  }
  // The nodes stand side by side; between two of them, on the height of their
  // execution pins, runs the black wire of the dark theme.
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    int x = (boxes[k].x1 + boxes[k + 1].x0) / 2;
    int y = boxes[k].y0 + 40;  // the pins' centre, give or take the blended top row
    int darkest = 255 * 3;
    for (int dy = -4; dy <= 4; ++dy) {
      const unsigned char* p = at(x, y + dy);
      darkest = std::min(darkest, p[0] + p[1] + p[2]);
    }
    EXPECT_LT(darkest, 30);
    // Above and below the wire: the canvas.
    for (int dy : {-12, 12}) {
      const unsigned char* q = at(x, y + dy);
      EXPECT_EQ(q[0], 27);
      EXPECT_EQ(q[1], 26);
      EXPECT_EQ(q[2], 32);
    }
  }
  stbi_image_free(px);
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace zub::editor
