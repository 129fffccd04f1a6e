// Storing imported bytes under a free name: what counts as free, what is reused, and
// which names are refused.

#include "editor_fixture.hpp"

namespace zub::editor::testing {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST_F(EditorTest, StoreUniqueFileNumbersTakenNamesAndReusesSameBytes) {
  fs::path p = open("basic");
  const resource::Resources& res = s().project->resources;
  write_file(p / "sprites/tree.png", "other bytes");
  struct Case {
    const char* name;
    const char* bytes;
    const char* stored;
  } cases[] = {
      {"tree.png", "mine", "sprites/tree-2.png"},
      {"tree.png", "mine", "sprites/tree-2.png"},  // the same bytes again: reused
      {"tree.png", "a third", "sprites/tree-3.png"},
      {"tree.png", "other bytes", "sprites/tree.png"},
      {"README", "one", "sprites/README"},
      {"README", "two", "sprites/README-2"},  // no lone dot after the number
  };
  for (const auto& c : cases) {
    auto stored = store_unique_file(res, "sprites", c.name, bytes_of(c.bytes));
    ASSERT_TRUE(stored) << c.name << ": " << stored.error().chain();
    EXPECT_EQ(*stored, c.stored) << c.name << " " << c.bytes;
    EXPECT_EQ(read_file(p / *stored), c.bytes);
  }
  // A subfolder that is missing is made.
  auto made = store_unique_file(res, "models/trees", "oak.obj", bytes_of("o"));
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, "models/trees/oak.obj");
}

TEST_F(EditorTest, StoreUniqueFileNeverFollowsALink) {
  fs::path p = open("basic");
  const resource::Resources& res = s().project->resources;
  // A link to a file outside with the very same bytes is not "the same file here".
  write_file(dir_ / "outside.png", "secret");
  fs::create_directories(p / "sprites");
  fs::create_symlink(dir_ / "outside.png", p / "sprites/leaf.png");
  auto stored = store_unique_file(res, "sprites", "leaf.png", bytes_of("secret"));
  ASSERT_TRUE(stored) << stored.error().chain();
  EXPECT_EQ(*stored, "sprites/leaf-2.png");
  // A dangling link is taken too: nothing is written through it.
  fs::create_symlink(dir_ / "nowhere.png", p / "sprites/bark.png");
  stored = store_unique_file(res, "sprites", "bark.png", bytes_of("b"));
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, "sprites/bark-2.png");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere.png"));
}

TEST_F(EditorTest, StoreUniqueFileRefusesNamesThatLeaveTheFolder) {
  open("basic");
  const resource::Resources& res = s().project->resources;
  for (std::string_view name : {"../up.png", "a/b.png", "a\\b.png", "..", ".", ""}) {
    auto stored = store_unique_file(res, "sprites", name, bytes_of("x"));
    ASSERT_FALSE(stored) << name;
    EXPECT_EQ(stored.error().chain(), fmt::format("{} isn't a usable file name", name));
  }
  EXPECT_FALSE(fs::exists(dir_ / "basic/up.png"));
}

TEST_F(EditorTest, StoreUniqueFileReportsWhatItCannotInspect) {
  fs::path p = open("basic");
  const resource::Resources& res = s().project->resources;
  // A file where the folder belongs: neither the folder nor the name can be used.
  write_file(p / "blocked", "a file");
  auto stored = store_unique_file(res, "blocked", "x.png", bytes_of("x"));
  ASSERT_FALSE(stored);
  EXPECT_NE(stored.error().chain().find("blocked"), std::string::npos) << stored.error().chain();
}

}  // namespace
}  // namespace zub::editor::testing
