#include "zub/platform/platform.hpp"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scoped_env.hpp"

namespace {

TEST(Platform, SettingsDirFallsBackFromAppdataToXdgToHome) {
  struct Row { const char* appdata; const char* xdg; const char* home; std::optional<std::string> want; };
  const Row rows[] = {
      {"/a", "/x", "/h", "/a/Zub"},
      {nullptr, "/x", "/h", "/x/Zub"},
      {"", "/x", "/h", "/x/Zub"},
      {nullptr, nullptr, "/h", "/h/.config/Zub"},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  for (const auto& r : rows) {
    zub::test_support::ScopedEnv g;
    g.set("APPDATA", r.appdata);
    g.set("XDG_CONFIG_HOME", r.xdg);
    g.set("HOME", r.home);
    auto got = zub::platform::settings_dir();
    if (r.want) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->string(), *r.want);
    } else {
      EXPECT_FALSE(got.has_value());
    }
  }
}

TEST(Platform, CacheDirFallsBackFromLocalAppdataToXdgToHome) {
  struct Row { const char* local; const char* xdg; const char* home; std::optional<std::string> want; };
  const Row rows[] = {
      {"/l", "/x", "/h", "/l/Zub"},
      {nullptr, "/x", "/h", "/x/Zub"},
      {"", "", "/h", "/h/.cache/Zub"},
      {nullptr, nullptr, nullptr, std::nullopt},
  };
  for (const auto& r : rows) {
    zub::test_support::ScopedEnv g;
    g.set("LOCALAPPDATA", r.local);
    g.set("XDG_CACHE_HOME", r.xdg);
    g.set("HOME", r.home);
    auto got = zub::platform::cache_dir();
    EXPECT_EQ(got ? std::optional(got->string()) : std::nullopt, r.want) << (r.xdg ? r.xdg : "-");
  }
}

TEST(Platform, UserProfilePrefersUserprofile) {
  zub::test_support::ScopedEnv g;
  g.set("USERPROFILE", "/u");
  g.set("HOME", "/h");
  EXPECT_EQ(zub::platform::user_profile()->string(), "/u");
  g.set("USERPROFILE", nullptr);
  EXPECT_EQ(zub::platform::user_profile()->string(), "/h");
}

TEST(Platform, ExecutableHasNoSuffixHere) {
  EXPECT_EQ(zub::platform::executable_name("zub-player"), "zub-player");
  auto exe = zub::platform::executable_path();
  ASSERT_TRUE(exe.has_value());
  EXPECT_NE(exe->filename().string().find("zub_platform_platform_test"), std::string::npos);
}

}  // namespace

namespace {

TEST(Platform, ThreadStackBoundsHoldTheCurrentFrame) {
  auto bounds = zub::platform::thread_stack_bounds();
  ASSERT_TRUE(bounds.has_value());
  int local = 0;
  auto here = reinterpret_cast<const char*>(&local);
  EXPECT_GT(here, bounds->low);
  EXPECT_LT(here, bounds->low + bounds->size);
}

// The advice is a hint: whatever the buffer's size and alignment, what it holds
// stays, and so does what sits beside it.
TEST(Platform, HugePageAdviceLeavesTheBufferAndItsNeighboursAsTheyWere) {
  for (std::size_t size : {std::size_t(0), std::size_t(100), std::size_t(3) << 20, (std::size_t(9) << 20) + 17}) {
    std::vector<unsigned char> block(size + 64);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 31 + 7);
    const std::vector<unsigned char> before = block;
    zub::platform::advise_huge_pages(block.data() + 32, size);
    EXPECT_EQ(block, before) << size;
    for (auto& b : block) b = static_cast<unsigned char>(b + 1);
    EXPECT_EQ(block[block.size() - 1], static_cast<unsigned char>(before.back() + 1)) << size;
  }
}

}  // namespace
