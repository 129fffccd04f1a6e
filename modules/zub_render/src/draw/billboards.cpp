// Particles and fog puffs as camera-facing quads.
#include "zub/render/draw/billboards.hpp"

#include <algorithm>
#include <cmath>

#include "zub/fog/fog.hpp"
#include "zub/gamesys/components/emitters.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/particles/particles.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::render {
namespace {

// An empty string counts as blank, since all_of holds on an empty range; 0x09 to 0x0d covers tab
// through carriage return.
bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || (c >= 0x09 && c <= 0x0d); });
}

// The matrix is column-major: right, up and back, each scaled by s, fill the first three columns
// and p the fourth, so s does not scale the position.
Mat4 billboard(const BillboardBasis& b, float s, Vec3 p) {
  return Mat4{{b.right.x * s, b.right.y * s, b.right.z * s, 0, b.up.x * s, b.up.y * s, b.up.z * s, 0, b.back.x * s,
               b.back.y * s, b.back.z * s, 0, p.x, p.y, p.z, 1}};
}

// Takes the third row of the view matrix, giving the signed view-space z and not a distance. With
// a view that only moves by -5 along z, a point at z = 2 gets -3.
float view_depth(const Mat4& view, Vec3 p) {
  return view.m[2] * p.x + view.m[6] * p.y + view.m[10] * p.z + view.m[14];
}

BlendEntry quad(const SceneView& view, const std::string& texture, const Mat4& model, Vec3 color, float alpha,
                Vec4 surface, Vec4 emission, Vec3 position) {
  BlendEntry e;
  e.depth = view_depth(view.view, position);
  e.item.texture = texture;
  e.item.mesh = MeshKey::of_shape(gamesys::MeshShape::Quad);
  e.item.kind = DrawKind::Billboard;
  e.item.instance.model = model;
  e.item.instance.color = {color.x, color.y, color.z, alpha};
  e.item.instance.extra = {0, 0, 0, 1.0f};
  e.item.instance.surface = surface;
  e.item.instance.emission = emission;
  return e;
}

// Walks a state storage, calling `each` with the entity, state and its emitter.
template <class State, class Emitter, class F>
void walk(const ecs::World& world, std::string_view feature, F each) {
  auto states = world.storage_ref<State>();
  auto emitters = world.storage_ref<Emitter>();
  if (!states || !emitters) return;
  auto entities = states->dense();
  auto values = states->values();
  // The two dense arrays are read in step, so the shorter one bounds the loop.
  std::size_t n = std::min(entities.size(), values.size());
  for (std::size_t k = 0; k < n; ++k) {
    Entity e = entities[k];
    // An entity can still hold a state without its emitter; it is skipped, and so `each` can take
    // the emitter by reference.
    const Emitter* emitter = emitters->get(e);
    if (!emitter) continue;
    if (!scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, feature)) continue;
    each(values[k], *emitter);
  }
}

}  // namespace

// The columns of the inverted view are the camera's axes in world space. Passing them through a
// unit quaternion gives back axes of unit length at right angles, even if the view carries scale.
// A view that can't be inverted or gives a degenerate axis yields the default basis.
BillboardBasis billboard_basis(const Mat4& view) {
  Mat4 inv;
  if (!scene::mat4_inverse(view, inv)) return {};
  Vec3 x{inv.m[0], inv.m[1], inv.m[2]};
  Vec3 y{inv.m[4], inv.m[5], inv.m[6]};
  Vec3 z{inv.m[8], inv.m[9], inv.m[10]};
  float lx = length(x), ly = length(y), lz = length(z);
  // Written as a negated comparison so that a NaN length is turned away along with zero, before
  // the divisions below.
  if (!(lx > 0) || !(ly > 0) || !(lz > 0)) return {};
  Quat q = scene::quat_from_axes(x / lx, y / ly, z / lz);
  float qn = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(qn > 0) || !std::isfinite(qn)) return {};
  q = {q.x / qn, q.y / qn, q.z / qn, q.w / qn};
  return {rotate(q, {1, 0, 0}), rotate(q, {0, 1, 0}), rotate(q, {0, 0, 1})};
}

// Appends to `out` in storage order without clearing or sorting it; each entry carries its depth.
void gather_particle_billboards(const ecs::World& world, const SceneView& view, std::vector<BlendEntry>& out) {
  BillboardBasis basis = billboard_basis(view.view);
  walk<particles::ParticleState, gamesys::particles::ParticleEmitter>(
      world, "Particles", [&](const particles::ParticleState& state, const gamesys::particles::ParticleEmitter& em) {
        if (state.live.empty()) return;
        Vec3 color = srgb_to_linear(Vec3{em.color.x, em.color.y, em.color.z});
        float dot_flag = blank(em.texture) ? 1.0f : 0.0f;
        float s = std::max(em.size, 0.0f);
        for (const particles::Particle& p : state.live) {
          // The floor on p.life avoids dividing by zero. At age 1.5 of a life of 2 the fraction is
          // 0.75, which leaves a quarter of the emitter's alpha.
          float life = std::clamp(p.age / std::max(p.life, 0.0001f), 0.0f, 1.0f);
          float alpha = (1 - life) * em.color.w;
          // Nearly invisible particles are dropped, and the negated test drops a NaN alpha too.
          if (!(alpha > 0.004f)) continue;
          out.push_back(quad(view, em.texture, billboard(basis, s, p.position), color, alpha, {dot_flag, 0, 0, 0}, {},
                             p.position));
        }
      });
}

void gather_fog_billboards(const ecs::World& world, const SceneView& view, std::vector<BlendEntry>& out) {
  BillboardBasis basis = billboard_basis(view.view);
  using gamesys::fog::FogKind;
  walk<fog::FogState, gamesys::fog::FogEmitter>(
      world, "Fog", [&](const fog::FogState& state, const gamesys::fog::FogEmitter& em) {
        if (state.particles.empty()) return;
        Vec3 color = srgb_to_linear(Vec3{em.color.x, em.color.y, em.color.z});
        float dot_flag = blank(em.texture) ? 1.0f : 0.0f;
        float d = std::clamp(em.density, 0.0f, 4.0f);
        float kind = em.kind == FogKind::Smog ? 0.8f : em.kind == FogKind::Ghost ? 0.65f : 1.0f;
        // Only Radiance emits light, in proportion to the clamped density: at density 2 the glow
        // is three times the linear colour.
        Vec3 glow = em.kind == FogKind::Radiance ? color * (d * 1.5f) : Vec3{};
        // Zero samples count as one, and the range passed on is 1 to 16.
        float samples = static_cast<float>(em.shadow_samples == 0 ? 1u : std::min(em.shadow_samples, 16u));
        float softness = std::clamp(em.shadow_softness, 0.0f, 3.0f);
        for (const fog::FogParticle& p : state.particles) {
          float life = std::clamp(p.age / std::max(p.lifetime, 0.0001f), 0.0f, 1.0f);
          // Fades in over the first eighth of life and out over the last quarter: a fraction of
          // 0.0625 gives 0.5, 0.5 gives 1 and 0.9 gives 0.4. A puff of age 0 has zero alpha and is
          // skipped below. With density up to 4, the product can exceed 1.
          float alpha = std::min((1 - life) * 4, 1.0f) * std::min(life * 8, 1.0f) * p.shade * (em.color.w * d) * kind;
          if (!(alpha > 0.002f)) continue;
          float s = p.size * p.brightness;
          out.push_back(quad(view, em.texture, billboard(basis, s, p.position), color, alpha,
                             {dot_flag, 1.0f, samples, softness}, {glow.x, glow.y, glow.z, 1.0f}, p.position));
        }
      });
}

}  // namespace zub::render
