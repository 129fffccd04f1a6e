/*
 * Checks the player's command line parsing by direct calls, with no process started; the tables
 * pair an input with its exact result, and a failing row prints its input.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "player.hpp"

namespace zub::player {
namespace {

TEST(PlayerCommandLine, CountRule) {
  struct Row {
    std::string_view text;
    std::optional<std::uint32_t> value;
  };
  // 4294967295 is the largest 32-bit unsigned value, so 4294967296 must be refused, not wrapped to
  // 0. One leading plus is accepted; a minus or a space at either end is not.
  const Row rows[] = {{"0", 0},           {"+12", 12},           {"4294967295", 4294967295u}, {"007", 7},
                      {"-1", std::nullopt}, {"4294967296", std::nullopt}, {"ten", std::nullopt},
                      {"", std::nullopt},   {"+", std::nullopt},   {"++1", std::nullopt},     {" 1", std::nullopt},
                      {"1 ", std::nullopt}, {"99999999999999999999", std::nullopt}};
  for (const auto& r : rows) EXPECT_EQ(parse_count(r.text), r.value) << r.text;
}

TEST(PlayerCommandLine, ScreenshotSettings) {
  struct Row {
    std::vector<std::string> args;
    ScreenshotSettings expected;
  };
  // A value that does not parse leaves the default, 30 frames or 1280x720, and the first of a
  // repeated flag counts: 3 then 4 gives 3. The word after --screenshot is the path yet still
  // works as a flag, so "--screenshot --frames 5" gives the path "--frames" and 5 frames.
  const Row rows[] = {
      {{"--screenshot"}, {}},
      {{"game", "--screenshot", "shot.png", "--frames", "+12", "--size", "640x480"}, {"shot.png", 12, 640, 480}},
      {{"--screenshot", "--frames", "5"}, {"--frames", 5, 1280, 720}},
      {{"--screenshot", "a.png", "--frames", "--frames", "5"}, {"a.png", 30, 1280, 720}},
      {{"--screenshot", "", "--frames", "0", "--size", "0x0"}, {"", 0, 0, 0}},
      {{"--screenshot", "x.png", "--size", "640X480"}, {"x.png", 30, 1280, 720}},
      {{"--screenshot", "x.png", "--size", "640x"}, {"x.png", 30, 1280, 720}},
      {{"--screenshot", "x.png", "--size", "x480"}, {"x.png", 30, 1280, 720}},
      {{"--screenshot", "x.png", "--size", "10x20x30"}, {"x.png", 30, 1280, 720}},
      {{"--screenshot", "x.png", "--frames", "-1"}, {"x.png", 30, 1280, 720}},
      {{"--screenshot", "x.png", "--frames", "4294967296"}, {"x.png", 30, 1280, 720}},
      {{"--screenshot", "x.png", "--frames", "3", "--frames", "4"}, {"x.png", 3, 1280, 720}},
      {{"--screenshot", "x.png", "--size"}, {"x.png", 30, 1280, 720}},
  };
  for (const auto& r : rows) {
    auto got = screenshot_settings(r.args);
    EXPECT_EQ(got, r.expected) << testing::PrintToString(r.args);
  }
}

// Neither path has to exist, and text shaped like a flag is not treated specially.
TEST(PlayerCommandLine, FolderArgumentIsReturnedUnchecked) {
  EXPECT_EQ(find_project_folder(std::filesystem::path("/no/such/folder")), std::filesystem::path("/no/such/folder"));
  EXPECT_EQ(find_project_folder(std::filesystem::path("--frames")), std::filesystem::path("--frames"));
}

}  // namespace
}  // namespace zub::player
