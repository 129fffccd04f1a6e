#pragma once
// The x language's Rotation module. Scripts hold a rotation as a VECTOR of
// Euler angles in degrees, (x, y, z) meaning Rx(x) * Ry(y) * Rz(z); inside a
// call every rotation becomes a unit quaternion, computed in doubles.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zub/x/value.hpp"

namespace zub::x {

struct Quaternion {
  double x = 0, y = 0, z = 0, w = 1;
};

// One call of a Rotation member with its evaluated arguments: the result, or
// the message of the script error ("Rotation.Up: the rotation must be a VECTOR").
std::expected<XValue, std::string> rotation_module_call(std::string_view name, std::span<const XValue> args);

// The geometry underneath, for other callers that work in the same convention.
Quaternion rotation_to_quaternion(Vec3d degrees);
Vec3d quaternion_to_rotation(const Quaternion& q);
Vec3d quaternion_rotate(const Quaternion& q, Vec3d v);
// a * b: turning by the product turns by b first, then by a.
Quaternion quaternion_multiply(const Quaternion& a, const Quaternion& b);
Quaternion quaternion_normalize(const Quaternion& q);
// Along the shortest arc; t is not clamped.
Quaternion quaternion_slerp(const Quaternion& a, Quaternion b, double t);
// Degrees between two rotations, 0 to 180.
double quaternion_angle(const Quaternion& a, const Quaternion& b);
Quaternion quaternion_from_axis_angle(Vec3d axis, double radians);
// Turns direction a onto direction b; none for a zero-length direction.
std::optional<Quaternion> quaternion_between(Vec3d a, Vec3d b);
// Forward (-Z) along the direction, up in the plane of direction and up.
std::optional<Quaternion> look_rotation(Vec3d direction, Vec3d up);

}  // namespace zub::x
