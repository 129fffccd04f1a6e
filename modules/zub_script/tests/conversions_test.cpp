// The argument conversions that the member families share.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zub/ecs/world.hpp"
#include "zub/script/conversions.hpp"

namespace zub::script {
namespace {

using x::XValue;
using Args = std::vector<XValue>;

// Feeds literal script values to the shared argument conversions and checks the converted result
// or the exact error text, so rewording a message breaks a test. The larger tests walk tables of
// rows, while one-off cases are asserted directly. The small builders keep INTEGER and
// floating-point numbers apart, because the conversions have to accept both. No state passes
// between tests; the one that needs entities builds its own world.
XValue num(double f) { return XValue::number(f); }
XValue whole(std::int64_t i) { return XValue::integer(i); }
XValue vec(double x, double y, double z) { return XValue::vector(x, y, z); }
XValue text(const char* s) { return XValue::string(s); }

TEST(Conversions, Vectors) {
  struct Row {
    Args args;
    std::optional<Vec3> value;
    std::string error;
  };
  // The argument count picks the form: a lone VECTOR is taken whole, two numbers leave z at 0,
  // three fill x, y and z. A VECTOR followed by a number is read as the number form, so it fails
  // at x.
  const Row rows[] = {
      {{vec(1, 2, 3)}, Vec3{1, 2, 3}, ""},
      {{whole(1), whole(2)}, Vec3{1, 2, 0}, ""},
      {{whole(1), num(2.5), whole(3)}, Vec3{1, 2.5f, 3}, ""},
      {{vec(1, 2, 3), whole(1)}, std::nullopt, "x must be a number, got VECTOR"},
      {{whole(1), text("a"), whole(3)}, std::nullopt, "y must be a number, got STRING"},
      {{}, std::nullopt, "expected a VECTOR or (x, y, z)"},
      {{whole(1)}, std::nullopt, "expected a VECTOR or (x, y, z)"},
      {{whole(1), whole(2), whole(3), whole(4)}, std::nullopt, "expected a VECTOR or (x, y, z)"},
  };
  for (const Row& row : rows) {
    auto got = vector_argument(row.args);
    // A row without a value expects a refusal, and only then is its error text compared.
    if (row.value) {
      // Must be an ASSERT: the next line dereferences the result, which holds nothing on failure.
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, *row.value);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), row.error);
    }
  }
}

TEST(Conversions, Colours) {
  const std::string refused = "expected (r, g, b), (r, g, b, a) or a VECTOR";
  struct Row {
    Args args;
    std::optional<Vec4> value;
    std::string error;
  };
  // Alpha is 1 unless given, either after a VECTOR or as the fourth number. Two numbers are
  // refused here, although they make a valid vector.
  const Row rows[] = {
      {{vec(1, 0, 0)}, Vec4{1, 0, 0, 1}, ""},
      {{vec(1, 0, 0), num(0.5)}, Vec4{1, 0, 0, 0.5f}, ""},
      {{whole(2), num(0.5), whole(0)}, Vec4{2, 0.5f, 0, 1}, ""},  // not clamped
      {{whole(1), whole(0), whole(0), num(0.25)}, Vec4{1, 0, 0, 0.25f}, ""},
      {{vec(1, 0, 0), text("a")}, std::nullopt, "alpha must be a number, got STRING"},
      {{whole(1), text("g"), whole(0)}, std::nullopt, "g must be a number, got STRING"},
      {{}, std::nullopt, refused},
      {{whole(1)}, std::nullopt, refused},
      {{whole(1), whole(1)}, std::nullopt, refused},
      {{whole(1), whole(1), whole(1), whole(1), whole(1)}, std::nullopt, refused},
  };
  for (const Row& row : rows) {
    auto got = colour_argument(row.args);
    if (row.value) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(*got, *row.value);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), row.error);
    }
  }
  const Vec4 fallback{1.0f, 0.9f, 0.2f, 1.0f};
  // The colour is looked for after two leading arguments. Anything unusable there gives the
  // fallback, not an error: a list of three numbers, or a VECTOR that stands first.
  EXPECT_EQ(optional_colour_argument(Args{whole(0), whole(0), vec(0, 1, 0)}), (Vec4{0, 1, 0, 1}));
  EXPECT_EQ(optional_colour_argument(Args{whole(0), whole(0), x::x_value_list({num(0), num(1), num(0)})}), fallback);
  EXPECT_EQ(optional_colour_argument(Args{vec(0, 1, 0)}), fallback);
}

TEST(Conversions, EntityIds) {
  ecs::World world;
  ecs::Entity gone = world.spawn();
  world.despawn(gone);
  ecs::Entity live = world.spawn();  // same index, newer generation
  // The stale-id row below proves something only if the slot was reused, so that the two ids
  // differ by generation alone.
  ASSERT_EQ(live.index, gone.index);
  const double id = static_cast<double>(entity_id(live));

  auto found = entity_id_argument(world, num(id));
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, live);
  EXPECT_EQ(entity_from_id(entity_id(live)), live);
  EXPECT_TRUE(is_live_entity_id(world, entity_value(live)));

  struct Row {
    XValue value;
    std::string error;
  };
  // Fractions, NaN, infinity and text are refused as not being ids; whole numbers get as far as
  // the lookup and fail there.
  const Row rows[] = {
      {num(id + 0.5), "expected an entity id (INTEGER)"},
      {num(std::nan("")), "expected an entity id (INTEGER)"},
      {num(std::numeric_limits<double>::infinity()), "expected an entity id (INTEGER)"},
      {text("1"), "expected an entity id (INTEGER)"},
      {entity_value(gone), fmt::format("entity {} does not exist", entity_id(gone))},
      {num(1e30), "entity 9223372036854775807 does not exist"},  // saturated
      {whole(-1), "entity -1 does not exist"},
  };
  for (const Row& row : rows) {
    auto got = entity_id_argument(world, row.value);
    ASSERT_FALSE(got) << x::fmt_x_value(row.value);
    EXPECT_EQ(got.error(), row.error);
    // The yes-or-no check must agree with the conversion on every refused value.
    EXPECT_FALSE(is_live_entity_id(world, row.value));
  }
}

TEST(Conversions, TruthKeysAndNumbers) {
  // NaN, the text "0", an empty list and a zero vector all count as true.
  const std::pair<XValue, bool> truths[] = {
      {XValue(), false},          {XValue::boolean(false), false}, {whole(0), false}, {num(0.0), false},
      {text(""), false},          {num(std::nan("")), true},       {whole(-2), true}, {text("0"), true},
      {x::x_value_list({}), true}, {vec(0, 0, 0), true},
  };
  for (const auto& [value, truth] : truths) EXPECT_EQ(truth_value(value), truth) << x::fmt_x_value(value);

  // Only the first argument is examined: a key name in second place is not found, and extras after
  // a valid one are ignored.
  auto key = key_name_argument(Args{whole(1), text("Space")}, "Down");
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error(), "Down(\"Key\") expects a key name");
  EXPECT_EQ(key_name_argument(Args{text("Space"), whole(1)}, "Down").value(), "Space");

  // The result is narrowed to single precision; a double 0.1 would not equal 0.1f.
  EXPECT_EQ(number_argument(num(0.1), "delay").value(), 0.1f);
  EXPECT_EQ(number_argument(text("fast"), "speed").error(), "speed must be a number, got STRING");
  // A missing argument has no kind to report, so the message ends without "got".
  EXPECT_EQ(number_arg(Args{}, 0, "the radius").error(), "the radius must be a number");
  EXPECT_EQ(vector_arg(Args{whole(1)}, 0, "the point").error(), "the point must be a VECTOR");
}

}  // namespace
}  // namespace zub::script
