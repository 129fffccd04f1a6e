// Values made from project files, one per file whatever names it, made again when the
// file is saved in place or replaced.
#include <gtest/gtest.h>

#include <fstream>

#include "temp_folder.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/resource/file_cache.hpp"

namespace zub::resource {
namespace {

namespace fs = std::filesystem;

TEST(FileCache, AFileIsReadOnceHoweverItIsNamedAndAgainOnceItChanges) {
  testing::TempFolder dir;
  dir.write("art/a.png", "first");
  fs::create_symlink("art/a.png", dir.path() / "link.png");
  fs::create_symlink("art", dir.path() / "folder_link");
  fs::create_hard_link(dir.path() / "art/a.png", dir.path() / "hard.png");
  const Resources res{dir.path(), nullptr};
  FileCache<std::string> cache;
  int reads = 0;
  // The maker passed to the cache raises `reads`, so the count moves only when a value is really
  // made, not on every call.
  auto get = [&](std::string_view path) {
    return cache.get(res, path, [&] {
      ++reads;
      return read_resource_text(res, path).value_or("?");
    });
  };
  EXPECT_EQ(get("art/a.png"), "first");
  const char* names[] = {"art/a.png", "art/./a.png", "/art/a.png", "art//a.png",
                         "link.png",  "folder_link/a.png", "hard.png"};
  // Seven names reach one file: four spellings, a link, a path through a linked folder and a hard
  // link. A cache keyed by path text would read again for most of them.
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(get(name), "first");
    EXPECT_EQ(reads, 1) << "read again under another name";
  }

  struct Change {
    const char* what;
    std::function<void()> make;
    std::string text;
  };
  const Change changes[] = {
      {"saved in place, longer", [&] { std::ofstream(dir.path() / "art/a.png", std::ios::binary) << "second!"; },
       "second!"},
      // Same size: the change time moves on however the modification time is set.
      {"saved in place, same size",
       [&] {
         // "second!" and "third!!" are both 7 bytes and the old modification time is put back, so
         // a cache comparing only size and modification time would still give "second!".
         auto before = fs::last_write_time(dir.path() / "art/a.png");
         std::ofstream(dir.path() / "art/a.png", std::ios::binary) << "third!!";
         fs::last_write_time(dir.path() / "art/a.png", before);
       },
       "third!!"},
      {"replaced", [&] { ASSERT_TRUE(platform::replace_file(dir.path() / "art/a.png", std::string_view("fourth"))); },
       "fourth"},
  };
  // The changes run in order on one file and one cache; the second row is a same-size change only
  // because the first left 7 bytes there.
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const int before = reads;
    c.make();
    EXPECT_EQ(get("art/a.png"), c.text);
    EXPECT_EQ(reads, before + 1);
    // The link must find the value just made under the other name, so `reads` stays where the line
    // above left it.
    EXPECT_EQ(get("link.png"), c.text);
    EXPECT_EQ(reads, before + 1);
  }
}

TEST(FileCache, ValuesThatDependOnTheNameAreKeptApart) {
  testing::TempFolder dir;
  dir.write("a.zx", "x");
  fs::create_hard_link(dir.path() / "a.zx", dir.path() / "b.zx");
  const Resources res{dir.path(), nullptr};
  FileCache<std::string> cache;
  auto get = [&](std::string_view path, std::string_view stem) {
    // The value is the stem, not the file's text, and the stem is also passed as part of the key.
    // Without that, a.zx and b.zx, being one file, would share the first value made.
    return cache.get(res, path, [&] { return std::string(stem); }, stem);
  };
  EXPECT_EQ(get("a.zx", "a"), "a");
  EXPECT_EQ(get("b.zx", "b"), "b");
  EXPECT_EQ(get("./a.zx", "a"), "a");
  ASSERT_NE(cache.find(res, "b.zx", "b"), nullptr);
  EXPECT_EQ(*cache.find(res, "b.zx", "b"), "b");
  // `find` takes no maker, so a path with no file gives null.
  EXPECT_EQ(cache.find(res, "missing.zx"), nullptr);
}

}  // namespace
}  // namespace zub::resource
