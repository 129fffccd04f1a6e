// The engine's shaders kept as SPIR-V across starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "scoped_env.hpp"
#include "scratch_files.hpp"
#include "zub/graphics/pipeline.hpp"
#include "zub/platform/replace_file.hpp"

using namespace zub::graphics;
namespace fs = std::filesystem;

namespace {

// Two tests search for "0.25" to derive a different text, so that constant has to stay in the
// source and occur once.
constexpr const char* kSource =
    "#version 460\n//! entry fragment fs_main\n#ifdef ZUB_ENTRY_fs_main\n"
    "layout(location = 0) out vec4 color;\nvoid main() { color = vec4(0.25, 0.5, 1.0, 1.0); }\n#endif\n";

class ShaderCache : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = zub::test_support::fresh_folder("zub_shader_cache");
    env_.set("LOCALAPPDATA", nullptr);
    env_.set("XDG_CACHE_HOME", root_.string());
    // The reference words come from compile_glsl, so what compile_engine_glsl returns is compared
    // with a plain compile. A fatal failure here also keeps the test body from running.
    auto expected = compile_glsl(kSource, "cached");
    ASSERT_TRUE(expected) << expected.error().chain();
    expected_ = *expected;
  }
  void TearDown() override { fs::remove_all(root_); }

  // The one file of the shader folder.
  fs::path cache_file() const {
    // An empty path stands for no file as well as for several, so callers assert that the result
    // is not empty before they use it.
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(root_ / "Zub" / "shaders")) files.push_back(e.path());
    return files.size() == 1 ? files[0] : fs::path();
  }

  fs::path root_;
  zub::test_support::ScopedEnv env_;
  std::vector<uint32_t> expected_;
};

TEST_F(ShaderCache, AKeptFileIsTakenAsItIs) {
  ASSERT_EQ(shader_cache_folder(), root_ / "Zub" / "shaders");
  auto first = compile_engine_glsl(kSource, "cached");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, expected_);
  const fs::path file = cache_file();
  ASSERT_FALSE(file.empty());
  // The stamp is taken between the two compiles, so a second write of even the same bytes would be
  // expected to show as a changed stamp.
  auto stamp = zub::platform::file_stamp(file);
  auto again = compile_engine_glsl(kSource, "cached");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, expected_);
  EXPECT_EQ(zub::platform::file_stamp(file), stamp) << "a good file is read, not written again";
  // Another text is another file.
  std::string other = kSource;
  other.replace(other.find("0.25"), 4, "0.75");
  ASSERT_TRUE(compile_engine_glsl(other, "other"));
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "Zub" / "shaders"), fs::directory_iterator()), 2);
}

TEST_F(ShaderCache, ABrokenOrForeignFileIsCompiledAgainAndWrittenOver) {
  ASSERT_TRUE(compile_engine_glsl(kSource, "cached"));
  const fs::path file = cache_file();
  ASSERT_FALSE(file.empty());
  const std::string good = zub::test_support::slurp(file);
  const fs::path outside = root_ / "outside.spv";
  struct Row {
    const char* name;
    std::function<void()> spoil;
    bool rewritten;
  };
  auto bytes = [&](std::string b) { return [&file, b] { zub::test_support::put(file, b); }; };
  std::string flipped_word = good, other_text = good;
  // The third byte from the end lies in the last four bytes of the file. The xor flips one bit, so
  // the length stays the same and only the content differs.
  flipped_word[flipped_word.size() - 3] ^= 0x10;
  // The search runs over the kept file itself, which therefore has to hold the shader text as
  // written. 0.25 becomes 9.25 while the words after it stay those of the old text.
  other_text[other_text.find("0.25")] = '9';
  // The oversized row starts as the good file and is then stretched, so its size is what sets it
  // apart. The link row likewise points at good bytes, which leaves the link itself as the reason
  // to refuse it.
  const Row rows[] = {
      {"cut short", bytes(good.substr(0, good.size() / 2)), true},
      {"a word changed", bytes(flipped_word), true},
      {"made from another text", bytes(other_text), true},
      {"one byte more", bytes(good + "x"), true},
      {"not a cache file", bytes("hello"), true},
      {"empty", bytes(""), true},
      {"over the size limit", [&] { bytes(good)(); fs::resize_file(file, shader_cache_file_limit + 1); }, true},
      {"a link to a good file elsewhere",
       [&] {
         zub::test_support::put(outside, good);
         fs::create_symlink(outside, file);
       },
       true},
      {"a folder", [&] { fs::create_directory(file); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The path must be free before the next row, since a link or a folder cannot be created over
    // an existing file. For a link this removes the link and leaves its target.
    fs::remove_all(file);
    row.spoil();
    auto words = compile_engine_glsl(kSource, "cached");
    ASSERT_TRUE(words) << words.error().chain();
    EXPECT_EQ(*words, expected_);
    if (row.rewritten) {
      // symlink_status looks at the path itself; a plain status would follow a link left in place
      // and report its target as a regular file.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
      EXPECT_EQ(zub::test_support::slurp(file), good);
    } else {
      EXPECT_TRUE(fs::is_directory(file));
    }
  }
  EXPECT_EQ(zub::test_support::slurp(outside), good) << "nothing is written through a link";
}

TEST_F(ShaderCache, FailuresAreNotKept) {
  const char* broken = "#version 460\n//! entry fragment fs_main\nvoid main() { nope }\n";
  EXPECT_FALSE(compile_engine_glsl(broken, "broken"));
  // Passes when the folder was not created at all and also when it exists but holds nothing.
  EXPECT_FALSE(fs::exists(root_ / "Zub" / "shaders") && !fs::is_empty(root_ / "Zub" / "shaders"));
}

TEST_F(ShaderCache, WithoutACacheFolderShadersStillCompile) {
  env_.set("XDG_CACHE_HOME", nullptr);
  env_.set("HOME", nullptr);
  EXPECT_FALSE(shader_cache_folder());
  auto words = compile_engine_glsl(kSource, "cached");
  ASSERT_TRUE(words);
  EXPECT_EQ(*words, expected_);
}

}  // namespace
