#pragma once
// Transform maths shared by the engine. Right-handed, +Y up; forward is local -Z, up
// local +Y, right local +X. Angles are radians inside, degrees where users and scripts
// see them (Euler order: rotation = Rx(x) * Ry(y) * Rz(z)).
// Degenerate input (zero scale, singular matrices, a zero or parallel look-at up
// vector) gives identity rotation and unit scale rather than NaN.

#include "zub/core/math.hpp"
#include "zub/scene/components.hpp"

namespace zub::scene {

// A quaternion far from unit length (its squared length more than the tolerance from 1)
// normalised in double precision, where its square can neither pass nor fall below the
// f32 range: [3e38, 3e38, 0, 0] and [1e-30, 1e-30, 0, 0] are the same half turn. One
// close to unit length, or of length zero, is returned as it is.
inline constexpr double unit_rotation_tolerance = 0.05;
Quat unit_rotation(Quat q);

// Rotation of a quaternion as a matrix (no translation), after unit_rotation.
Mat4 rotation_matrix(Quat q);

// translation * rotation * scale.
Mat4 transform_matrix(const Transform& t);
// Inverse of transform_matrix for matrices without shear; a mirroring matrix puts the
// negative sign on the X scale. A zero-length axis column gives identity rotation and
// unit scale.
Transform transform_from_matrix(const Mat4& m);
// Turns the rotation so local -Z faces target and local +Y leans towards up. No change
// when target is at the translation; identity rotation when up is zero or parallel.
void transform_look_at(Transform& t, Vec3 target, Vec3 up);

// Euler angles (x, y, z) in degrees of rotation = Rx(x) * Ry(y) * Rz(z).
Vec3 transform_euler_degrees(Quat rotation);
inline Vec3 transform_euler_degrees(const Transform& t) { return transform_euler_degrees(t.rotation); }
// q = qX(x) * qY(y) * qZ(z) from degrees; inverted by transform_euler_degrees.
Quat quat_from_euler_degrees(Vec3 degrees);

// Local axes in the parent's space.
Vec3 transform_right(Quat rotation);
Vec3 transform_up(Quat rotation);
Vec3 transform_forward(Quat rotation);
inline Vec3 transform_right(const Transform& t) { return transform_right(t.rotation); }
inline Vec3 transform_up(const Transform& t) { return transform_up(t.rotation); }
inline Vec3 transform_forward(const Transform& t) { return transform_forward(t.rotation); }

// Quaternion of a rotation matrix given by its three axis columns.
Quat quat_from_axes(Vec3 x, Vec3 y, Vec3 z);

// General 4x4 inverse (cofactors over the determinant); false when singular.
bool mat4_inverse(const Mat4& m, Mat4& out);

bool is_finite(const Mat4& m);

}  // namespace zub::scene
