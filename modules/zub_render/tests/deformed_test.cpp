// Deformed meshes in the scene upload: colour lists shorter than the vertices,
// unchanged versions, and the retire queue.
#include <gtest/gtest.h>

#include "frame_internal.hpp"
#include "pixels.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/render/draw/deformed.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/upload.hpp"
#include "volume_shadows.hpp"
#include "zub/scene/components.hpp"

using namespace zub;
using namespace zub::render;
using zub::render::testing::expect_pixel;
using zub::render::testing::RendererTest;

namespace {

// Two triangles facing +Z: the left one, then the right one.
std::vector<MeshVertex> two_triangles() {
  // Each triangle has three vertices of its own, so a colour list cut after the third leaves the
  // left triangle whole and the right one without colours.
  auto v = [](float x, float y) { return MeshVertex{{x, y, 0}, {0, 0, 1}, {0, 0}}; };
  return {v(-2, -1), v(0, -1), v(-2, 1), v(0, -1), v(2, -1), v(2, 1)};
}

ecs::Entity deformed_entity(ecs::World& world, size_t colours) {
  ecs::Entity e = world.spawn();
  world.insert(e, scene::GlobalTransform{});
  world.insert(e, gamesys::Model{});
  draw::DeformedMesh mesh;
  mesh.vertices = two_triangles();
  mesh.parts = {{0, 0, 6}};
  mesh.colors = std::vector<Vec3>(colours, Vec3{1, 0.5f, 0});
  // The rows give 106, 104, 103 and 102. With a repeated number, an entity that a fresh world
  // hands out again could keep the mesh of an earlier row.
  mesh.revision = 100 + colours;  // one renderer serves every row: a new version each time
  draw::Deformed deformed;
  deformed.meshes[e] = mesh;
  world.insert_resource(deformed);
  return e;
}

}  // namespace

// The upload rounds the coloured vertices down to whole triangles: 4 colours cover one triangle
// and a spare vertex, so 3 vertices go up, and 2 colours cover none.
TEST_F(RendererTest, ShortColourListUploadsOnlyTheColouredTriangles) {
  const std::pair<size_t, uint32_t> rows[] = {{6, 6}, {4, 3}, {3, 3}, {2, 0}};
  for (auto [colours, uploaded] : rows) {
    SCOPED_TRACE(colours);
    ecs::World world;
    ecs::Entity e = deformed_entity(world, colours);
    upload_scene(renderer(), gfx(), world);
    if (uploaded == 0) {
      // The mesh still has an entry when nothing is left to draw; at() would throw if it were
      // missing.
      EXPECT_EQ(renderer().deformed_meshes.at(e).mesh.index_count, 0u) << "not one whole coloured triangle";
      continue;
    }
    const GpuDeformedMesh& mesh = renderer().deformed_meshes.at(e);
    EXPECT_TRUE(mesh.coloured);
    EXPECT_EQ(mesh.mesh.vertex_count, uploaded);
    EXPECT_EQ(mesh.mesh.index_count, uploaded);

    SceneView view = default_scene_view(1);
    view.view = look_at_rh({0, 0, 5}, {0, 0, 0}, {0, 1, 0});
    view.camera_position = {0, 0, 5};
    auto pixels = render_offscreen(renderer(), gfx(), view, world, 64, 64);
    ASSERT_TRUE(pixels) << pixels.error().chain();
    // Offsets of the red byte in rows of 64 pixels, four bytes each: row 38, column 15 is (2432 +
    // 15) x 4 = 9788. From z = 5 the two columns look at about x = -1.2 and x = 1.2, well inside
    // the triangles.
    size_t left = (38 * 64 + 15) * 4, right = (38 * 64 + 48) * 4;
    EXPECT_GT((*pixels)[left], 100) << "left triangle drawn";
    if (uploaded == 3) EXPECT_EQ((*pixels)[right], 16) << "right triangle has no colours and is not drawn";
    else EXPECT_GT((*pixels)[right], 100);

    // The depth passes take the same triangles: a sun with the shadow map and one
    // with volumes, whose caster holds exactly the uploaded triangles.
    for (auto technique : {gamesys::ShadowTechnique::ShadowMap, gamesys::ShadowTechnique::Volume}) {
      ecs::Entity sun = world.spawn();
      world.insert(sun, scene::GlobalTransform{});
      gamesys::Light light;
      light.cast_shadows = true;
      light.shadow.technique = technique;
      world.insert(sun, light);
      // The sun was spawned after the last upload, so the scene has to be uploaded again before
      // this render.
      upload_scene(renderer(), gfx(), world);
      auto lit = render_offscreen(renderer(), gfx(), view, world, 64, 64);
      ASSERT_TRUE(lit) << lit.error().chain();
      EXPECT_GT((*lit)[left], 100) << "left triangle drawn under the light";
      if (technique == gamesys::ShadowTechnique::Volume) {
        ASSERT_TRUE(renderer().volume_shadows);
        ASSERT_EQ(renderer().volume_shadows->jobs.size(), 1u);
        EXPECT_EQ(renderer().volume_shadows->jobs[0].triangle_count, uploaded / 3);
      }
      // The next technique needs a world with one light again; a sun left over would upset the
      // count of volume jobs.
      world.despawn(sun);
    }
  }
}

TEST_F(RendererTest, DeformedMeshesFollowTheirVersionAndRetireAfterFourUploads) {
  ecs::World world;
  ecs::Entity e = deformed_entity(world, 6);
  upload_scene(renderer(), gfx(), world);
  // The handle is copied out because the entry itself may be replaced by later uploads.
  const VkBuffer first = renderer().deformed_meshes.at(e).mesh.vertex_buffer.handle;
  for (int i = 0; i < 5; ++i) upload_scene(renderer(), gfx(), world);
  EXPECT_EQ(renderer().deformed_meshes.at(e).mesh.vertex_buffer.handle, first) << "same version, same mesh";
  EXPECT_TRUE(renderer().retired_meshes.empty());

  // The mesh starts at version 106, so the first step goes down to 2: a version that differs
  // replaces the mesh, not just a higher one. Ten replacements with a queue that ends at four
  // means six old meshes have left it.
  for (uint64_t version = 2; version < 12; ++version) {
    world.resource_mut<draw::Deformed>()->meshes[e].revision = version;
    upload_scene(renderer(), gfx(), world);
    EXPECT_LE(renderer().retired_meshes.size(), 4u);
  }
  EXPECT_EQ(renderer().retired_meshes.size(), 4u);
  world.remove_resource<draw::Deformed>();
  upload_scene(renderer(), gfx(), world);
  EXPECT_TRUE(renderer().deformed_meshes.empty());
  // Removing the resource retires the last mesh too; the queue stays at four because an older one
  // leaves in the same upload.
  EXPECT_EQ(renderer().retired_meshes.size(), 4u);
}
