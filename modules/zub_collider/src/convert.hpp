#pragma once
// Pure conversions from components and world matrices to engine descriptions.

#include <optional>

#include "engine.hpp"
#include "zub/core/math.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/terrain.hpp"

namespace zub::collider {

struct Decomposed {
  Vec3 scale;  // x carries the sign of the determinant
  Quat rotation;
  Vec3 translation;
};

// Scale, unit rotation and translation of a world matrix. An axis of zero scale
// has no direction of its own: it is rebuilt from the other two, or the rotation
// falls back to identity, so the result is always finite for a finite matrix.
Decomposed decompose(const Mat4& m);

// Translation * rotation * scale.
Mat4 compose(Vec3 translation, Quat rotation, Vec3 scale);

// Per axis max(|s|, 1e-4); NaN gives 1e-4.
Vec3 floored_scale(Vec3 s);

// `dynamic_mass` is the rigid-body mass of a dynamic body, absent otherwise.
engine::ColliderDesc collider_desc(const gamesys::physics::Collider& c, Vec3 floored,
                                   std::optional<float> dynamic_mass);

// Nothing when the terrain has no usable grid (resolution out of 2..1025).
std::optional<engine::ColliderDesc> terrain_collider_desc(const gamesys::terrain::Terrain& t, Vec3 floored);

engine::BodyDesc body_desc(const std::optional<gamesys::physics::RigidBody>& body, const engine::Pose& pose);

}  // namespace zub::collider
