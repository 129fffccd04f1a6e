// Inside a folder means the real path is inside: links as the last part, as a middle
// folder, above the folder itself, `..` after a link, and a link to `/`.

#include "zub/platform/real_path.hpp"

#include <gtest/gtest.h>

#include "scratch_files.hpp"

namespace {
namespace fs = std::filesystem;
using zub::platform::real_path;
using zub::platform::real_path_inside;
using zub::test_support::fresh_folder;
using zub::test_support::put;

class RealPath : public ::testing::Test {
 protected:
  void SetUp() override {
    base = fs::canonical(fresh_folder("zub_real_path"));
    proj = base / "proj";
    put(proj / "file", "x");
    put(proj / "sub" / "file", "x");
    put(base / "outside" / "a" / "b" / "file", "x");
    put(base / "outside" / "a" / "c", "x");
    fs::create_directory_symlink(base / "outside", proj / "bin");
    fs::create_directory_symlink("../outside/a/b", proj / "deep");
    fs::create_symlink(base / "outside" / "a" / "c", proj / "last");
    fs::create_symlink(base / "outside" / "missing", proj / "dangling");
    fs::create_symlink("sub/file", proj / "near");
    fs::create_directory_symlink("sub", proj / "near_folder");
    fs::create_directory_symlink("/", proj / "top");
    fs::create_directory_symlink(base, base / "alias");
    fs::create_symlink("loop2", proj / "loop1");
    fs::create_symlink("loop1", proj / "loop2");
  }
  void TearDown() override { fs::remove_all(base); }
  fs::path base, proj;
};

TEST_F(RealPath, InsideMeansTheRealPathIsInside) {
  struct Row {
    std::string path;  // below the project, as spelled
    bool inside;
  };
  const Row rows[] = {
      {"file", true},
      {"sub/file", true},
      {"not/yet/made", true},
      {"sub/../file", true},
      {"near", true},                     // a link to a file of the project
      {"near_folder/file", true},         // a linked folder of the project
      {"last", false},                    // link as the last part
      {"dangling", false},                // ... also when its target is missing
      {"dangling/../x", false},
      {"bin/a/c", false},                 // link as a middle folder
      {"bin/new_file", false},
      {"deep/../c", false},               // `..` after a link: outside/a/c, though it reads proj/c
      {"deep/../../../proj/file", true},  // and back in
      {"top/etc/passwd", false},          // a link to /
      {"top" + proj.string() + "/file", true},
      {"../outside/a/c", false},
      {"..", false},
      {".", true},
  };
  for (const Row& row : rows) {
    auto r = real_path_inside(proj / row.path, proj);
    EXPECT_EQ(r.has_value(), row.inside) << row.path << ": " << (r ? r->string() : r.error().message());
    if (!r) {
      EXPECT_NE(r.error().message().find("outside " + proj.string()), std::string::npos) << row.path;
    }
  }
}

TEST_F(RealPath, TheFolderSpelledThroughALinkAboveIt) {
  const fs::path aliased = base / "alias" / "proj";
  struct Row {
    fs::path path, root;
    bool inside;
  };
  const Row rows[] = {
      {aliased / "file", proj, true},
      {proj / "file", aliased, true},
      {aliased / "sub/file", aliased / "sub", true},
      {aliased / "last", aliased, false},
      {base / "alias/outside/a/c", aliased, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(real_path_inside(row.path, row.root).has_value(), row.inside) << row.path << " in " << row.root;
}

TEST_F(RealPath, WhereLinksLead) {
  struct Row {
    std::string path;
    fs::path real;
  };
  const Row rows[] = {
      {"last", base / "outside/a/c"},
      {"deep/../c", base / "outside/a/c"},
      {"dangling", base / "outside/missing"},
      {"near", proj / "sub/file"},
      {"top/tmp/../etc", "/etc"},
  };
  for (const Row& row : rows) {
    auto r = real_path(proj / row.path);
    ASSERT_TRUE(r) << row.path << ": " << r.error().message();
    EXPECT_EQ(*r, row.real) << row.path;
  }
  EXPECT_FALSE(real_path(proj / "loop1")) << "a loop of links";
  EXPECT_FALSE(real_path_inside(proj / "loop1", proj));
}

}  // namespace
