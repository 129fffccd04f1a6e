#pragma once
// Skinning maths: per-vertex weights from rig volumes, skin records of the volumes'
// movement since rest, and linear or dual-quaternion blending. All pure except
// skin_records, which reads world matrices.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/components/rig.hpp"
#include "zub/render/shapes.hpp"

namespace zub::rigg {

using gamesys::rig::RigShape;

// A volume as the weights see it; rest is the identity when the volume has none.
struct SkinVolume {
  RigShape shape;
  float influence = 1.0f;
  float falloff = 0.15f;
  Mat4 rest;
};

struct WeightSlot {
  std::uint16_t index = 0;  // position in the owner's volume list
  float weight = 0;
  friend bool operator==(const WeightSlot&, const WeightSlot&) = default;
};

// Strongest first; unused slots are (0, 0).
struct VertexWeights {
  std::array<WeightSlot, 4> slots{};
  friend bool operator==(const VertexWeights&, const VertexWeights&) = default;
};

struct SkinRecord {
  Mat4 matrix;                          // rest owner space to current owner space
  Quat real;                            // rotation part
  Quat dual{0, 0, 0, 0};                // translation part
  std::array<float, 9> normal_matrix{};  // inverse transpose of the upper 3x3, columns
  bool has_scale = false;               // scale the dual quaternion cannot carry
};

// A volume entity with its rest matrix (the identity when it has none).
struct VolumeRest {
  ecs::Entity entity;
  Mat4 rest;
};

// Inverse of m; the identity when m is singular or the inverse is not finite.
Mat4 inverse_or_identity(const Mat4& m);

// Weight of one volume at a rest-mesh point: 0 to 2.
float volume_weight(const SkinVolume& volume, const Mat4& inverse_rest, Vec3 p);
// The volume whose shape lies nearest (unscaled local distance); the first among equals.
std::size_t nearest_volume(Vec3 p, std::span<const SkinVolume> volumes, std::span<const Mat4> inverses);
VertexWeights vertex_weights(Vec3 p, std::span<const SkinVolume> volumes, std::span<const Mat4> inverses);
// One entry per vertex; copies of a position (at 0.0001 resolution) share their weights.
std::vector<VertexWeights> compute_vertex_weights(std::span<const render::ModelVertex> vertices,
                                                  std::span<const SkinVolume> volumes);

SkinRecord prepare_skin_record(const Mat4& skin);
// inverse(owner) x volume x inverse(rest) per volume, in order.
std::vector<SkinRecord> skin_records(const ecs::World& world, ecs::Entity owner, std::span<const VolumeRest> volumes);

// The first min(vertices, weights) vertices blended by their weighted records.
std::vector<render::ModelVertex> deform_vertices(std::span<const render::ModelVertex> vertices,
                                                 std::span<const VertexWeights> weights,
                                                 std::span<const SkinRecord> records, bool preserve_volume);

}  // namespace zub::rigg
