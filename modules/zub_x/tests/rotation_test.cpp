/*
 * Exercises the rotation functions through `rotation_module_call`, which takes a member name and a
 * list of values and gives back either a value or an error text. One table-driven test feeds fixed
 * arguments to many members and compares each answer according to the kind the row asks for. The
 * remaining tests check properties over several inputs: angle ranges, the order in which two
 * rotations combine, and that `Forward` undoes `LookToward`. They compare rotated points or unit
 * directions where different angle triples could stand for the same rotation.
 */
#include "zub/x/rotation.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace zub::x {
namespace {

// `N` and `I` build different kinds of number, so the rows can show that an amount is accepted as
// a FLOAT or as an INTEGER.
XValue V(double x, double y, double z) { return XValue::vector(x, y, z); }
XValue N(double f) { return XValue::number(f); }
XValue I(std::int64_t i) { return XValue::integer(i); }

// How a row's result is compared: directions exactly (within rounding),
// rotations as angles modulo 360 (so -180 and 180 agree), numbers, messages.
enum class Want { Direction, Rotation, Number, Message };

// Only the field that `want` selects is compared; the others keep their defaults. The views point
// at string literals, so they outlive the table.
struct Row {
  std::string_view member;
  std::vector<XValue> args;
  Want want;
  Vec3d vector{};
  double number = 0;
  std::string_view message{};
};

// These builders fill `Row` by position, so reordering its fields breaks them: `num` passes `{}`
// to step over `vector`, and `msg` passes `{}` and 0 to reach `message`.
Row dir(std::string_view m, std::vector<XValue> a, Vec3d v) { return {m, std::move(a), Want::Direction, v}; }
Row rot(std::string_view m, std::vector<XValue> a, Vec3d v) { return {m, std::move(a), Want::Rotation, v}; }
Row num(std::string_view m, std::vector<XValue> a, double n) { return {m, std::move(a), Want::Number, {}, n}; }
Row msg(std::string_view m, std::vector<XValue> a, std::string_view text) {
  return {m, std::move(a), Want::Message, {}, 0, text};
}

// `remainder` takes the nearest multiple of 360 away, leaving -180 to 180: for 359 and 1 the
// difference 358 becomes -2, a gap of 2.
double angle_gap(double a, double b) { return std::abs(std::remainder(a - b, 360.0)); }

TEST(Rotation, Members) {
  // Rotation rows are compared angle by angle, so each must hold the triple the call settles on,
  // not just an equal rotation. A turn of 180 about y comes back as (-180, 0, -180), since y stays
  // within 90. At y = 90 the x and z turns share an axis, so (30, 90, 45) becomes (75, 90, 0).
  // `Blend` by 2 goes past its target, while `TurnToward` stops there and does not turn for a
  // negative or NaN limit.
  const Row rows[] = {
      dir("Up", {V(0, 0, 0)}, {0, 1, 0}),
      dir("Up", {V(0, 0, 0), I(1), I(2)}, {0, 1, 0}),
      dir("Forward", {V(0, 90, 0)}, {-1, 0, 0}),
      dir("Right", {V(0, 90, 0)}, {0, 0, -1}),
      dir("Right", {V(0, 0, 90)}, {0, 1, 0}),
      dir("Apply", {V(90, 0, 0), V(0, 2, 0)}, {0, 0, 2}),
      rot("Reverse", {V(0, 30, 0)}, {0, -30, 0}),
      rot("Reverse", {V(0, 0, 0)}, {0, 0, 0}),
      rot("Combine", {V(0, 180, 0), V(0, 0, 0)}, {-180, 0, -180}),
      rot("Combine", {V(30, 90, 45), V(0, 0, 0)}, {75, 90, 0}),
      rot("Combine", {V(0, 90, 0), V(90, 0, 0)}, {90, 90, 0}),
      rot("Combine", {V(0, 450, 0), V(0, 0, 0)}, {0, 90, 0}),
      num("Angle", {V(0, 0, 0), V(0, 90, 0)}, 90),
      num("Angle", {V(0, 0, 0), V(0, 360, 0)}, 0),
      rot("Blend", {V(0, 0, 0), V(0, 90, 0), N(0.5)}, {0, 45, 0}),
      rot("Blend", {V(0, 0, 0), V(0, 90, 0), I(2)}, {-180, 0, -180}),
      rot("TurnToward", {V(0, 0, 0), V(0, 90, 0), I(30)}, {0, 30, 0}),
      rot("TurnToward", {V(0, 0, 0), V(0, 90, 0), I(120)}, {0, 90, 0}),
      rot("TurnToward", {V(0, 0, 0), V(0, 90, 0), I(0)}, {0, 0, 0}),
      rot("TurnToward", {V(0, 0, 0), V(0, 90, 0), N(-5)}, {0, 0, 0}),
      rot("TurnToward", {V(0, 0, 0), V(0, 90, 0), N(NAN)}, {0, 0, 0}),
      rot("TurnToward", {V(0, 10, 0), V(0, 10, 0), I(0)}, {0, 10, 0}),
      rot("Between", {V(1, 0, 0), V(0, 1, 0)}, {0, 0, 90}),
      rot("Between", {V(0, 0, 1), V(0, 0, -1)}, {180, 0, 180}),
      rot("Between", {V(1, 0, 0), V(-1, 0, 0)}, {0, 0, -180}),
      rot("Between", {V(0, 0, 0), V(1, 0, 0)}, {0, 0, 0}),
      rot("LookToward", {V(0, 0, -1)}, {0, 0, 0}),
      rot("LookToward", {V(1, 0, 0)}, {0, -90, 0}),
      rot("LookToward", {V(0, 1, 0)}, {90, 0, 0}),
      rot("LookToward", {V(0, 0, 0)}, {0, 0, 0}),
      rot("AroundAxis", {V(0, 0, 0), I(45)}, {0, 0, 0}),
      rot("AroundAxis", {V(0, 2, 0), I(45)}, {0, 45, 0}),
      msg("AroundAxis", {V(1, 0, 0)}, "Rotation.AroundAxis: the degrees must be a number"),
      msg("AroundAxis", {}, "Rotation.AroundAxis: missing the axis"),
      msg("AroundAxis", {I(1), I(2)}, "Rotation.AroundAxis: the axis must be a VECTOR"),
      msg("Blend", {V(0, 0, 0), V(0, 0, 0)}, "Rotation.Blend: the amount must be a number"),
      msg("Blend", {V(0, 0, 0), V(0, 0, 0), XValue::string("1")}, "Rotation.Blend: the amount must be a number"),
      msg("Combine", {}, "Rotation.Combine: missing the second rotation"),
      msg("Combine", {I(1), V(0, 0, 0)}, "Rotation.Combine: the first rotation must be a VECTOR"),
      msg("Up", {I(5)}, "Rotation.Up: the rotation must be a VECTOR"),
      msg("Up", {}, "Rotation.Up: missing the rotation"),
      msg("up", {V(0, 0, 0)}, "Rotation has no member `up`"),
      msg("Apply", {V(0, 0, 0)}, "Rotation.Apply: missing the vector"),
      msg("Apply", {V(0, 0, 0), I(1)}, "Rotation.Apply: the vector must be a VECTOR"),
      msg("Angle", {}, "Rotation.Angle: missing the first rotation"),
      msg("TurnToward", {V(0, 0, 0)}, "Rotation.TurnToward: missing the target rotation"),
      msg("TurnToward", {V(0, 0, 0), V(0, 0, 0)}, "Rotation.TurnToward: the most degrees must be a number"),
      msg("Between", {}, "Rotation.Between: missing the first direction"),
      msg("Between", {V(1, 0, 0)}, "Rotation.Between: missing the second direction"),
      msg("Between", {I(1), I(2)}, "Rotation.Between: the first direction must be a VECTOR"),
      msg("LookToward", {}, "Rotation.LookToward: missing the direction"),
      msg("LookToward", {I(5)}, "Rotation.LookToward: the direction must be a VECTOR"),
      msg("LookToward", {V(1, 0, 0), I(5)}, "Rotation.LookToward: up must be a VECTOR"),
  };
  for (const Row& row : rows) {
    auto result = rotation_module_call(row.member, row.args);
    // Many rows share a member, so the argument count helps tell them apart. A failed ASSERT ends
    // the whole test, leaving later rows unchecked.
    SCOPED_TRACE(std::string(row.member) + " row with " + std::to_string(row.args.size()) + " argument(s)");
    if (row.want == Want::Message) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), row.message);
      continue;
    }
    // The error text is read only if the assertion fails, which is when there is one.
    ASSERT_TRUE(result.has_value()) << result.error();
    if (row.want == Want::Number) {
      // A whole result such as 90 must still come back as a FLOAT.
      ASSERT_TRUE(result->is(XKind::Float));
      EXPECT_NEAR(result->as_float(), row.number, 1e-9);
      continue;
    }
    ASSERT_TRUE(result->is(XKind::Vector));
    Vec3d got = result->as_vec();
    if (row.want == Want::Direction) {
      EXPECT_NEAR(got.x, row.vector.x, 1e-9);
      EXPECT_NEAR(got.y, row.vector.y, 1e-9);
      EXPECT_NEAR(got.z, row.vector.z, 1e-9);
    } else {
      // A NaN angle fails too, since no comparison with NaN holds. The angle is printed because
      // the gap alone would not show it.
      EXPECT_LT(angle_gap(got.x, row.vector.x), 1e-6) << got.x;
      EXPECT_LT(angle_gap(got.y, row.vector.y), 1e-6) << got.y;
      EXPECT_LT(angle_gap(got.z, row.vector.z), 1e-6) << got.z;
    }
  }
}

TEST(Rotation, ReturnedAnglesStayInRange) {
  for (double a : {-400.0, -170.0, -45.0, 0.0, 10.0, 95.0, 181.0, 370.0})
    for (double b : {-100.0, -89.0, 0.0, 60.0, 91.0})
      for (double c : {-181.0, 0.0, 33.0, 179.0}) {
        // Combining with a zero rotation keeps the turn but rewrites its angles, so inputs such as
        // 370 or 91 must come back in range.
        auto r = rotation_module_call("Combine", std::vector<XValue>{V(a, b, c), V(0, 0, 0)});
        ASSERT_TRUE(r.has_value());
        Vec3d v = r->as_vec();
        // The bounds have no tolerance: a result even slightly over 180 or 90 fails.
        EXPECT_LE(std::abs(v.x), 180.0);
        EXPECT_LE(std::abs(v.y), 90.0);
        EXPECT_LE(std::abs(v.z), 180.0);
        // The triple may change, the rotation may not.
        Vec3d p{0.3, -0.5, 0.8};
        // The point lies off all three axes, so a stray turn about any one of them would move it.
        Vec3d before = quaternion_rotate(rotation_to_quaternion({a, b, c}), p);
        Vec3d after = quaternion_rotate(rotation_to_quaternion(v), p);
        EXPECT_NEAR(before.x, after.x, 1e-6);
        EXPECT_NEAR(before.y, after.y, 1e-6);
        EXPECT_NEAR(before.z, after.z, 1e-6);
      }
}

TEST(Rotation, CombineTurnsByTheFirstThenTheSecond) {
  const Vec3d pairs[][2] = {{{10, 20, 30}, {-40, 5, 60}}, {{0, 90, 0}, {90, 0, 0}}, {{170, -80, 3}, {1, 2, 3}}};
  Vec3d p{1, 2, 3};
  for (const auto& pair : pairs) {
    auto combined = rotation_module_call("Combine", std::vector<XValue>{V(pair[0].x, pair[0].y, pair[0].z),
                                                                       V(pair[1].x, pair[1].y, pair[1].z)});
    ASSERT_TRUE(combined.has_value());
    Vec3d once = quaternion_rotate(rotation_to_quaternion(combined->as_vec()), p);
    // The inner call applies the first rotation. Order matters: for the second pair, (1, 2, 3)
    // goes to (3, 2, -1) and then (3, 1, 2), while the opposite order would end at (2, -3, -1).
    Vec3d twice = quaternion_rotate(rotation_to_quaternion(pair[1]), quaternion_rotate(rotation_to_quaternion(pair[0]), p));
    EXPECT_NEAR(once.x, twice.x, 1e-9);
    EXPECT_NEAR(once.y, twice.y, 1e-9);
    EXPECT_NEAR(once.z, twice.z, 1e-9);
  }
}

TEST(Rotation, LookTowardFacesTheDirection) {
  // The directions include one almost straight down and one along +z, directly behind the
  // unrotated facing of -z.
  const Vec3d dirs[] = {{1, 2, 3}, {0, -1, 0.001}, {-5, 0, 0}, {0, 0, 7}};
  for (Vec3d d : dirs) {
    auto r = rotation_module_call("LookToward", std::vector<XValue>{V(d.x, d.y, d.z)});
    ASSERT_TRUE(r.has_value());
    auto forward = rotation_module_call("Forward", std::vector<XValue>{*r});
    ASSERT_TRUE(forward.has_value());
    // `Forward` gives a unit vector, so the input is divided by its length first: (0, 0, 7) is
    // expected back as (0, 0, 1). A zero direction would divide by zero here, so it belongs in the
    // table instead.
    double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    EXPECT_NEAR(forward->as_vec().x, d.x / n, 1e-6);
    EXPECT_NEAR(forward->as_vec().y, d.y / n, 1e-6);
    EXPECT_NEAR(forward->as_vec().z, d.z / n, 1e-6);
  }
}

}  // namespace
}  // namespace zub::x
