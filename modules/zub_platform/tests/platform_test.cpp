#include "zub/platform/platform.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "scoped_env.hpp"

namespace {

// The settings folder and the cache folder: Windows' variable, else the XDG one, else HOME.
TEST(Platform, UserFoldersFallBackFromWindowsToXdgToHome) {
  using Folder = std::optional<std::filesystem::path> (*)();
  struct Row {
    Folder folder;
    const char* windows_name;
    const char* xdg_name;
    const char* windows;
    const char* xdg;
    const char* home;
    std::optional<std::string> want;
  };
  const Folder settings = zub::platform::settings_dir, cache = zub::platform::cache_dir;
  const Row rows[] = {
      {settings, "APPDATA", "XDG_CONFIG_HOME", "/a", "/x", "/h", "/a/Zub"},
      {settings, "APPDATA", "XDG_CONFIG_HOME", nullptr, "/x", "/h", "/x/Zub"},
      {settings, "APPDATA", "XDG_CONFIG_HOME", "", "/x", "/h", "/x/Zub"},
      {settings, "APPDATA", "XDG_CONFIG_HOME", nullptr, nullptr, "/h", "/h/.config/Zub"},
      {settings, "APPDATA", "XDG_CONFIG_HOME", nullptr, nullptr, nullptr, std::nullopt},
      {cache, "LOCALAPPDATA", "XDG_CACHE_HOME", "/l", "/x", "/h", "/l/Zub"},
      {cache, "LOCALAPPDATA", "XDG_CACHE_HOME", nullptr, "/x", "/h", "/x/Zub"},
      {cache, "LOCALAPPDATA", "XDG_CACHE_HOME", "", "", "/h", "/h/.cache/Zub"},
      {cache, "LOCALAPPDATA", "XDG_CACHE_HOME", nullptr, nullptr, nullptr, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    zub::test_support::ScopedEnv g;
    g.set(r.windows_name, r.windows);
    g.set(r.xdg_name, r.xdg);
    g.set("HOME", r.home);
    auto got = r.folder();
    EXPECT_EQ(got ? std::optional(got->string()) : std::nullopt, r.want) << "row " << i;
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

// Faulting pages in writes nothing a reader could see, at any size or alignment, in
// fresh memory and in memory that already holds values.
TEST(Platform, FaultingPagesInLeavesTheBufferAndItsNeighboursAsTheyWere) {
  for (std::size_t size : {std::size_t(0), std::size_t(100), std::size_t(4096), std::size_t(3) << 20, (std::size_t(9) << 20) + 17}) {
    std::vector<unsigned char> block(size + 64);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 31 + 7);
    const std::vector<unsigned char> before = block;
    zub::platform::fault_in_pages(block.data() + 32, size);
    EXPECT_EQ(block, before) << size;
    auto fresh = std::make_unique_for_overwrite<unsigned char[]>(size + 1);
    zub::platform::fault_in_pages(fresh.get() + 1, size);
    fresh[size] = 1;
    // Fresh memory with every third page written: the runs between are faulted in around them.
    auto mixed = std::make_unique_for_overwrite<unsigned char[]>(size + 1);
    for (std::size_t at = 0; at < size; at += 3 * 4096) mixed[at] = static_cast<unsigned char>(at / 4096 + 1);
    zub::platform::fault_in_pages(mixed.get(), size);
    for (std::size_t at = 0; at < size; at += 3 * 4096) EXPECT_EQ(mixed[at], static_cast<unsigned char>(at / 4096 + 1)) << size;
#if defined(__linux__)
    const auto first = (reinterpret_cast<std::uintptr_t>(mixed.get()) + 4095) & ~std::uintptr_t{4095};
    const auto last = (reinterpret_cast<std::uintptr_t>(mixed.get()) + size) & ~std::uintptr_t{4095};
    if (last > first) {
      std::vector<unsigned char> there((last - first) / 4096);
      ASSERT_EQ(::mincore(reinterpret_cast<void*>(first), last - first, there.data()), 0);
      EXPECT_TRUE(std::all_of(there.begin(), there.end(), [](unsigned char p) { return (p & 1) != 0; })) << size;
    }
#endif
  }
}

#if defined(__linux__) && defined(__GLIBC__)
// A growth of the heap takes the room beyond its need, and a block of a few MiB comes
// from the heap rather than a mapping of its own; what was allocated before keeps its
// bytes.
TEST(Platform, HeapRoomComesWithTheNextGrowth) {
  std::vector<unsigned char> earlier(1000);
  for (std::size_t i = 0; i < earlier.size(); ++i) earlier[i] = static_cast<unsigned char>(i * 7);
  const std::vector<unsigned char> kept = earlier;
  zub::platform::keep_heap_room(std::size_t(256) << 20);
  const char* const before = static_cast<const char*>(::sbrk(0));
  auto block = std::make_unique<unsigned char[]>(std::size_t(20) << 20);
  const char* const top = static_cast<const char*>(::sbrk(0));
  EXPECT_EQ(earlier, kept);
  EXPECT_GE(top - before, std::ptrdiff_t(256) << 20);
  EXPECT_LT(static_cast<const void*>(block.get()), static_cast<const void*>(top));
  block[(std::size_t(20) << 20) - 1] = 1;
}
#endif

}  // namespace
