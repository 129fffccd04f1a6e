// The texture cache of the scene upload: failures reported once, files that
// change picked up on a comparison upload, and a project change emptying it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "pixels.hpp"
#include "render_fixture.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/render/upload.hpp"
#include "zub/xui/runtime.hpp"
#include "zub/scene/components.hpp"

using namespace zub;
using namespace zub::render;
using zub::render::testing::RendererTest;
using zub::render::testing::TempProject;
using namespace std::chrono_literals;

TEST(FileChecks, ComparePeriodAndTimes) {
  // Starting 10 s after the clock's zero keeps t0 - 5s above zero as well.
  auto t0 = std::chrono::steady_clock::time_point{} + 10s;
  // The period must be exceeded: exactly 700 ms is not yet due, 701 ms is.
  EXPECT_FALSE(file_check_due(t0, t0 + 700ms));
  EXPECT_TRUE(file_check_due(t0, t0 + 701ms));
  EXPECT_FALSE(file_check_due(t0, t0 - 5s)) << "a clock reading before the last check counts as no time";
  FileTime a = FileTime::clock::now(), b = a + 1s;
  // No time stands for a file that is not there. Missing both times is no change, while appearing
  // or vanishing counts as one.
  EXPECT_FALSE(file_time_changed(std::nullopt, std::nullopt));
  EXPECT_FALSE(file_time_changed(a, a));
  EXPECT_TRUE(file_time_changed(a, b));
  EXPECT_TRUE(file_time_changed(a, std::nullopt));
  EXPECT_TRUE(file_time_changed(std::nullopt, a));
}

namespace {

// Writes an opaque square in one shade of red. At 4 bytes a pixel a side of 32 decodes to 32 x 32
// x 4 = 4096 bytes, the figure the budget tests count with.
void write_png(const std::filesystem::path& file, uint8_t red, int side = 1) {
  std::vector<uint8_t> px;
  for (int i = 0; i < side * side; ++i) px.insert(px.end(), {red, 0, 0, 255});
  stbi_write_png(file.c_str(), side, side, 4, px.data(), side * 4);
}

}  // namespace

TEST_F(RendererTest, BrokenTextureIsReportedOnceAndLoadsWhenFixed) {
  TempProject project;
  // The file exists and can be read, so the failure comes from decoding and not from a missing
  // path.
  project.write("wood.png", "not a png");
  ecs::World world;
  world.insert_resource(project.res);
  world.insert_resource(core::Console{});
  ecs::Entity e = world.spawn();
  world.insert(e, scene::GlobalTransform{});
  gamesys::Model model;
  model.texture = "wood.png";
  world.insert(e, model);

  // The model asks for the texture on each upload. The entry in failed_textures is what keeps the
  // later four from trying again and adding more lines.
  for (int i = 0; i < 5; ++i) upload_scene(renderer(), gfx(), world);
  {
    auto console = world.resource<core::Console>();
    ASSERT_EQ(console->lines.size(), 1u);
    EXPECT_TRUE(console->lines[0].text.starts_with("decoding image wood.png: ")) << console->lines[0].text;
  }
  EXPECT_TRUE(renderer().failed_textures.contains("wood.png"));

  write_png(project.root() / "wood.png", 200);
  // Moving the write time ahead makes the edit visible even if both writes fall within one tick of
  // the file system's clock.
  std::filesystem::last_write_time(project.root() / "wood.png", FileTime::clock::now() + 5s);
  upload_scene(renderer(), gfx(), world);
  EXPECT_FALSE(renderer().textures.contains("wood.png")) << "no comparison yet";
  // Moves the last check back by more than the 700 ms period, so the next upload compares file
  // times without the test having to sleep.
  renderer().last_texture_check -= 1s;
  upload_scene(renderer(), gfx(), world);
  EXPECT_TRUE(renderer().textures.contains("wood.png"));
  EXPECT_FALSE(renderer().failed_textures.contains("wood.png"));
  // The successful reload adds no line; the one left is the old failure.
  EXPECT_EQ(world.resource<core::Console>()->lines.size(), 1u);

  // The new project has no wood.png, so once the cache is emptied nothing can fill it again.
  TempProject other;
  world.insert_resource(other.res);
  upload_scene(renderer(), gfx(), world);
  EXPECT_TRUE(renderer().textures.empty()) << "another project root empties the cache";
}

TEST_F(RendererTest, TexturesPastTheBudgetAreRefusedByName) {
  TempProject project;
  for (const char* name : {"a.png", "b.png", "c.png"}) write_png(project.root() / name, 100, 32);
  ecs::World world;
  world.insert_resource(project.res);
  world.insert_resource(core::Console{});
  for (const char* name : {"a.png", "b.png"}) {
    ecs::Entity e = world.spawn();
    world.insert(e, scene::GlobalTransform{});
    gamesys::Model model;
    model.texture = name;
    world.insert(e, model);
  }
  // Room for one 32 x 32 texture (4096 bytes) and a half.
  renderer().texture_budget = 6144;
  // a.png takes 4096 of the 6144 bytes and leaves 2048, too few for b.png, since 8192 would pass
  // the budget. The repeated uploads show that the refusal is remembered like any other failure
  // and reported once.
  for (int i = 0; i < 3; ++i) upload_scene(renderer(), gfx(), world);
  EXPECT_TRUE(renderer().textures.contains("a.png"));
  EXPECT_FALSE(renderer().textures.contains("b.png"));
  EXPECT_TRUE(renderer().failed_textures.contains("b.png"));
  auto console = world.resource<core::Console>();
  ASSERT_EQ(console->lines.size(), 1u);
  EXPECT_EQ(console->lines[0].text, "texture b.png is 32x32: the loaded textures would pass their budget of 6144 bytes");
}

// One image named every way a project can name it (spellings, a symbolic link, a hard
// link, a folder reached through a link) is decoded and held once, and takes one share
// of the budget; an edit of the file reloads it once for all its names.
TEST_F(RendererTest, OneTextureFileUnderManyNamesIsHeldOnce) {
  TempProject project;
  std::filesystem::create_directories(project.root() / "tex");
  write_png(project.root() / "tex/a.png", 100, 32);
  // A relative link target counts from the link's own folder, so this one leads to tex/a.png.
  std::filesystem::create_symlink("a.png", project.root() / "tex/link.png");
  // A hard link has no target to follow: resolving its path gives hard.png again. Only the
  // identity of the file ties it to tex/a.png.
  std::filesystem::create_hard_link(project.root() / "tex/a.png", project.root() / "hard.png");
  std::filesystem::create_directory_symlink(project.root() / "tex", project.root() / "folder");
  // Paths count from the project root even with a leading slash, and a backslash separates folders
  // like a slash.
  const char* names[] = {"tex/a.png", "./tex/a.png", "tex//a.png", "tex\\a.png", "/tex/a.png",
                         "tex/link.png", "hard.png", "folder/a.png", "folder/link.png"};
  ecs::World world;
  world.insert_resource(project.res);
  world.insert_resource(core::Console{});
  for (const char* name : names) {
    ecs::Entity e = world.spawn();
    world.insert(e, scene::GlobalTransform{});
    gamesys::Model model;
    model.texture = name;
    world.insert(e, model);
  }
  // Room for one 32 x 32 texture (4096 bytes) and a half.
  renderer().texture_budget = 6144;
  // Nine separate copies would need 36864 bytes, and the second would already pass the budget and
  // be reported. The empty console below therefore also shows that the names share one copy.
  for (int i = 0; i < 3; ++i) upload_scene(renderer(), gfx(), world);
  EXPECT_TRUE(world.resource<core::Console>()->lines.empty());
  // texture_files holds one entry for each file, while textures holds one for each name that was
  // asked for.
  EXPECT_EQ(renderer().texture_files.size(), 1u);
  for (const char* name : names) {
    EXPECT_TRUE(renderer().textures.contains(name)) << name;
    // The equality below would also hold if each name gave the white set, so that is ruled out
    // first.
    EXPECT_NE(texture_set_of(renderer(), name), renderer().white_set) << name;
    EXPECT_EQ(texture_set_of(renderer(), name), texture_set_of(renderer(), "tex/a.png")) << name;
  }

  // Written in place: one reload on the next comparison, shared again by every name.
  write_png(project.root() / "tex/a.png", 200, 32);
  // The new time is set from the file's own time, so it differs from the one recorded at loading
  // however quickly the test runs.
  std::filesystem::last_write_time(project.root() / "tex/a.png",
                                   std::filesystem::last_write_time(project.root() / "tex/a.png") + 5s);
  renderer().last_texture_check = std::chrono::steady_clock::now() - 1s;
  upload_scene(renderer(), gfx(), world);
  EXPECT_TRUE(world.resource<core::Console>()->lines.empty());
  EXPECT_EQ(renderer().texture_files.size(), 1u);
  for (const char* name : names)
    EXPECT_EQ(texture_set_of(renderer(), name), texture_set_of(renderer(), "tex/a.png")) << name;
}

TEST_F(RendererTest, BlankTexturePathsAreNeitherLoadedNorReported) {
  // Em space, ideographic space, and both with ASCII blanks, from a model, a sprite and the interface.
  TempProject project;
  ecs::World world;
  world.insert_resource(project.res);
  world.insert_resource(core::Console{});
  gamesys::Model model;
  // These blanks are multi-byte characters. A check for ASCII blanks alone would take them for
  // file names and report files that cannot be found.
  model.texture = "\xe2\x80\x83";
  world.insert(world.spawn(), model);
  gamesys::Sprite sprite;
  sprite.texture = " \xe3\x80\x80\t";
  world.insert(world.spawn(), sprite);
  xui::UiFrame frame;
  xui::UiMesh mesh;
  mesh.image = "\xe3\x80\x80\xe2\x80\x83";
  frame.meshes.push_back(mesh);
  world.insert_resource(frame);
  upload_scene(renderer(), gfx(), world);
  EXPECT_TRUE(world.resource<core::Console>()->lines.empty());
  // An empty console alone could hide a failure that was not reported; an empty failure list shows
  // that no load failed either.
  EXPECT_TRUE(renderer().failed_textures.empty());
}
