// Model files loaded for drawing, their bounds and the model cache look-ups.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render_fixture.hpp"
#include "zub/render/model/loaded_model.hpp"

namespace zub::render {
namespace {

using testing::TempProject;
using testing::triangle;

// Builds the JSON of a model manifest. `frames` is pasted in as raw JSON, so callers can put nulls
// and part names in it, and `slots` sets how many identical materials are listed. The doubled
// braces are fmt escapes for literal ones. The bounds are fixed and have nothing to do with the
// parts, which the bounds test relies on.
std::string manifest(std::string_view frames, int slots = 1) {
  std::string materials;
  for (int i = 0; i < slots; ++i)
    materials += std::string(i ? ", " : "") +
                 R"({"color": [1, 1, 1, 1], "roughness": 0.5, "metallic": 0, "emission": [0, 0, 0]})";
  return fmt::format(R"({{"materials": [{}], "frames": {}, "clips": [], "bounds": [[-1, -2, -3], [1, 2, 3]]}})",
                     materials, frames);
}

// Each inner list of the manifest is one frame, and the position in it is the material slot. The
// expected FramePart values read as slot, first index, index count.
TEST(LoadModel, SharedPartsLoadOnceAndNullSlotsAreSkipped) {
  TempProject p;
  p.write_vertices("models/a.mesh", triangle());
  p.write_vertices("models/b.mesh", triangle(5));
  p.write_vertices("models/c.mesh", triangle());  // same bytes as a: shared by name only
  p.write("models/m.zmodel", manifest(R"([["a.mesh", null], ["a.mesh", "b.mesh"], [null, "c.mesh"]])", 2));
  auto m = load_model_file(p.res, "models/m.zmodel");
  ASSERT_TRUE(m) << m.error().chain();
  ASSERT_TRUE(m->asset);
  // Three files of three vertices each: a.mesh is named twice but adds its vertices once, while
  // c.mesh gets its own copy despite the equal bytes.
  EXPECT_EQ(m->vertices.size(), 9u);
  EXPECT_EQ(m->indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(m->frames.size(), 3u);
  EXPECT_EQ(m->frames[0], (std::vector<FramePart>{{0, 0, 3}}));
  EXPECT_EQ(m->frames[1], (std::vector<FramePart>{{0, 0, 3}, {1, 3, 3}}));
  // The null in slot 0 yields no part, yet c.mesh keeps slot 1. Its indices start at 6, after the
  // three of a.mesh and the three of b.mesh.
  EXPECT_EQ(m->frames[2], (std::vector<FramePart>{{1, 6, 3}}));
}

TEST(LoadModel, ManifestAtTheRootReadsBareNames) {
  TempProject p;
  p.write_vertices("a.mesh", triangle());
  p.write("m.zmodel", manifest(R"([["a.mesh"]])"));
  EXPECT_TRUE(load_model_file(p.res, "m.zmodel"));
  EXPECT_EQ(part_path("m.zmodel", "a.mesh"), "a.mesh");
  EXPECT_EQ(part_path("a/b/m.zmodel", "t.ztex"), "a/b/t.ztex");
  // Only a forward slash ends the folder here, so the backslash name counts as a bare one and the
  // part is looked up at the root.
  EXPECT_EQ(part_path("a\\m.zmodel", "t.ztex"), "t.ztex");
}

TEST(LoadModel, BadPartFiles) {
  std::vector<ModelVertex> nan_vertex = triangle();
  nan_vertex[1].normal[1] = std::numeric_limits<float>::quiet_NaN();  // the tenth float
  struct Row {
    std::string bytes;
    std::string chain;
  };
  // 96 bytes is the size of one whole triangle, so this row passes the size check and fails on the
  // NaN instead. The 95 and 97 byte rows sit one byte to either side of it.
  std::string nan_bytes(96, '\0');
  std::memcpy(nan_bytes.data(), nan_vertex.data(), 96);
  const Row rows[] = {{std::string(95, '\0'), "invalid triangle data in a.mesh"},
                      {std::string(97, '\0'), "invalid triangle data in a.mesh"},
                      {"", "invalid triangle data in a.mesh"},
                      {nan_bytes, "invalid vertex in a.mesh"}};
  for (const Row& r : rows) {
    TempProject p;
    p.write("a.mesh", r.bytes);
    p.write("m.zmodel", manifest(R"([["a.mesh"]])"));
    auto m = load_model_file(p.res, "m.zmodel");
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().chain(), r.chain);
  }
}

TEST(LoadModel, ExtensionInCapitalsIsStillAModelAsset) {
  TempProject p;
  p.write_vertices("a.mesh", triangle());
  p.write("M.ZMODEL", manifest(R"([["a.mesh"]])"));
  auto m = load_model_file(p.res, "M.ZMODEL");
  ASSERT_TRUE(m) << m.error().chain();
  EXPECT_TRUE(m->asset);
}

TEST(LoadModel, ObjFiles) {
  TempProject p;
  p.write("t.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  // A vertex needs three coordinates and this one has two.
  p.write("bad.obj", "v 0 0\n");
  auto m = load_model_file(p.res, "t.obj");
  ASSERT_TRUE(m) << m.error().chain();
  EXPECT_FALSE(m->asset);
  EXPECT_EQ(m->frames, (std::vector<std::vector<FramePart>>{{{0, 0, 3}}}));
  auto bad = load_model_file(p.res, "bad.obj");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().chain(), "bad.obj: invalid OBJ: line 1: too few numbers");
}

TEST(ModelBounds, ManifestBoundsWithoutPartsAndObjExtents) {
  TempProject p;
  // The part is never written to disk, so bounds can only be found here if they come from the
  // manifest without opening its parts.
  p.write("m.zmodel", manifest(R"([["missing.mesh"]])"));
  p.write("t.obj", "v 0 0 0\nv 2 0 0\nv 0 3 -1\nv 9 9 9\nf 1 2 3\n");
  // The three points lie on one line, so the triangle has no area. No bounds are expected, even
  // though a box around the points would have a size.
  p.write("flat.obj", "v 0 0 0\nv 1 1 1\nv 2 2 2\nf 1 2 3\n");
  ecs::World w;
  EXPECT_FALSE(model_bounds(w, "m.zmodel"));  // no Resources
  w.insert_resource(p.res);
  auto a = model_bounds(w, "m.zmodel");
  ASSERT_TRUE(a);
  EXPECT_EQ((*a)[0], (Vec3{-1, -2, -3}));
  auto b = model_bounds(w, "t.obj");
  ASSERT_TRUE(b);
  EXPECT_EQ((*b)[0], (Vec3{0, 0, -1}));
  EXPECT_EQ((*b)[1], (Vec3{2, 3, 0}));  // the unused vertex takes no part
  EXPECT_FALSE(model_bounds(w, "flat.obj"));
  EXPECT_FALSE(model_bounds(w, "none.obj"));
  EXPECT_FALSE(model_bounds(w, "../outside.obj"));
  EXPECT_FALSE(model_bounds(w, ""));
}

TEST(ModelCache, FindsLoadedEntriesOnly) {
  TempProject p;
  ModelCache cache;
  auto key = model_cache_key(cache, p.res, "models/m.zmodel");
  ASSERT_TRUE(key);
  LoadedModel good;
  good.vertices = triangle();
  good.indices = {0, 1, 2};
  cache.entries[*key] = {good, 0};
  // An empty model stands for a load that failed. The entry exists, but the look-up answers null
  // just as it does for a name with no entry.
  cache.entries[*model_cache_key(cache, p.res, "failed.obj")] = {LoadedModel{}, 0};
  EXPECT_NE(find_cached_model(cache, p.res, "models/m.zmodel"), nullptr);
  EXPECT_NE(find_cached_model(cache, p.res, "/models/m.zmodel"), nullptr);
  EXPECT_EQ(find_cached_model(cache, p.res, "failed.obj"), nullptr);
  EXPECT_EQ(find_cached_model(cache, p.res, "other.obj"), nullptr);
  EXPECT_EQ(find_cached_model(cache, p.res, "../m.zmodel"), nullptr);

  // The two spellings of a.obj count as one and the path leading out of the project is left out,
  // which leaves a.obj and b.obj.
  auto wanted = wanted_model_paths(p.res, {"a.obj", "/a.obj", "../x.obj", "b.obj"});
  EXPECT_EQ(wanted.size(), 2u);
}

TEST(ModelCache, RefreshLoadsMarksAndDrops) {
  TempProject p;
  p.write("a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  p.write("bad.obj", "f 1 2 3\n");
  ModelCache cache;
  // a.obj is loaded once for its two spellings, and the path outside the project is reported
  // neither as loaded nor as failed.
  auto first = refresh_model_cache(cache, p.res, {"a.obj", "/a.obj", "bad.obj", "../x.obj"}, 10);
  EXPECT_EQ(first.loaded.size(), 1u);
  ASSERT_EQ(first.failed.size(), 1u);
  EXPECT_EQ(first.failed[0].second.chain(), "bad.obj: invalid OBJ: line 1: vertex index out of range");
  EXPECT_NE(find_cached_model(cache, p.res, "a.obj"), nullptr);
  EXPECT_EQ(find_cached_model(cache, p.res, "bad.obj"), nullptr);

  // At frame 13 a.obj has gone unused for three frames and stays. The failed entry of bad.obj is
  // what keeps it from being read again.
  auto again = refresh_model_cache(cache, p.res, {"bad.obj"}, 13);  // not retried
  EXPECT_TRUE(again.loaded.empty() && again.failed.empty() && again.dropped.empty());
  auto later = refresh_model_cache(cache, p.res, {"bad.obj"}, 14);
  EXPECT_EQ(later.dropped.size(), 1u);  // a.obj, last used in frame 10
  // What remains is the failed entry of bad.obj, kept alive by being asked for in this refresh.
  EXPECT_EQ(cache.entries.size(), 1u);
}

// One model file reached by many names is loaded once: spellings, a symbolic link, a
// hard link and a folder reached through a link all find the one entry.
TEST(ModelCache, OneFileUnderManyNamesIsLoadedOnce) {
  TempProject p;
  p.write("models/a.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  // A relative link target is resolved from the folder holding the link, so this points at
  // models/a.obj.
  std::filesystem::create_symlink("a.obj", p.root() / "models/link.obj");
  // A hard link has no target to follow, so resolving paths alone would leave hard.obj looking
  // like a different file.
  std::filesystem::create_hard_link(p.root() / "models/a.obj", p.root() / "hard.obj");
  std::filesystem::create_directory_symlink(p.root() / "models", p.root() / "folder");
  const std::vector<std::string> names = {"models/a.obj", "./models/a.obj", "models\\a.obj", "models/link.obj",
                                          "hard.obj",     "folder/a.obj",   "folder/link.obj"};
  ModelCache cache;
  auto first = refresh_model_cache(cache, p.res, names, 1);
  EXPECT_EQ(first.loaded.size(), 1u);
  EXPECT_TRUE(first.failed.empty());
  EXPECT_EQ(cache.entries.size(), 1u);
  const LoadedModel* model = find_cached_model(cache, p.res, "models/a.obj");
  ASSERT_NE(model, nullptr);
  // Comparing addresses, not contents, shows that the names share one entry and not equal copies.
  for (const std::string& name : names) EXPECT_EQ(find_cached_model(cache, p.res, name), model) << name;
  // A name seen first later joins the entry.
  std::filesystem::create_hard_link(p.root() / "models/a.obj", p.root() / "late.obj");
  auto later = refresh_model_cache(cache, p.res, {"models/a.obj", "late.obj"}, 2);
  EXPECT_TRUE(later.loaded.empty());
  EXPECT_EQ(find_cached_model(cache, p.res, "late.obj"), model);
}

TEST(ModelCache, StaleAfterFourFrames) {
  struct E {
    int id;
    std::uint64_t last;
  };
  // With the current frame at 6, the ages are 0 for id 1, 4 for id 2 and 5 for id 4, so an age of
  // exactly four is already stale. Id 3 was last used in frame 7, after the current one; a plain
  // unsigned 6 - 7 would wrap to a huge age, yet it must stay live.
  auto split = split_stale_models(std::vector<E>{{1, 6}, {2, 2}, {3, 7}, {4, 1}}, 6, [](const E& e) { return e.last; });
  ASSERT_EQ(split.stale.size(), 2u);
  EXPECT_EQ(split.stale[0].id, 2);
  EXPECT_EQ(split.stale[1].id, 4);
  ASSERT_EQ(split.live.size(), 2u);
  EXPECT_EQ(split.live[0].id, 1);
}

}  // namespace
}  // namespace zub::render
