/*
 * Checks that the two stored images decode to square RGBA pixels of the expected side, and that
 * damaged PNG bytes give no image.
 */
#include <gtest/gtest.h>

#include "zub/editor/shell/window_icon.hpp"

namespace zub::editor {
namespace {

TEST(WindowIcon, StoredImagesDecodeToRgba) {
  const std::pair<std::optional<RgbaImage>, std::uint32_t> rows[] = {{window_icon(), 256}, {editor_logo(), 128}};
  for (const auto& [image, side] : rows) {
    ASSERT_TRUE(image) << side;
    EXPECT_EQ(image->width, side);
    EXPECT_EQ(image->height, side);
    ASSERT_EQ(image->pixels.size(), std::size_t(side) * side * 4);
    // Transparent outside the rounded corners, opaque in the middle.
    EXPECT_EQ(image->pixels[3], 0);
    // Alpha is the last of a pixel's four bytes: for side 256 the index is (128 * 256 + 128) * 4 +
    // 3 = 131587.
    EXPECT_EQ(image->pixels[(std::size_t(side / 2) * side + side / 2) * 4 + 3], 255);
  }
  // Starts like a PNG but breaks off: seven bytes, one fewer than the full signature.
  const std::uint8_t broken[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_FALSE(decode_icon(broken));
}

}  // namespace
}  // namespace zub::editor
