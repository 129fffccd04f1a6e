// The scene upload's world meshes: nothing for an empty world, terrain meshes
// and grass heights following the terrain's hash.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "pixels.hpp"
#include "render_fixture.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/render/frame.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/graphics/allocator.hpp"
#include "zub/graphics/onetime.hpp"
#include "zub/render/terrain_mesh.hpp"
#include "zub/render/effects.hpp"
#include "zub/render/upload.hpp"
#include "zub/scene/components.hpp"

using namespace zub;
using namespace zub::render;
using zub::render::testing::RendererTest;

// Runs the scene upload on small ECS worlds and checks what it leaves in the renderer's caches,
// which are keyed by the terrain's entity. The tests share one pattern: build a world, call
// upload_scene, change a component or despawn an entity, upload again, then compare handles,
// hashes or bytes. The grass test also renders offscreen frames until the blades show. The height
// edit test reads the vertex buffer back from the GPU and compares it with a mesh computed on the
// CPU, and the last test checks the changed-rectangle arithmetic without a renderer.
TEST_F(RendererTest, EmptyWorldMakesNoGpuObject) {
  // Taken before the first upload, so allocations the fixture already holds do not count.
  size_t before = gfx().allocator->live_allocations();
  ecs::World world;
  // Three uploads, so that an object made only on a later pass, or one more on each pass, would
  // show too.
  for (int i = 0; i < 3; ++i) upload_scene(renderer(), gfx(), world);
  EXPECT_EQ(gfx().allocator->live_allocations(), before);
  EXPECT_TRUE(renderer().terrain_meshes.empty());
  EXPECT_TRUE(renderer().deformed_meshes.empty());
  EXPECT_FALSE(renderer().ui_pass.has_value());
}

TEST_F(RendererTest, TerrainMeshAndGrassHeightsFollowTheTerrainHash) {
  ecs::World world;
  ecs::Entity ground = world.spawn();
  world.insert(ground, scene::GlobalTransform{});
  gamesys::terrain::Terrain terrain;
  terrain.resolution = 4;
  // One height per vertex of the 4 x 4 grid: 16 vertices, and 16 floats of 4 bytes give the 64
  // bytes expected of the grass heights.
  terrain.heights.assign(16, 0.0f);
  world.insert(ground, terrain);
  ecs::Entity field = world.spawn();
  // The field names the ground it grows on; the heights are then looked up under the ground's
  // entity, not the field's.
  world.insert(field, TerrainGrass{"shaders/grass.spv", ground});
  upload_scene(renderer(), gfx(), world);
  ASSERT_TRUE(renderer().terrain_meshes.contains(ground));
  ASSERT_TRUE(renderer().grass_heights.contains(ground));
  EXPECT_EQ(renderer().terrain_meshes.at(ground).mesh.vertex_count, 16u);
  EXPECT_EQ(renderer().grass_heights.at(ground).buffer.size, 64u);
  // The handle is copied by value, so it still tells the old buffer after the next upload has had
  // its chance to replace the entry.
  const VkBuffer mesh = renderer().terrain_meshes.at(ground).mesh.vertex_buffer.handle;
  upload_scene(renderer(), gfx(), world);
  EXPECT_EQ(renderer().terrain_meshes.at(ground).mesh.vertex_buffer.handle, mesh) << "unchanged terrain is kept";

  world.get_mut<gamesys::terrain::Terrain>(ground)->heights[5] = 1.5f;
  upload_scene(renderer(), gfx(), world);
  EXPECT_EQ(renderer().terrain_meshes.at(ground).hash, gamesys::terrain::terrain_hash(*world.get<gamesys::terrain::Terrain>(ground)));
  // Both entries must carry the same hash, or the blades would stand on heights other than those
  // of the drawn ground.
  EXPECT_EQ(renderer().grass_heights.at(ground).hash, renderer().terrain_meshes.at(ground).hash);

  // Too few heights for the resolution: a mesh, but no grass heights, and no message.
  world.get_mut<gamesys::terrain::Terrain>(ground)->heights.resize(10);
  upload_scene(renderer(), gfx(), world);
  EXPECT_TRUE(renderer().terrain_meshes.contains(ground));
  EXPECT_FALSE(renderer().grass_heights.contains(ground));

  // The grass field outlives its ground here, so the upload meets a field whose terrain entity is
  // gone and must still drop the mesh.
  world.despawn(ground);
  upload_scene(renderer(), gfx(), world);
  EXPECT_TRUE(renderer().terrain_meshes.empty());
}

// Built on the frame loop, the grass shows in the first frame; built aside (as the
// editor does), frames go on without it until its pipeline is in.
TEST_F(RendererTest, GrassFieldDrawsWithItsShader) {
  for (bool aside : {false, true}) {
    SCOPED_TRACE(aside ? "built aside" : "built on the frame loop");
    renderer().build_materials_aside = aside;
    zub::render::testing::TempProject project;
    project.write("shaders/grass.glsl",
                  "#version 450\nlayout(location = 2) in vec2 v_uv;\nlayout(location = 0) out vec4 c;\n"
                  "void main() { c = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    ecs::World world;
    world.insert_resource(project.res);
    ecs::Entity ground = world.spawn();
    Mat4 low;
    // Element 13 of the column-major matrix is the y translation: the ground lies one unit down.
    // It goes straight into the GlobalTransform, as no step here derives that from the Transform.
    low.m[13] = -1;
    world.insert(ground, scene::Transform{});
    world.insert(ground, scene::GlobalTransform{low});
    gamesys::terrain::Terrain terrain;
    terrain.size = 20;
    terrain.resolution = 5;
    terrain.heights.assign(25, 0.0f);
    world.insert(ground, terrain);
    ecs::Entity field = world.spawn();
    world.insert(field, scene::Transform{});
    world.insert(field, TerrainGrass{"shaders/grass.glsl", ground, 0.25f, 1.0f});
    int frames = 0;
    size_t green = 0;
    // Ends at the first frame with more than 50 green pixels. A build aside needs real time, so
    // each miss sleeps 20 ms; 500 misses give up after about ten seconds of sleep instead of
    // hanging.
    while (green <= 50 && frames < 500) {
      ++frames;
      upload_scene(renderer(), gfx(), world);
      auto pixels = render_offscreen(renderer(), gfx(), default_scene_view(1), world, 64, 64);
      ASSERT_TRUE(pixels) << pixels.error().chain();
      green = 0;
      // Four bytes a pixel; the shader writes pure green, and the margins of 10 and 240 leave room
      // for small deviations.
      for (size_t i = 0; i < pixels->size(); i += 4)
        if ((*pixels)[i] < 10 && (*pixels)[i + 1] > 240 && (*pixels)[i + 2] < 10) ++green;
      if (green <= 50) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(green, 50u) << "grass blades in the picture";
    if (!aside) EXPECT_EQ(frames, 1);
    else EXPECT_GT(frames, 1);
    ASSERT_NE(material_shader_of(renderer(), "shaders/grass.glsl"), nullptr);
    auto& pipelines = material_shader_of(renderer(), "shaders/grass.glsl")->grass_pipelines;
    // However many frames were drawn, they share one pipeline entry, and it must hold a built
    // pipeline.
    ASSERT_EQ(pipelines.size(), 1u);
    EXPECT_TRUE(pipelines.begin()->second.has_value());
  }
  renderer().build_materials_aside = false;
}

namespace {

// The vertex buffer's bytes, read back through a host-visible copy.
std::vector<std::byte> read_vertices(const graphics::Gfx& gfx, const GpuMesh& mesh) {
  // Widened to 64 bits before the multiplication, so a large mesh cannot wrap the byte count.
  const uint64_t size = uint64_t{mesh.vertex_count} * sizeof(TerrainVertex);
  auto readback = graphics::create_buffer(gfx, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, graphics::MemoryUse::Readback,
                                          "test readback");
  // An EXPECT with an explicit return, since gtest's ASSERT macros work only in functions
  // returning void. The empty result then also fails the caller's comparison.
  EXPECT_TRUE(readback);
  if (!readback) return {};
  EXPECT_TRUE(graphics::submit_now(gfx, [&](VkCommandBuffer cmd) {
    VkBufferCopy region{0, 0, size};
    // Vulkan allows this copy only if the mesh's vertex buffer was created with transfer source
    // usage.
    vkCmdCopyBuffer(cmd, mesh.vertex_buffer.handle, readback->handle, 1, &region);
  }));
  const auto* bytes = static_cast<const std::byte*>(readback->allocation->mapped);
  // Copied out before the buffer is destroyed, as the mapped pointer ends with it.
  std::vector<std::byte> out(bytes, bytes + size);
  graphics::destroy_buffer(gfx, *readback);
  return out;
}

std::vector<std::byte> mesh_bytes(const gamesys::terrain::Terrain& t) {
  const TerrainMesh mesh = terrain_mesh(t);
  const auto bytes = std::as_bytes(std::span<const TerrainVertex>(mesh.vertices));
  // The span points into the local mesh, so the bytes are copied into the returned vector.
  return {bytes.begin(), bytes.end()};
}

}  // namespace

// A brush stroke changes a few heights of a large grid each frame: the GPU vertices
// follow every edit exactly as a mesh built anew would have them, whether the edit is
// written into the kept buffer (a few heights) or the mesh is built again (most of them,
// or the colours).
TEST_F(RendererTest, TerrainVerticesFollowEveryHeightEdit) {
  ecs::World world;
  ecs::Entity ground = world.spawn();
  world.insert(ground, scene::GlobalTransform{});
  gamesys::terrain::Terrain terrain;
  terrain.size = 16;
  terrain.resolution = 33;
  terrain.heights.assign(33 * 33, 0.0f);
  world.insert(ground, terrain);
  upload_scene(renderer(), gfx(), world);
  ASSERT_TRUE(renderer().terrain_meshes.contains(ground));

  // The edits run in order on one terrain and add up, so each starts from the vertices the
  // previous one left. Where `kept` is false the handle is not checked at all, only the contents.
  struct Edit {
    const char* what;
    std::function<void(gamesys::terrain::Terrain&)> change;
    bool kept;  // written into the buffer that was there
  } edits[] = {
      {"one height in the middle", [](auto& t) { t.heights[16 * 33 + 16] = 2.5f; }, true},
      {"a corner", [](auto& t) { t.heights[0] = -1.0f; }, true},
      {"the last row's end", [](auto& t) { t.heights[33 * 33 - 1] = 0.75f; }, true},
      {"a small patch", [](auto& t) {
         // Rows 3 to 8 and columns 20 to 26: 42 of the 1089 heights.
         for (int i = 3; i < 9; ++i)
           for (int j = 20; j < 27; ++j) t.heights[i * 33 + j] += 0.1f * float(i + j);
       }, true},
      {"most of the grid", [](auto& t) {
         for (float& h : t.heights) h += 0.5f;
       }, false},
      {"the grass colour", [](auto& t) { t.grass = {0.1f, 0.9f, 0.2f, 1.0f}; }, false},
  };
  for (const Edit& e : edits) {
    const uint64_t content = renderer().content_version;
    const VkBuffer before = renderer().terrain_meshes.at(ground).mesh.vertex_buffer.handle;
    e.change(*world.get_mut<gamesys::terrain::Terrain>(ground));
    upload_scene(renderer(), gfx(), world);
    const GpuTerrainMesh& built = renderer().terrain_meshes.at(ground);
    const gamesys::terrain::Terrain& now = *world.get<gamesys::terrain::Terrain>(ground);
    EXPECT_EQ(built.hash, gamesys::terrain::terrain_hash(now)) << e.what;
    // An edit written in place leaves the handle as it was, so the version is what tells that the
    // contents changed.
    EXPECT_GT(renderer().content_version, content) << e.what;
    if (e.kept) {
      EXPECT_EQ(built.mesh.vertex_buffer.handle, before) << e.what;
    }
    // Compares the whole buffer, so a neighbour left stale or a write outside the edited patch
    // fails as well.
    EXPECT_TRUE(read_vertices(gfx(), built.mesh) == mesh_bytes(now)) << e.what;
  }
}

TEST(TerrainMeshPatch, ChangedCellsGrowByOneNeighbourWithinTheGrid) {
  gamesys::terrain::Terrain a;
  a.resolution = 10;
  a.heights.assign(100, 0.0f);
  struct Case {
    std::vector<std::size_t> changed;
    // Row begin and end, then column begin and end, the ends exclusive. Heights 27 and 61 are
    // cells (2, 7) and (6, 1): rows 2 to 6 and columns 1 to 7 grow by one to {1, 8, 0, 9}. Height
    // 99 is cell (9, 9), where the grid's edge stops the growth at 10.
    GridRect rect;
  } cases[] = {
      {{}, GridRect{}},
      {{5 * 10 + 5}, {4, 7, 4, 7}},
      {{0}, {0, 2, 0, 2}},
      {{99}, {8, 10, 8, 10}},
      {{2 * 10 + 7, 6 * 10 + 1}, {1, 8, 0, 9}},
  };
  for (const Case& c : cases) {
    gamesys::terrain::Terrain b = a;
    for (std::size_t i : c.changed) b.heights[i] = 1.0f;
    // With nothing changed the result is an empty rectangle, not nullopt, which stands for grids
    // that cannot be compared.
    EXPECT_EQ(changed_terrain_rect(a, b), std::optional<GridRect>(c.rect)) << c.changed.size();
    // The rectangle's vertices are those of the whole mesh at the same cells.
    const TerrainMesh whole = terrain_mesh(b);
    const std::vector<TerrainVertex> part = terrain_mesh_vertices(b, c.rect);
    std::size_t k = 0;
    for (std::uint32_t i = c.rect.row_begin; i < c.rect.row_end; ++i)
      for (std::uint32_t j = c.rect.column_begin; j < c.rect.column_end; ++j, ++k)
        ASSERT_EQ(std::memcmp(&part[k], &whole.vertices[i * 10 + j], sizeof(TerrainVertex)), 0) << i << "," << j;
    // Catches surplus vertices, which the loop over the rectangle would not visit.
    EXPECT_EQ(k, part.size());
  }
  gamesys::terrain::Terrain other = a;
  // A consistent 9 x 9 grid, but its cells do not match those of the 10 x 10 one, so no rectangle
  // can describe the change.
  other.resolution = 9;
  other.heights.assign(81, 0.0f);
  EXPECT_FALSE(changed_terrain_rect(a, other));
  other = a;
  // The same resolution with 50 heights in place of 100: the counts differ, so again there is no
  // rectangle.
  other.heights.resize(50);
  EXPECT_FALSE(changed_terrain_rect(a, other));
}
