// Particles and fog puffs as billboards.
#include <gtest/gtest.h>

#include "render_fixture.hpp"
#include "zub/fog/fog.hpp"
#include "zub/gamesys/components/emitters.hpp"
#include "zub/particles/particles.hpp"
#include "zub/render/draw/billboards.hpp"

namespace zub::render {
namespace {

using gamesys::fog::FogEmitter;
using gamesys::fog::FogKind;
using gamesys::particles::ParticleEmitter;

// Alpha is the emitter colour's alpha times the share of life left: age 1 of 2 gives 1 x (1 - 1/2)
// = 0.5. At age 2 of 2 nothing is left, so no entry is written.
TEST(ParticleBillboards, AlphaFadesOverLife) {
  struct Row {
    float age, life, color_alpha;
    std::optional<float> alpha;  // nothing: not drawn
  };
  // A life of zero must not end in a division by zero: at age 0 the particle shows in full, and at
  // age 0.5 it is gone. A colour alpha of 0.003 is above zero but still too faint to be drawn.
  const Row rows[] = {{0, 2, 1, 1.0f},   {1, 2, 1, 0.5f},  {2, 2, 1, std::nullopt},
                      {0, 0, 1, 1.0f},   {0, 2, 0.003f, std::nullopt}, {0.5f, 0, 1, std::nullopt}};
  for (const Row& r : rows) {
    ecs::World w;
    ecs::Entity e = testing::placed(w, {});
    ParticleEmitter em;
    em.color = {1, 1, 1, r.color_alpha};
    em.size = 0.5f;
    em.texture = "  ";
    w.insert(e, em);
    particles::ParticleState state;
    state.live.push_back({{1, 2, -3}, {}, r.age, r.life});
    w.insert(e, state);
    std::vector<BlendEntry> out;
    gather_particle_billboards(w, SceneView{}, out);
    ASSERT_EQ(out.size(), r.alpha ? 1u : 0u) << r.age << " " << r.life;
    if (!r.alpha) continue;
    EXPECT_FLOAT_EQ(out[0].item.instance.color.w, *r.alpha);
    // The default view does not move anything, so depth is the particle's own z.
    EXPECT_EQ(out[0].depth, -3);
    EXPECT_EQ(out[0].item.texture, "  ");
    EXPECT_EQ(out[0].item.instance.surface.x, 1.0f);  // blank texture: the soft dot
    EXPECT_EQ(out[0].item.instance.model.m[0], 0.5f);
    EXPECT_EQ(out[0].item.instance.model.m[12], 1.0f);
  }
}

TEST(FogBillboards, FadeKindsAndShadowSamples) {
  struct Row {
    FogKind kind;
    float age;
    std::uint32_t samples;
    float alpha;  // 0: not drawn
    float glow, sample_value;
  };
  // Lifetime 8: one eighth is age 1. Density 2, colour alpha 0.5: d x alpha = 1.
  const Row rows[] = {
      {FogKind::Mist, 0, 8, 0, 0, 8},       {FogKind::Mist, 1, 0, 1, 0, 1},
      {FogKind::Smog, 1, 40, 0.8f, 0, 16},  {FogKind::Ghost, 0.5f, 8, 0.325f, 0, 8},
      {FogKind::Radiance, 1, 8, 1, 3, 8},
  };
  for (const Row& r : rows) {
    ecs::World w;
    ecs::Entity e = testing::placed(w, {});
    FogEmitter em;
    em.kind = r.kind;
    em.density = 2;
    em.color = {1, 1, 1, 0.5f};
    em.shadow_samples = r.samples;
    em.shadow_softness = 9;
    w.insert(e, em);
    fog::FogState state;
    fog::FogParticle p;
    p.age = r.age;
    p.lifetime = 8;
    p.size = 2;
    p.brightness = 1.5f;
    p.shade = 1;
    state.particles.push_back(p);
    w.insert(e, state);
    std::vector<BlendEntry> out;
    gather_fog_billboards(w, SceneView{}, out);
    ASSERT_EQ(out.size(), r.alpha > 0 ? 1u : 0u) << int(r.kind) << " " << r.age;
    if (out.empty()) continue;
    const Instance& i = out[0].item.instance;
    EXPECT_FLOAT_EQ(i.color.w, r.alpha);
    EXPECT_FLOAT_EQ(i.emission.x, r.glow);
    EXPECT_EQ(i.emission.w, 1.0f);
    EXPECT_EQ(i.surface.z, r.sample_value);
    EXPECT_EQ(i.surface.w, 3.0f);
    EXPECT_EQ(i.model.m[0], 3.0f);  // size x size factor
  }
}

TEST(Billboards, InactiveParentsAndMissingEmitters) {
  ecs::World w;
  ecs::Entity parent = testing::placed(w, {});
  ecs::Entity e = testing::placed(w, {});
  scene::set_parent(w, e, parent, scene::append_position);
  w.insert(parent, scene::Inactive{});
  w.insert(e, ParticleEmitter{});
  particles::ParticleState state;
  // Age 0 of life 1 is where the fade is still full, so age cannot be what keeps these particles
  // out.
  state.live.push_back({{}, {}, 0, 1});
  w.insert(e, state);
  ecs::Entity lone = testing::placed(w, {});
  w.insert(lone, state);  // no emitter
  std::vector<BlendEntry> out;
  gather_particle_billboards(w, SceneView{}, out);
  EXPECT_TRUE(out.empty());
}

TEST(Billboards, FaceTheCamera) {
  SceneView v;
  // A camera turned a quarter about Y: its right axis is world -Z.
  Quat q = quat_from_axis_angle({0, 1, 0}, 1.5707964f);
  scene::Transform t;
  t.rotation = q;
  // The view matrix is the inverse of the camera's transform, and the basis is read from the view
  // alone. The quarter turn takes +X to -Z and +Z to +X, which are the right and back axes
  // expected below.
  scene::mat4_inverse(scene::transform_matrix(t), v.view);
  BillboardBasis b = billboard_basis(v.view);
  EXPECT_NEAR(b.right.z, -1, 1e-5f);
  EXPECT_NEAR(b.up.y, 1, 1e-5f);
  EXPECT_NEAR(b.back.x, 1, 1e-5f);
}

}  // namespace
}  // namespace zub::render
