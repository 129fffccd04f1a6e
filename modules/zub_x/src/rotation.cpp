/*
 * Answers calls to named Rotation members, where a rotation travels as a vector of degrees about
 * X, Y and Z. A call enters through rotation_module_call, which finds the member in a table and
 * hands it the arguments wrapped in Args. The member turns each rotation into a unit quaternion,
 * does its maths there and converts a rotation result back to degrees. Bad arguments come back as
 * error strings, not exceptions. The quaternion functions below the table keep no state and hold
 * the conventions the members rely on: radians inside, forward along -Z, and products that apply
 * the right-hand factor first.
 */
#include "zub/x/rotation.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace zub::x {

namespace {

constexpr double deg_to_rad = 0.017453292519943295;
constexpr double rad_to_deg = 57.29577951308232;
// Lengths this small count as zero, so they never become divisors.
constexpr double tiny = 1e-12;

Vec3d operator+(Vec3d a, Vec3d b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3d operator*(Vec3d a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3d cross(Vec3d a, Vec3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec3d a, Vec3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec3d a) { return std::sqrt(dot(a, a)); }
double dot4(const Quaternion& a, const Quaternion& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Expects a unit quaternion: the conversion rotates the axes and reads angles off them without
// normalizing first.
XValue rotation_value(const Quaternion& q) { return XValue::vector(quaternion_to_rotation(q)); }

// Reads the arguments of one call, wording failures after the member name.
struct Args {
  // Both members are views, so an Args must not outlive the call that supplied the name and
  // values.
  std::string_view name;
  std::span<const XValue> args;

  std::unexpected<std::string> fail(std::string_view what) const {
    return std::unexpected(fmt::format("Rotation.{}: {}", name, what));
  }
  std::unexpected<std::string> missing(std::string_view description) const {
    return fail(fmt::format("missing {}", description));
  }
  std::expected<Quaternion, std::string> rotation(std::size_t i, std::string_view description) const {
    if (i >= args.size()) return missing(description);
    if (!args[i].is(XKind::Vector)) return fail(fmt::format("{} must be a VECTOR", description));
    return rotation_to_quaternion(args[i].as_vec());
  }
  std::expected<double, std::string> number(std::size_t i, std::string_view description) const {
    // An absent argument and one of the wrong kind give the same message here, and likewise in
    // vector(). Members that want to say "missing" check the argument count first.
    if (i < args.size() && args[i].is_number()) return args[i].number_value();
    return fail(fmt::format("{} must be a number", description));
  }
  std::expected<Vec3d, std::string> vector(std::size_t i, std::string_view description) const {
    if (i < args.size() && args[i].is(XKind::Vector)) return args[i].as_vec();
    return fail(fmt::format("{} must be a VECTOR", description));
  }
};

using Outcome = std::expected<XValue, std::string>;

// Declares var in the enclosing scope, or returns the error from the enclosing function. It
// expands to several statements, so it cannot be the body of an if without braces.
#define R_TRY(var, expr)                                 \
  auto var##_read = (expr);                              \
  if (!var##_read) return std::unexpected(std::move(var##_read.error())); \
  auto var = *var##_read

Outcome turned(const Args& a, Vec3d v) {
  R_TRY(q, a.rotation(0, "the rotation"));
  return XValue::vector(quaternion_rotate(q, v));
}

Outcome member_up(const Args& a) { return turned(a, {0, 1, 0}); }
Outcome member_right(const Args& a) { return turned(a, {1, 0, 0}); }
Outcome member_forward(const Args& a) { return turned(a, {0, 0, -1}); }

Outcome member_apply(const Args& a) {
  R_TRY(q, a.rotation(0, "the rotation"));
  if (a.args.size() < 2) return a.missing("the vector");
  R_TRY(v, a.vector(1, "the vector"));
  return XValue::vector(quaternion_rotate(q, v));
}

Outcome member_reverse(const Args& a) {
  R_TRY(q, a.rotation(0, "the rotation"));
  // Negating the vector part inverts a quaternion only when it has unit length, which rotation()
  // provides.
  return rotation_value({-q.x, -q.y, -q.z, q.w});
}

Outcome member_combine(const Args& a) {
  // Read before the first rotation, so when both are bad the error names the second.
  R_TRY(second, a.rotation(1, "the second rotation"));
  R_TRY(first, a.rotation(0, "the first rotation"));
  // The product applies its right operand first, so the result turns by first and then by second.
  return rotation_value(quaternion_normalize(quaternion_multiply(second, first)));
}

Outcome member_angle(const Args& a) {
  R_TRY(first, a.rotation(0, "the first rotation"));
  R_TRY(second, a.rotation(1, "the second rotation"));
  return XValue::number(quaternion_angle(first, second));
}

Outcome member_blend(const Args& a) {
  R_TRY(first, a.rotation(0, "the first rotation"));
  R_TRY(second, a.rotation(1, "the second rotation"));
  // The amount is not clamped: 0 gives the first rotation, 1 the second, and values outside that
  // range carry on past the ends.
  R_TRY(t, a.number(2, "the amount"));
  return rotation_value(quaternion_slerp(first, second, t));
}

Outcome member_turn_toward(const Args& a) {
  R_TRY(current, a.rotation(0, "the current rotation"));
  R_TRY(target, a.rotation(1, "the target rotation"));
  R_TRY(most, a.number(2, "the most degrees"));
  // The negated test catches NaN as well as negative limits; both then mean no turn.
  if (!(most >= 0)) most = 0;
  double theta = quaternion_angle(current, target);
  // Also keeps theta from being a zero divisor below. With 90 degrees to go and a limit of 30, the
  // blend amount is 30 / 90, a third of the way.
  if (most >= theta || theta < 1e-9) return rotation_value(target);
  return rotation_value(quaternion_slerp(current, target, most / theta));
}

Outcome member_between(const Args& a) {
  if (a.args.empty()) return a.missing("the first direction");
  R_TRY(from, a.vector(0, "the first direction"));
  if (a.args.size() < 2) return a.missing("the second direction");
  R_TRY(to, a.vector(1, "the second direction"));
  auto q = quaternion_between(from, to);
  // Directions without a usable length yield a zero rotation, not an error.
  return q ? rotation_value(*q) : XValue::vector(0, 0, 0);
}

Outcome member_look_toward(const Args& a) {
  if (a.args.empty()) return a.missing("the direction");
  R_TRY(direction, a.vector(0, "the direction"));
  Vec3d up{0, 1, 0};
  if (a.args.size() != 1) {
    R_TRY(given, a.vector(1, "up"));
    up = given;
  }
  auto q = look_rotation(direction, up);
  return q ? rotation_value(*q) : XValue::vector(0, 0, 0);
}

Outcome member_around_axis(const Args& a) {
  if (a.args.empty()) return a.missing("the axis");
  R_TRY(axis, a.vector(0, "the axis"));
  R_TRY(degrees, a.number(1, "the degrees"));
  return rotation_value(quaternion_from_axis_angle(axis, degrees * deg_to_rad));
}

struct MemberEntry {
  std::string_view name;
  Outcome (*call)(const Args&);
};

constexpr MemberEntry members[] = {
    {"Up", member_up},           {"Right", member_right},
    {"Forward", member_forward}, {"Apply", member_apply},
    {"Reverse", member_reverse}, {"Combine", member_combine},
    {"Angle", member_angle},     {"Blend", member_blend},
    {"TurnToward", member_turn_toward}, {"Between", member_between},
    {"LookToward", member_look_toward}, {"AroundAxis", member_around_axis},
};

}  // namespace

std::expected<XValue, std::string> rotation_module_call(std::string_view name, std::span<const XValue> args) {
  // Names match exactly, including case. Members read arguments by index, so extra ones are
  // ignored.
  for (const MemberEntry& m : members)
    if (m.name == name) return m.call(Args{name, args});
  return std::unexpected(fmt::format("Rotation has no member `{}`", name));
}

Quaternion rotation_to_quaternion(Vec3d d) {
  double ha = d.x * deg_to_rad * 0.5, hb = d.y * deg_to_rad * 0.5, hc = d.z * deg_to_rad * 0.5;
  Quaternion qx{std::sin(ha), 0, 0, std::cos(ha)};
  Quaternion qy{0, std::sin(hb), 0, std::cos(hb)};
  Quaternion qz{0, 0, std::sin(hc), std::cos(hc)};
  // Turns about Z first, then Y, then X. quaternion_to_rotation undoes exactly this order, so the
  // two must change together.
  return quaternion_multiply(quaternion_multiply(qx, qy), qz);
}

Vec3d quaternion_rotate(const Quaternion& q, Vec3d v) {
  Vec3d u{q.x, q.y, q.z};
  // Shortcut for the full q * v * conjugate(q) product, valid only for unit q.
  Vec3d t = cross(u, v) * 2.0;
  return v + t * q.w + cross(u, t);
}

Quaternion quaternion_multiply(const Quaternion& a, const Quaternion& b) {
  return {
      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
      a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
  };
}

// Reads the angles off the turned axes. Y always lands within -90 to 90, so angles may come back
// in another form: 100 about Y returns as 80 about Y with half turns about X and Z.
Vec3d quaternion_to_rotation(const Quaternion& q) {
  Vec3d xa = quaternion_rotate(q, {1, 0, 0});
  Vec3d ya = quaternion_rotate(q, {0, 1, 0});
  Vec3d za = quaternion_rotate(q, {0, 0, 1});
  double s = za.x;
  // Rounding can push s just past 1, where asin would give NaN.
  double y = std::asin(std::clamp(s, -1.0, 1.0));
  double x, z;
  if (std::abs(s) < 0.999999) {
    x = std::atan2(-za.y, za.z);
    z = std::atan2(-ya.x, xa.x);
  } else {
    // The turned Z axis lies along ±X: the turns about X and Z coincide.
    x = std::atan2(ya.z, ya.y);
    // Only the combined turn is known here, so X takes all of it.
    z = 0;
  }
  return {x * rad_to_deg, y * rad_to_deg, z * rad_to_deg};
}

Quaternion quaternion_normalize(const Quaternion& q) {
  double n = std::sqrt(dot4(q, q));
  if (n < tiny) return {};
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

Quaternion quaternion_slerp(const Quaternion& a, Quaternion b, double t) {
  double d = dot4(a, b);
  // q and -q are the same rotation; flipping b picks the shorter way round.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  Quaternion r;
  // Near-equal inputs make sin(theta) almost zero, so blend linearly and let the final normalize
  // restore unit length.
  if (d > 0.9995) {
    r = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
  } else {
    double theta = std::acos(d);
    double s = std::sin(theta);
    double wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
    r = {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
  }
  return quaternion_normalize(r);
}

double quaternion_angle(const Quaternion& a, const Quaternion& b) {
  // The absolute value treats q and -q alike, keeping the result within 0 to 180. A dot of 0.7071
  // gives 90 degrees.
  double d = std::abs(dot4(a, b));
  if (!(d <= 1)) d = 1;
  return 2 * std::acos(d) * rad_to_deg;
}

Quaternion quaternion_from_axis_angle(Vec3d axis, double radians) {
  double n = length(axis);
  if (n <= tiny) return {};
  Vec3d u = axis * (1 / n);
  double s = std::sin(radians * 0.5);
  return {u.x * s, u.y * s, u.z * s, std::cos(radians * 0.5)};
}

std::optional<Quaternion> quaternion_between(Vec3d a, Vec3d b) {
  double la = length(a), lb = length(b);
  if (la <= tiny || lb <= tiny) return std::nullopt;
  Vec3d u = a * (1 / la), v = b * (1 / lb);
  double d = dot(u, v);
  if (d >= -0.999999) {
    Vec3d c = cross(u, v);
    // The cross product has length sin and w is 1 + cos, which normalizes to the half angle. From
    // X to Y this is (0, 0, 1, 1), a quarter turn about Z. Near opposite directions both parts
    // vanish, hence the branch below.
    return quaternion_normalize({c.x, c.y, c.z, 1 + d});
  }
  // Nearly opposite: half a turn about any axis square to u.
  Vec3d axis{0, -u.z, u.y};
  // The first choice is zero when u lies along X.
  if (length(axis) <= tiny) axis = {u.z, 0, -u.x};
  double n = length(axis);
  if (n <= tiny) return std::nullopt;
  return quaternion_from_axis_angle(axis * (1 / n), 3.141592653589793);
}

std::optional<Quaternion> look_rotation(Vec3d direction, Vec3d up) {
  double ld = length(direction);
  if (ld <= tiny) return std::nullopt;
  Vec3d f = direction * (1 / ld);
  Vec3d r = cross(f, up);
  if (length(r) <= tiny) {
    // Up is parallel to the direction or zero, so borrow Y, or Z when the direction itself is
    // close to vertical.
    Vec3d other = std::abs(f.y) < 0.9 ? Vec3d{0, 1, 0} : Vec3d{0, 0, 1};
    r = cross(f, other);
    if (length(r) <= tiny) return std::nullopt;
  }
  r = r * (1 / length(r));
  Vec3d u = cross(r, f);
  // Columns of the rotation matrix: right, up and backward, since forward is -Z. Looking along X
  // with Y up gives trace 1 and a turn of -90 about Y.
  double m00 = r.x, m10 = r.y, m20 = r.z;
  double m01 = u.x, m11 = u.y, m21 = u.z;
  double m02 = -f.x, m12 = -f.y, m22 = -f.z;
  Quaternion q;
  double trace = m00 + m11 + m22;
  // Each branch divides by four times the component it takes from the diagonal. Choosing a large
  // one keeps s at about 2 or more, away from zero.
  if (trace > 0) {
    double s = 2 * std::sqrt(trace + 1);
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25 * s};
  } else if (m00 > m22 && m00 > m11) {
    double s = 2 * std::sqrt(1 + m00 - m11 - m22);
    q = {0.25 * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    double s = 2 * std::sqrt(1 + m11 - m00 - m22);
    q = {(m01 + m10) / s, 0.25 * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    double s = 2 * std::sqrt(1 + m22 - m00 - m11);
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25 * s, (m10 - m01) / s};
  }
  return quaternion_normalize(q);
}

}  // namespace zub::x
