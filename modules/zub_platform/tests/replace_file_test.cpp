// Rewriting a file through a fresh sibling: the bits it ends with, and a failure that
// leaves the file and its folder as they were.

#include "zub/platform/replace_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "scratch_files.hpp"

namespace {
namespace fs = std::filesystem;
using zub::platform::replace_file;
using zub::test_support::fresh_folder;
using zub::test_support::put;
using zub::test_support::slurp;

unsigned bits_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

std::size_t entries(const fs::path& folder) {
  return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ReplaceFile, KeepsTheReplacedFilesBitsOrSetsTheOnesAsked) {
  const fs::path dir = fresh_folder("zub_replace_file");
  const fs::path file = dir / "settings.toml";
  put(file, "old");
  ::chmod(file.c_str(), 0640);
  ASSERT_TRUE(replace_file(file, "new"));
  EXPECT_EQ(slurp(file), "new");
  EXPECT_EQ(bits_of(file), 0640u);
  ASSERT_TRUE(replace_file(file, "secret", 0600));
  EXPECT_EQ(bits_of(file), 0600u);
  EXPECT_EQ(entries(dir), 1u) << "no sibling is left";
  fs::remove_all(dir);
}

TEST(ReplaceFile, AFailedRenameLeavesNoSibling) {
  const fs::path dir = fresh_folder("zub_replace_file");
  fs::create_directories(dir / "taken" / "inside");  // a non-empty folder cannot be renamed over
  auto ok = replace_file(dir / "taken", "text");
  ASSERT_FALSE(ok);
  EXPECT_FALSE(ok.error().message().empty());
  EXPECT_TRUE(fs::is_directory(dir / "taken" / "inside"));
  EXPECT_EQ(entries(dir), 1u);
  EXPECT_FALSE(replace_file(dir / "missing" / "file", "text")) << "the folder must exist";
  fs::remove_all(dir);
}

TEST(ReplaceFile, SiblingNames) {
  const std::pair<const char*, bool> rows[] = {
      {".torvels.lock.0123456789abcdef.tmp", true}, {".a.fedcba9876543210.tmp", true},
      {"torvels.lock.tmp", false},                  {".torvels.lock.tmp", false},
      {".a.0123456789ABCDEF.tmp", false},           {".a.0123456789abcde.tmp", false},
      {"..0123456789abcdef.tmp", false},            {".a.0123456789abcdef", false},
  };
  for (auto [name, sibling] : rows) EXPECT_EQ(zub::platform::is_replace_sibling(name), sibling) << name;
}

}  // namespace
