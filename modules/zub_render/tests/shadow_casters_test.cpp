// Which model parts and terrains throw shadow volumes.
#include <gtest/gtest.h>

#include "render_fixture.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/render/draw/deformed.hpp"
#include "zub/render/draw/shadow_casters.hpp"

namespace zub::render {
namespace {

using gamesys::Model;

TEST(ShadowCasters, LayersAlphaAndScale) {
  struct Row {
    float alpha;
    std::uint32_t layers;
    Vec3 scale;
    bool casts;
    std::uint32_t transparent;
  };
  // An alpha of 0.999 still counts as opaque, and 0.998 is counted as transparent instead. Only
  // the low 16 layer bits matter: 65536 leaves none of them and casts nothing, 65537 leaves layer
  // 1. A model flattened on one axis is dropped without being counted as transparent.
  const Row rows[] = {{0.999f, 1, {1, 1, 1}, true, 0},  {0.998f, 1, {1, 1, 1}, false, 1},
                      {1, 65536, {1, 1, 1}, false, 0},   {1, 65537, {1, 1, 1}, true, 0},
                      {1, 1, {1, 0, 1}, false, 0}};
  for (const Row& r : rows) {
    ecs::World w;
    ecs::Entity e = testing::placed(w, {}, r.scale);
    Model m;
    m.color.w = r.alpha;
    w.insert(e, m);
    w.insert(e, gamesys::shadow::ShadowCaster{true, true, r.layers});
    // Cache and resources may be null here because the model uses a built-in shape and no asset.
    ShadowCasters c = gather_shadow_casters(w, nullptr, nullptr);
    ASSERT_EQ(c.models.size(), r.casts ? 1u : 0u) << r.alpha << " " << r.layers;
    EXPECT_EQ(c.fallback_transparent, r.transparent);
    if (r.casts) {
      EXPECT_EQ(c.models[0].layers, r.layers & 0xffffu);
      EXPECT_EQ(c.models[0].mesh, MeshKey::of_shape(gamesys::MeshShape::Cube));
      EXPECT_FALSE(c.models[0].dynamic);
    }
  }
}

TEST(ShadowCasters, TerrainWithAZeroScaleStillCasts) {
  ecs::World w;
  ecs::Entity t = testing::placed(w, {}, {1, 0, 1});
  w.insert(t, gamesys::terrain::Terrain{});
  // Has the same flat scale as the terrain, to show that the scale check applies to models alone.
  w.insert(testing::placed(w, {}, {1, 0, 1}), Model{});
  ShadowCasters c = gather_shadow_casters(w, nullptr, nullptr);
  EXPECT_TRUE(c.models.empty());
  ASSERT_EQ(c.terrains.size(), 1u);
  EXPECT_EQ(c.terrains[0].entity, t);
  // With no ShadowCaster component the terrain lands on layer 1.
  EXPECT_EQ(c.terrains[0].layers, 1u);
}

TEST(ShadowCasters, MaterialsFramesAndDeformedMeshes) {
  testing::TempProject p;
  LoadedModel loaded;
  loaded.asset.emplace();
  Material opaque;
  opaque.color = {1, 1, 1, 1};
  opaque.double_sided = true;
  Material cut = opaque;
  cut.cutoff = 0.5f;
  Material glass = opaque;
  glass.blended = true;
  loaded.asset->materials = {opaque, cut, glass};
  loaded.asset->clips = {{"Spin", 10, 0, 1}};
  // A single frame with three parts, one for each material above. With one frame there is nothing
  // to animate, so the caster below is not dynamic.
  loaded.frames = {{{0, 0, 3}, {1, 3, 3}, {2, 6, 3}}};
  loaded.vertices = testing::triangle();
  loaded.indices = {0, 1, 2};
  ModelCache cache;
  // The entry goes in under the key the gathering will compute for the same path, so no model file
  // has to exist in the project folder.
  cache.entries[*model_cache_key(cache, p.res, "m.zmodel")] = {loaded, 0};

  ecs::World w;
  Model m;
  m.mesh_asset = "m.zmodel";
  w.insert(testing::placed(w, {}), m);
  ecs::Entity chunk = testing::placed(w, {});
  w.insert(chunk, Model{});
  draw::Deformed deformed;
  // Geometry held for the entity takes the place of the cube its Model would give. The final 9
  // comes back as the caster's variant.
  deformed.meshes[chunk] = {testing::triangle(), {{0, 0, 3}}, std::vector<Vec3>(3), 9};
  w.insert_resource(std::move(deformed));

  ShadowCasters c = gather_shadow_casters(w, &cache, &p.res);
  // Each material goes its own way: the opaque part becomes a caster, the one with a cutoff is
  // counted as alpha tested and the blended one as transparent.
  EXPECT_EQ(c.fallback_alpha_tested, 1u);
  EXPECT_EQ(c.fallback_transparent, 1u);
  // The opaque part of the asset, then the deformed chunk.
  ASSERT_EQ(c.models.size(), 2u);
  EXPECT_EQ(c.models[0].mesh, MeshKey::of_asset("m.zmodel"));
  EXPECT_TRUE(c.models[0].double_sided);
  EXPECT_FALSE(c.models[0].dynamic);  // one frame
  EXPECT_EQ(c.models[0].index_count, 3u);
  EXPECT_TRUE(c.models[1].vertex_colored);
  EXPECT_TRUE(c.models[1].dynamic);
  EXPECT_EQ(c.models[1].variant, 9u);
  // Without them the deformed chunk is the one caster left.
  EXPECT_TRUE(gather_shadow_casters(w, &cache, nullptr).models.size() == 1);  // the asset needs Resources
}

}  // namespace
}  // namespace zub::render
