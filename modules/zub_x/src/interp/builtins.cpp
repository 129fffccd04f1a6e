// Calling values and members: user functions, classes, the nine built-in
// functions, the Math and Rotation modules, host modules and features.

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "internal.hpp"
#include "zub/x/helpers.hpp"
#include "zub/x/noise.hpp"
#include "zub/x/rotation.hpp"

namespace zub::x {

namespace {

// A name's index is cast straight to MathId by math_member_id, so the order here has to follow the
// enum; a name added or moved on one side only would call the wrong function.
constexpr std::array<std::string_view, 33> kMathNames = {
    "E",     "PI",    "TAU",   "Sin",   "Cos",    "Tan",        "Asin",  "Acos",   "Atan",    "Atan2",      "Sqrt",
    "Pow",   "Abs",   "Sign",  "Floor", "Ceil",   "Round",      "Min",   "Max",    "Clamp",   "Lerp",       "Blend",
    "Smooth", "MoveToward", "Remap", "Angle", "Radians", "Degrees", "Random", "RandomRange", "Seed", "Noise", "NoiseSeed",
};

// The limit itself is still allowed: 10000000 items pass and are charged 10000000 / 4 = 2500000
// steps.
constexpr int64_t kRangeLimit = 10000000;
// Items of a RANGE made per counted step (the largest RANGE takes half the budget).
constexpr uint64_t kRangeItemsPerStep = 4;

}  // namespace

// Scans the names in order; an unknown name gives None, which call_math turns into its "no member"
// error.
MathId math_member_id(std::string_view name) {
  for (size_t i = 0; i < kMathNames.size(); ++i)
    if (kMathNames[i] == name) return MathId(i);
  return MathId::None;
}

// An xorshift step whose state is saved before the multiply, so the multiply shapes only the
// result. Dropping 11 bits leaves 53, as many as a double holds exactly, and the scale puts the
// result in [0, 1): 1.0 itself never comes out. A state of zero would stay zero for good.
double InterpreterState::next_random() {
  uint64_t s = seeded_rng_state();
  s ^= s >> 12;
  s ^= s << 25;
  s ^= s >> 27;
  rng_state = s;
  return double((s * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
}

// Runs any callable value and puts its result in `out`. User functions, bound methods and classes
// leave from the first switch; only a built-in breaks out of it to the second. A false return
// means the call failed, and errors found here are reported against `line`.
bool InterpreterState::invoke_value(const XValue& callee, std::span<XValue> args, uint32_t line, XValue& out) {
  switch (callee.kind()) {
    case XKind::Function: return call_user_function(*compiled(callee.as_function()), nullptr, args, line, out);
    case XKind::BoundMethod: {
      const XBoundMethod& bm = callee.as_bound();
      return call_user_function(*compiled(*bm.fn), bm.self.get(), args, line, out);
    }
    case XKind::Class: return instantiate(callee.ref<Class>(), args, line, out);
    case XKind::Builtin: break;
    default: return fail(line, x_value_type_name(callee) + " is not callable");
  }
  Builtin b = callee.as_builtin();
  switch (b) {
    case Builtin::TYPEOF:
      if (args.size() != 1) return fail(line, "TYPEOF(x) takes one argument");
      out = XValue::string(x_value_type_name(args[0]));
      return true;
    case Builtin::LENGTH: {
      if (args.size() != 1) return fail(line, "LENGTH(x) takes one argument");
      // Goes through the same value_method as a `.Length()` call, so both forms share one set of
      // rules and errors.
      auto r = value_method(args[0], MethodId::Length, "Length", {}, meter());
      if (!r) return fail(line, std::move(r.error()));
      out = std::move(*r);
      return true;
    }
    case Builtin::RANGE: {
      if (args.size() != 1 && args.size() != 2) return fail(line, "RANGE(n) or RANGE(start, end)");
      int64_t ends[2] = {0, 0};
      for (size_t i = 0; i < args.size(); ++i) {
        auto w = whole_number(args[i]);
        if (!w) return fail(line, "RANGE expects INTEGERs");
        ends[i] = *w;
      }
      int64_t start = args.size() == 1 ? 0 : ends[0];
      int64_t end = args.size() == 1 ? ends[0] : ends[1];
      // The difference of two 64-bit ends can need 65 bits: from the lowest to the highest INTEGER
      // it is 2^64 - 1. A negative count passes the limit, costs nothing and ends as an empty list
      // from integer_range.
      __int128 count = __int128(end) - __int128(start);
      if (count > kRangeLimit) return fail(line, "RANGE is too large");
      // Making the items is work in proportion to their number: it counts
      // against the budget as one step per few items, so one call may make
      // a RANGE of the largest size but not spend a frame making them.
      if (count > 0)
        if (auto e = meter().spend(uint64_t(count) / kRangeItemsPerStep)) return fail(line, std::move(*e));
      out = x_value_list(integer_range(start, end));
      return true;
    }
    // The remaining built-ins are carried out by the host under their script names, and the name
    // is put before the host's error text.
    default: {
      auto r = host->feature_call(builtin_name(b), args);
      if (!r) return fail(line, fmt::format("{}: {}", builtin_name(b), r.error()));
      out = std::move(*r);
      return true;
    }
  }
}

// Calls `name` on a receiver. `site` may be null; when present it carries ids and a cache found
// earlier, which spare lookups by text. Objects without a callable entry of that name, and kinds
// with no case of their own, go on to value_method at the end.
bool InterpreterState::invoke_member(const XValue& recv, const Node* site, std::string_view name,
                                     std::span<XValue> args, uint32_t line, XValue& out) {
  switch (recv.kind()) {
    case XKind::Object: {
      XObject& o = recv.as_object();
      // A built-in's name is looked for only in records whose keys name one.
      ObjectEntry* e = !site || !site->name             ? o.find(name)
                       : site->method != MethodId::None ? o.find_method_at(*site->name, site->cache.object)
                                                        : o.find_at(*site->name, site->cache.object);
      if (e) {
        // Only a callable entry hides a built-in method. A record whose `Length` key holds 5 still
        // answers `.Length()` through value_method.
        XKind k = e->value.kind();
        if (k == XKind::Function || k == XKind::BoundMethod || k == XKind::Builtin) {
          // The callee is copied because the call can run script that changes this record, and `e`
          // points into it.
          XValue callee = e->value;
          return invoke_value(callee, args, line, out);
        }
      }
      break;
    }
    case XKind::Instance: {
      Instance* inst = &recv.as_instance();
      std::shared_ptr<const FunctionDecl> decl;
      // Methods of the class win over fields of the same name. A field's value is called through
      // invoke_value, so a plain function kept in a field gets no self. An instance never falls
      // through to value_method.
      if (find_method(inst->cls.get(), name, &decl)) return call_user_function(*compiled(decl), inst, args, line, out);
      if (auto v = instance_get_field(*inst, name)) return invoke_value(*v, args, line, out);
      return fail(line, fmt::format("`{}` has no method `{}`", inst->cls->name(), name));
    }
    case XKind::Module: {
      const std::string& module = recv.as_text();
      if (module == "Math") {
        // The id stored at the site saves the scan of names; without one the name is looked up on
        // each call.
        MathId id = site && site->math != MathId::None ? site->math : math_member_id(name);
        return call_math(id, name, args, line, out);
      }
      if (module == "Rotation") {
        auto r = rotation_module_call(name, args);
        if (!r) return fail(line, std::move(r.error()));
        out = std::move(*r);
        return true;
      }
      auto r = host->call_member(module, name, args);
      if (!r) return fail(line, fmt::format("{}.{}: {}", module, name, r.error()));
      out = std::move(*r);
      return true;
    }
    case XKind::Feature: {
      auto r = host->call_script_method(recv.as_feature(), name, args);
      if (!r) return fail(line, fmt::format("{}.{}: {}", recv.as_feature().name->text, name, r.error()));
      out = std::move(*r);
      return true;
    }
    default: break;
  }
  auto r = value_method(recv, site ? site->method : method_id(name), name, args, meter());
  if (!r) return fail(line, std::move(r.error()));
  out = std::move(*r);
  return true;
}

namespace {

double lerp(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

// Works in three stages: math_of_numbers tries the plain numeric functions first, then a failed
// call to one of those gets its count or kind error, and the switch handles what takes VECTORs,
// keeps state or needs more arguments.
bool InterpreterState::call_math(MathId id, std::string_view name, std::span<XValue> args, uint32_t line,
                                 XValue& out) {
  auto count = [&](size_t n) {
    if (args.size() == n) return true;
    return fail(line, fmt::format("Math.{} expects {} argument(s)", name, n));
  };
  // Indexes `args` with no bounds test, so `count` has to succeed first; the `||` chains below
  // rely on that order.
  auto number = [&](size_t i) {
    if (args[i].is_number()) return true;
    return fail(line, fmt::format("Math.{} expects a number for argument {}", name, i + 1));
  };
  auto num = [&](size_t i) { return args[i].number_value(); };
  // a + (b - a) * t over numbers or two VECTORs, with a at `ia` and b at `ib`.
  auto blend = [&](size_t ia, size_t ib, double t) {
    const XValue &a = args[ia], &b = args[ib];
    if (a.is(XKind::Vector)) {
      if (!b.is(XKind::Vector)) return fail(line, fmt::format("Math.{} expects a number for argument {}", name, ia + 1));
      const Vec3d &p = a.as_vec(), &q = b.as_vec();
      out = XValue::vector(lerp(p.x, q.x, t), lerp(p.y, q.y, t), lerp(p.z, q.z, t));
      return true;
    }
    if (!a.is_number()) return fail(line, fmt::format("Math.{} expects a number for argument {}", name, ia + 1));
    if (!b.is_number()) return fail(line, fmt::format("Math.{} expects a number for argument {}", name, ib + 1));
    out = XValue::number(lerp(a.number_value(), b.number_value(), t));
    return true;
  };

  const XValue* in[3];
  // At most three pointers are filled and the rest stay unset, so the true argument count is
  // passed along with them.
  for (size_t i = 0; i < args.size() && i < 3; ++i) in[i] = &args[i];
  if (math_of_numbers(id, in, args.size(), out)) return true;
  if (const size_t n = math_numbers_taken(id)) {
    // A function of numbers given the wrong count or kinds: its error.
    if (!count(n)) return false;
    for (size_t i = 0; i < n; ++i)
      if (!number(i)) return false;
    return false;  // not reached: math_of_numbers takes every call that passes both
  }
  switch (id) {
    case MathId::E:
    case MathId::PI:
    case MathId::TAU: {
      double c = 0;
      math_constant(id, c);
      out = XValue::number(c);
      return true;
    }
    case MathId::Sin: case MathId::Cos: case MathId::Tan: case MathId::Asin: case MathId::Acos:
    case MathId::Atan: case MathId::Sqrt: case MathId::Radians: case MathId::Degrees: case MathId::Atan2:
    case MathId::Pow: case MathId::Abs: case MathId::Sign: case MathId::Floor: case MathId::Ceil:
    case MathId::Round: case MathId::Min: case MathId::Max: case MathId::Clamp: break;  // above
    case MathId::Lerp:
    // `t` is not clamped: from 0 to 10, a `t` of 1.5 gives 15.
    case MathId::Blend:
      if (!count(3) || !number(2)) return false;
      return blend(0, 1, num(2));
    case MathId::Smooth: {
      if (!count(4) || !number(2) || !number(3)) return false;
      double s = num(2), d = num(3);
      if (!(s >= 0)) s = 0;
      if (!(d >= 0)) d = 0;
      // The share of the gap closed depends only on s * d, so two steps of half the time end where
      // one whole step does, up to rounding. With s = 2 and d = 0.5 the share is 1 - e^-1, about
      // 0.632, taking 0 towards 10 to about 6.32.
      return blend(0, 1, 1.0 - std::exp(-s * d));
    }
    case MathId::MoveToward: {
      if (!count(3) || !number(2)) return false;
      double max_delta = num(2);
      // Written as a negated test so that NaN becomes 0 as well as negative values; Smooth does
      // the same.
      if (!(max_delta >= 0)) max_delta = 0;
      const XValue &a = args[0], &b = args[1];
      if (a.is(XKind::Vector)) {
        if (!b.is(XKind::Vector)) return fail(line, fmt::format("Math.{} expects a number for argument 1", name));
        const Vec3d &p = a.as_vec(), &q = b.as_vec();
        Vec3d d{q.x - p.x, q.y - p.y, q.z - p.z};
        double sq = d.x * d.x + d.y * d.y + d.z * d.z;
        double len = std::sqrt(sq);
        // A target within reach is returned as it is, so the move lands on it exactly, and a zero
        // length never reaches the division. Otherwise, from (0, 0, 0) to (3, 4, 0) with a limit
        // of 1, the length is 5, k is 0.2 and the result is (0.6, 0.8, 0).
        if (sq == 0 || len <= max_delta) {
          out = b;
        } else {
          double k = max_delta / len;
          out = XValue::vector(p.x + d.x * k, p.y + d.y * k, p.z + d.z * k);
        }
        return true;
      }
      if (!number(0) || !number(1)) return false;
      double cur = num(0), target = num(1), d = target - cur;
      // The same rule on a line: from 10 to 4 with a limit of 2, d is -6 and the result is 8.
      out = XValue::number(std::fabs(d) > max_delta ? cur + max_delta * (d < 0 ? -1.0 : 1.0) : target);
      return true;
    }
    case MathId::Remap: {
      if (!count(5)) return false;
      for (size_t i = 0; i < 5; ++i)
        if (!number(i)) return false;
      double x = num(0), in_min = num(1), in_max = num(2), out_min = num(3), out_max = num(4);
      double span = in_max - in_min;
      // An input range of almost no width gives out_min instead of dividing by nearly zero.
      // Otherwise 5 in 0..10 mapped to 100..200 gives 150, and 15 gives 250, as `t` is not
      // clamped.
      double t = std::fabs(span) < 1e-12 ? 0.0 : (x - in_min) / span;
      out = XValue::number(out_min + (out_max - out_min) * t);
      return true;
    }
    case MathId::Angle: {
      if (!count(2)) return false;
      if (!args[0].is(XKind::Vector) || !args[1].is(XKind::Vector)) return fail(line, "Math.Angle expects two VECTORs");
      const Vec3d &a = args[0].as_vec(), &b = args[1].as_vec();
      // Multiplying the squared lengths first needs only one square root. A zero product leaves no
      // direction to compare, so the angle is given as 0.
      double p = (a.x * a.x + a.y * a.y + a.z * a.z) * (b.x * b.x + b.y * b.y + b.z * b.z);
      if (p == 0) {
        out = XValue::number(0.0);
        return true;
      }
      double c = (a.x * b.x + a.y * b.y + a.z * b.z) / std::sqrt(p);
      // Rounding can push the cosine of parallel vectors just past 1, where acos would return NaN.
      c = std::clamp(c, -1.0, 1.0);
      out = XValue::number(std::acos(c) * 57.29577951308232);
      return true;
    }
    case MathId::Random:
      if (!count(0)) return false;
      out = XValue::number(next_random());
      return true;
    case MathId::RandomRange: {
      if (!count(2) || !number(0) || !number(1)) return false;
      // Drawn before the kinds are looked at, so either branch uses up exactly one number of the
      // seeded sequence; a call with bad arguments uses none.
      double r = next_random();
      const XValue &a = args[0], &b = args[1];
      if (a.is(XKind::Integer) && b.is(XKind::Integer) && a.as_int() <= b.as_int()) {
        // Both ends are included, hence the + 1, and the full INTEGER range needs more than 64
        // bits. For 1 to 6, n is 6 and r = 0.99 gives offset 5, so 6.
        __int128 n = __int128(b.as_int()) - __int128(a.as_int()) + 1;
        int64_t s = saturating_int(r * double(n));
        // For a large n the product can round up to n itself, which would land one past `b`.
        if (__int128(s) >= n) s = int64_t(n - 1);
        out = XValue::integer(int64_t(uint64_t(a.as_int()) + uint64_t(s)));
      } else {
        double lo = a.number_value(), hi = b.number_value();
        out = XValue::number(lo + (hi - lo) * r);
      }
      return true;
    }
    case MathId::Seed: {
      if (!count(1) || !number(0)) return false;
      int64_t n = saturating_int(num(0));
      // The low bit is forced on because next_random can't leave a zero state; a seed of 0 starts
      // from state 1.
      rng_state = (uint64_t(n) * 0x9E3779B97F4A7C15ull) | 1;
      out = XValue::null();
      return true;
    }
    case MathId::NoiseSeed:
      if (!count(1) || !number(0)) return false;
      // Kept apart from rng_state, so seeding the noise leaves the random sequence where it was,
      // and Seed leaves the noise unchanged.
      noise_seed = saturating_int(num(0));
      out = XValue::null();
      return true;
    // Takes a VECTOR or up to three numbers and never fails: an argument of another kind leaves
    // its coordinate as `p` was made, and those after the third are ignored.
    case MathId::Noise: {
      Vec3d p;
      if (args.size() == 1) {
        if (args[0].is(XKind::Vector))
          p = args[0].as_vec();
        else if (args[0].is_number())
          p.x = num(0);
      } else {
        double* c[3] = {&p.x, &p.y, &p.z};
        for (size_t i = 0; i < 3 && i < args.size(); ++i)
          if (args[i].is_number()) *c[i] = num(i);
      }
      out = XValue::number(value_noise(p, noise_seed));
      return true;
    }
    case MathId::None: break;
  }
  return fail(line, fmt::format("Math has no member `{}`", name));
}

}  // namespace zub::x
