#pragma once
// Records declared once, read and written by one generic reader and writer.
//
// A record type T describes itself by specialising Record<T>:
//
//   template <> struct zub::json::Record<Light> {
//     static constexpr std::string_view name = "Light";          // "struct Light" in errors
//     static constexpr auto fields = std::make_tuple(
//         field("kind", &Light::kind),
//         field("range", &Light::range),
//         field("clips", &Rig::clips).omit_empty(),               // left out when empty
//         field<RoundedFloats>("heights", &Terrain::heights));    // another codec
//     // optional: static constexpr bool required = true;       // every field must be given
//     // optional: static constexpr std::array<Presence, N> presence = {...};  // per field
//     // optional: static void after_read(Light&);               // repairs after reading
//     // optional: static constexpr Unknown unknown = Unknown::Refuse;  // what an unknown key does
//     // optional: static constexpr bool map_only = true;       // no sequence form
//   };
//
// Reading accepts the object form (keys in any order, unknown keys skipped, a key
// twice is "duplicate field") and the sequence form (values in declaration order,
// missing trailing values keep their defaults). Writing emits the fields in
// declaration order. A default-constructed T is the record default.
//
// Plain enumerations specialise Enum<E> with their spellings in declaration order;
// internally tagged unions (std::variant of variant records) specialise Tagged<V>.
// Every other type's encoding is a Codec<T> specialisation with:
//   static constexpr std::string_view expected;     // text after "expected"
//   static Result<void> read(Reader&, T&);
//   static void write(Writer&, const T&);

#include <array>
#include <bitset>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "zub/core/error.hpp"
#include "zub/core/math.hpp"
#include "zub/core/sorted_map.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/value.hpp"
#include "zub/json/writer.hpp"

namespace zub::json {

template <class T, class Enable = void>
struct Codec;
template <class T>
struct Record;
template <class E>
struct Enum;
template <class V>
struct Tagged;

template <class T>
concept IsRecord = requires { Record<T>::name; Record<T>::fields; };
template <class E>
concept IsEnum = requires { Enum<E>::names; };
template <class V>
concept IsTagged = requires { Tagged<V>::tag; };

// ---------------------------------------------------------------- fields

enum class Omit : std::uint8_t { Never, IfEmpty };

// How a field may be left out when read: Required never; Default anywhere; Keyed
// only in the object form (in the sequence form it must be given, null allowed).
enum class Presence : std::uint8_t { Required, Default, Keyed };

template <class T, class M, class C>
struct Field {
  using Owner = T;
  using Member = M;
  using Coder = C;
  std::string_view key;
  M T::*member;
  Omit omit = Omit::Never;

  constexpr Field omit_empty() const {
    Field f = *this;
    f.omit = Omit::IfEmpty;
    return f;
  }
};

template <class C = void, class T, class M>
constexpr auto field(std::string_view key, M T::*member) {
  using Coder = std::conditional_t<std::is_void_v<C>, Codec<M>, C>;
  return Field<T, M, Coder>{key, member};
}

// What a record does with a key it does not know. Without a choice (scene files) the
// value is skipped with its nesting counted; Skip drops it without taking nesting
// units, whatever its depth; Refuse stops at the key with "unknown field".
enum class Unknown : std::uint8_t { Skip, Refuse };

// Whether a value counts as empty for Omit::IfEmpty (a flag is empty when false).
template <class M>
bool is_empty_value(const M& v) {
  if constexpr (std::is_same_v<M, bool>) return !v;
  else if constexpr (requires { v.empty(); }) return v.empty();
  else if constexpr (requires { v.has_value(); }) return !v.has_value();
  else return false;
}

// "`A`", "`A` or `B`", "one of `A`, `B`, `C`"
std::string spell_names(const std::string_view* names, std::size_t count);
// "unknown variant `x`, expected ..." (or ", there are no variants")
Error unknown_variant(const Reader& r, std::string_view found, const std::string_view* names,
                      std::size_t count);
// "struct X with N elements" / "struct variant X with 1 element"
std::string struct_with_elements(std::string_view prefix, std::string_view name, std::size_t n);
// "invalid length {n}, expected {expected}" at the last consumed character.
Error invalid_length(const Reader& r, std::size_t n, std::string_view expected);
// Puts "field `key`" in front of the writer's failure.
void blame_field(Writer& w, std::string_view key);

// ---------------------------------------------------------------- scalar codecs

template <>
struct Codec<bool> {
  static constexpr std::string_view expected = "a boolean";
  static Result<void> read(Reader& r, bool& out) {
    auto v = r.read_bool(expected);
    if (!v) return std::unexpected(std::move(v.error()));
    out = *v;
    return {};
  }
  static void write(Writer& w, bool v) { w.boolean(v); }
};

template <>
struct Codec<float> {
  static constexpr std::string_view expected = "f32";
  static Result<void> read(Reader& r, float& out) {
    auto v = r.read_f32();
    if (!v) return std::unexpected(std::move(v.error()));
    out = *v;
    return {};
  }
  static void write(Writer& w, float v) { w.f32(v); }
};

template <>
struct Codec<double> {
  static constexpr std::string_view expected = "f64";
  static Result<void> read(Reader& r, double& out) {
    auto v = r.read_f64(expected);
    if (!v) return std::unexpected(std::move(v.error()));
    out = *v;
    return {};
  }
  static void write(Writer& w, double v) { w.f64(v); }
};

namespace detail {
template <class I>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<I, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<I, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  else return "i64";
}
}  // namespace detail

template <class I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>>> {
  static constexpr std::string_view expected = detail::integer_name<I>();
  static Result<void> read(Reader& r, I& out) {
    if constexpr (std::is_unsigned_v<I>) {
      auto v = r.read_unsigned(std::numeric_limits<I>::max(), expected);
      if (!v) return std::unexpected(std::move(v.error()));
      out = static_cast<I>(*v);
    } else {
      auto v = r.read_signed(std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), expected);
      if (!v) return std::unexpected(std::move(v.error()));
      out = static_cast<I>(*v);
    }
    return {};
  }
  static void write(Writer& w, I v) {
    if constexpr (std::is_unsigned_v<I>) w.u64(v);
    else w.i64(v);
  }
};

template <>
struct Codec<std::string> {
  static constexpr std::string_view expected = "a string";
  static Result<void> read(Reader& r, std::string& out) {
    auto v = r.read_string_view(expected);
    if (!v) return std::unexpected(std::move(v.error()));
    out.assign(v->data(), v->size());
    return {};
  }
  static void write(Writer& w, const std::string& v) { w.string(v); }
};

template <>
struct Codec<Value> {
  static constexpr std::string_view expected = "any value";
  static Result<void> read(Reader& r, Value& out) {
    auto v = r.read_value();
    if (!v) return std::unexpected(std::move(v.error()));
    out = std::move(*v);
    return {};
  }
  static void write(Writer& w, const Value& v) { w.value(v); }
};

// ---------------------------------------------------------------- fixed arrays of numbers

namespace detail {
// Reads exactly N numbers of type E into out[0..N) with the given expected text.
template <class E, std::size_t N>
Result<void> read_fixed(Reader& r, E* out, std::string_view expected) {
  if (r.peek() != Peek::Array) return std::unexpected(r.invalid_type(expected));
  if constexpr (std::is_same_v<E, float>)
    if (r.read_plain_f32s(out, N)) return {};
  ZUB_TRY(r.enter_array());
  bool first = true;
  for (std::size_t i = 0; i < N; ++i) {
    auto more = r.more_elements(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) {
      ZUB_TRY(r.leave_array());
      return std::unexpected(invalid_length(r, i, expected));
    }
    ZUB_TRY(Codec<E>::read(r, out[i]));
  }
  return r.close_array();
}

template <class E, std::size_t N>
void write_fixed(Writer& w, const E* v) {
  w.begin_array(N);
  for (std::size_t i = 0; i < N; ++i) Codec<E>::write(w, v[i]);
  w.end_array();
}

inline constexpr std::string_view seq_f32[] = {
    "", "a sequence of 1 f32 values", "a sequence of 2 f32 values", "a sequence of 3 f32 values",
    "a sequence of 4 f32 values"};
}  // namespace detail

template <>
struct Codec<Vec2> {
  static constexpr std::string_view expected = detail::seq_f32[2];
  static Result<void> read(Reader& r, Vec2& out) {
    float v[2];
    ZUB_TRY((detail::read_fixed<float, 2>(r, v, expected)));
    out = {v[0], v[1]};
    return {};
  }
  static void write(Writer& w, const Vec2& v) {
    float a[2] = {v.x, v.y};
    detail::write_fixed<float, 2>(w, a);
  }
};

template <>
struct Codec<Vec3> {
  static constexpr std::string_view expected = detail::seq_f32[3];
  static Result<void> read(Reader& r, Vec3& out) {
    float v[3];
    ZUB_TRY((detail::read_fixed<float, 3>(r, v, expected)));
    out = {v[0], v[1], v[2]};
    return {};
  }
  static void write(Writer& w, const Vec3& v) {
    float a[3] = {v.x, v.y, v.z};
    detail::write_fixed<float, 3>(w, a);
  }
};

template <>
struct Codec<Vec4> {
  static constexpr std::string_view expected = detail::seq_f32[4];
  static Result<void> read(Reader& r, Vec4& out) {
    float v[4];
    ZUB_TRY((detail::read_fixed<float, 4>(r, v, expected)));
    out = {v[0], v[1], v[2], v[3]};
    return {};
  }
  static void write(Writer& w, const Vec4& v) {
    float a[4] = {v.x, v.y, v.z, v.w};
    detail::write_fixed<float, 4>(w, a);
  }
};

template <>
struct Codec<Quat> {
  static constexpr std::string_view expected = detail::seq_f32[4];
  static Result<void> read(Reader& r, Quat& out) {
    float v[4];
    ZUB_TRY((detail::read_fixed<float, 4>(r, v, expected)));
    out = {v[0], v[1], v[2], v[3]};
    return {};
  }
  static void write(Writer& w, const Quat& v) {
    float a[4] = {v.x, v.y, v.z, v.w};
    detail::write_fixed<float, 4>(w, a);
  }
};

template <>
struct Codec<Mat4> {
  static constexpr std::string_view expected = "a sequence of 16 f32 values";
  static Result<void> read(Reader& r, Mat4& out) { return detail::read_fixed<float, 16>(r, out.m, expected); }
  static void write(Writer& w, const Mat4& v) { detail::write_fixed<float, 16>(w, v.m); }
};

namespace detail {
template <std::size_t N>
struct ArrayLengthText {
  static constexpr auto make() {
    std::array<char, 32> buf{};
    const char prefix[] = "an array of length ";
    std::size_t n = 0;
    for (; prefix[n]; ++n) buf[n] = prefix[n];
    char digits[20];
    std::size_t d = 0;
    std::size_t v = N;
    do {
      digits[d++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    while (d) buf[n++] = digits[--d];
    return std::pair{buf, n};
  }
  static constexpr auto made = make();
  static constexpr std::string_view text{made.first.data(), made.second};
};
}  // namespace detail

// Fixed arrays of numbers: "an array of length N".
template <class E, std::size_t N>
struct Codec<std::array<E, N>, std::enable_if_t<std::is_arithmetic_v<E>>> {
  static constexpr std::string_view expected = detail::ArrayLengthText<N>::text;
  static Result<void> read(Reader& r, std::array<E, N>& out) {
    return detail::read_fixed<E, N>(r, out.data(), expected);
  }
  static void write(Writer& w, const std::array<E, N>& v) { detail::write_fixed<E, N>(w, v.data()); }
};

// ---------------------------------------------------------------- containers

template <class A, class B>
struct Codec<std::pair<A, B>> {
  static constexpr std::string_view expected = "a tuple of size 2";
  static Result<void> read(Reader& r, std::pair<A, B>& out) {
    if (r.peek() != Peek::Array) return std::unexpected(r.invalid_type(expected));
    ZUB_TRY(r.enter_array());
    bool first = true;
    for (std::size_t i = 0; i < 2; ++i) {
      auto more = r.more_elements(first);
      if (!more) return std::unexpected(std::move(more.error()));
      if (!*more) {
        ZUB_TRY(r.leave_array());
        return std::unexpected(invalid_length(r, i, expected));
      }
      if (i == 0) ZUB_TRY(Codec<A>::read(r, out.first));
      else ZUB_TRY(Codec<B>::read(r, out.second));
    }
    return r.close_array();
  }
  static void write(Writer& w, const std::pair<A, B>& v) {
    w.begin_array(2);
    Codec<A>::write(w, v.first);
    if (w.failed()) return;
    Codec<B>::write(w, v.second);
    w.end_array();
  }
};

namespace detail {
// An array read into a vector, each element through read_element.
template <class E, class F>
Result<void> read_sequence(Reader& r, std::vector<E>& out, F&& read_element) {
  if (r.peek() != Peek::Array) return std::unexpected(r.invalid_type("a sequence"));
  ZUB_TRY(r.enter_array());
  out.clear();
  bool first = true;
  while (true) {
    auto more = r.more_elements(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    E elem{};
    ZUB_TRY(read_element(r, elem));
    out.push_back(std::move(elem));
  }
  return r.leave_array();
}
}  // namespace detail

template <class E>
struct Codec<std::vector<E>> {
  static constexpr std::string_view expected = "a sequence";
  static Result<void> read(Reader& r, std::vector<E>& out) {
    return detail::read_sequence(r, out, [](Reader& in, E& e) { return Codec<E>::read(in, e); });
  }
  static void write(Writer& w, const std::vector<E>& v) {
    w.begin_array(v.size());
    for (const E& e : v) {
      Codec<E>::write(w, e);
      if (w.failed()) return;
    }
    w.end_array();
  }
};

namespace detail {
template <class M>
struct IsStringMap : std::false_type {};
template <class E, class Cmp>
struct IsStringMap<std::map<std::string, E, Cmp>> : std::true_type {};
template <class E>
struct IsStringMap<SortedMap<std::string, E>> : std::true_type {};

// An object read into a map by key, each value through read_element; a repeated key
// keeps the last value.
template <class Map, class F>
  requires IsStringMap<Map>::value
Result<void> read_string_map(Reader& r, Map& out, F&& read_element) {
  using E = typename Map::mapped_type;
  // A sorted array takes its entries all at once, in one sort whatever their order.
  constexpr bool at_once = std::is_same_v<Map, SortedMap<std::string, E>>;
  if (r.peek() != Peek::Object) return std::unexpected(r.invalid_type("a map"));
  ZUB_TRY(r.enter_object());
  out.clear();
  std::vector<std::pair<std::string, E>> read;
  bool first = true;
  while (true) {
    auto key = r.next_key(first);
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) break;
    std::string name(**key);
    ZUB_TRY(r.colon());
    E value{};
    ZUB_TRY(read_element(r, value));
    if constexpr (at_once) read.emplace_back(std::move(name), std::move(value));
    else out.insert_or_assign(std::move(name), std::move(value));
  }
  if constexpr (at_once) out.assign_unordered(std::move(read));
  return r.leave_object();
}
}  // namespace detail

template <class Map>
  requires detail::IsStringMap<Map>::value
struct Codec<Map> {
  using E = typename Map::mapped_type;
  static constexpr std::string_view expected = "a map";
  static Result<void> read(Reader& r, Map& out) {
    return detail::read_string_map(r, out, [](Reader& in, E& e) { return Codec<E>::read(in, e); });
  }
  static void write(Writer& w, const Map& v) {
    w.begin_object();
    for (const auto& [k, e] : v) {
      w.key(k);
      Codec<E>::write(w, e);
      if (w.failed()) return blame_field(w, k);
    }
    w.end_object();
  }
};

template <class E>
struct Codec<std::optional<E>> {
  static constexpr std::string_view expected = Codec<E>::expected;
  static Result<void> read(Reader& r, std::optional<E>& out) {
    if (r.peek() == Peek::Null) {
      ZUB_TRY(r.read_null());
      out.reset();
      return {};
    }
    E value{};
    ZUB_TRY(Codec<E>::read(r, value));
    out = std::move(value);
    return {};
  }
  static void write(Writer& w, const std::optional<E>& v) {
    if (v) Codec<E>::write(w, *v);
    else w.null();
  }
};

// ---------------------------------------------------------------- plain enumerations

// Reads a spelling (a string, or an object with that one key holding null) into an index.
Result<std::size_t> read_enum_index(Reader& r, const std::string_view* names, std::size_t count);

template <class E>
  requires IsEnum<E>
struct Codec<E> {
  static constexpr std::string_view expected = "variant identifier";
  static Result<void> read(Reader& r, E& out) {
    constexpr auto& names = Enum<E>::names;
    auto index = read_enum_index(r, names.data(), names.size());
    if (!index) return std::unexpected(std::move(index.error()));
    out = static_cast<E>(*index);
    return {};
  }
  static void write(Writer& w, E v) {
    constexpr auto& names = Enum<E>::names;
    auto i = static_cast<std::size_t>(v);
    w.string(i < names.size() ? names[i] : std::string_view("?"));
  }
};

// The spelling of an enumeration value ("" when out of range).
template <class E>
  requires IsEnum<E>
constexpr std::string_view enum_name(E v) {
  auto i = static_cast<std::size_t>(v);
  return i < Enum<E>::names.size() ? Enum<E>::names[i] : std::string_view();
}

// ---------------------------------------------------------------- records

namespace detail {

template <class T>
constexpr std::size_t field_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;
}

template <class T>
constexpr bool all_required() {
  if constexpr (requires { Record<T>::required; }) return Record<T>::required;
  else return false;
}

template <class T>
constexpr bool has_presence() {
  return requires { Record<T>::presence; };
}

// Whether a record can be short of fields at all; the rest read every field as defaulted.
template <class T>
constexpr bool checks_presence() {
  return all_required<T>() || has_presence<T>();
}

template <class T>
constexpr Presence presence_at(std::size_t i) {
  if constexpr (has_presence<T>()) return Record<T>::presence[i];
  else if constexpr (all_required<T>()) return Presence::Required;
  else return Presence::Default;
}

template <class T>
constexpr bool map_only() {
  if constexpr (requires { Record<T>::map_only; }) return Record<T>::map_only;
  else return false;
}

template <class T>
constexpr bool skips_uncounted() {
  if constexpr (requires { Record<T>::unknown; }) return Record<T>::unknown == Unknown::Skip;
  else return false;
}

template <class T>
constexpr bool refuses_unknown() {
  if constexpr (requires { Record<T>::unknown; }) return Record<T>::unknown == Unknown::Refuse;
  else return false;
}

template <class T>
constexpr std::string_view struct_prefix() {
  if constexpr (requires { Record<T>::variant; }) return Record<T>::variant ? "struct variant " : "struct ";
  else return "struct ";
}

// Key equality without a library call: keys are short, so up to 16 bytes are two
// overlapping word compares.
inline bool same_key(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  auto word = [](const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  };
  auto half = [](const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
  };
  if (n >= 8 && n <= 16)
    return word(a.data()) == word(b.data()) && word(a.data() + n - 8) == word(b.data() + n - 8);
  if (n >= 4 && n < 8) return half(a.data()) == half(b.data()) && half(a.data() + n - 4) == half(b.data() + n - 4);
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

template <class T, std::size_t... I>
int find_field(std::string_view key, std::index_sequence<I...>) {
  int found = -1;
  ((std::get<I>(Record<T>::fields).key == key ? (found = static_cast<int>(I), true) : false) || ...);
  return found;
}

template <class T, std::size_t... I>
constexpr std::array<std::string_view, sizeof...(I)> field_keys(std::index_sequence<I...>) {
  return {std::get<I>(Record<T>::fields).key...};
}

// find_field, trying `hint` first: written records keep declaration order, so the
// field after the last one found is nearly always the next.
template <class T, std::size_t N>
int find_field_from(std::string_view key, std::size_t hint) {
  static constexpr auto keys = field_keys<T>(std::make_index_sequence<N>());
  // Keys are unique, so where the search starts changes nothing but its length: from
  // the hint on (omitted fields lie after it), then the fields before it.
  for (std::size_t i = hint; i < N; ++i)
    if (same_key(keys[i], key)) return static_cast<int>(i);
  for (std::size_t i = 0; i < hint && i < N; ++i)
    if (same_key(keys[i], key)) return static_cast<int>(i);
  return -1;
}

template <class T, std::size_t I>
Result<void> read_one_field(Reader& r, T& out) {
  const auto& f = std::get<I>(Record<T>::fields);
  using F = std::remove_cvref_t<decltype(f)>;
  return F::Coder::read(r, out.*(f.member));
}

// One jump through a table: the field's result is handed back as it is, not moved
// through a chain of index tests.
template <class T, std::size_t... I>
Result<void> read_field_at(std::size_t index, Reader& r, T& out, std::index_sequence<I...>) {
  if constexpr (sizeof...(I) == 0) {
    return {};
  } else {
    using Read = Result<void> (*)(Reader&, T&);
    static constexpr Read table[] = {&read_one_field<T, I>...};
    if (index >= sizeof...(I)) return {};
    return table[index](r, out);
  }
}

template <class T, std::size_t... I>
std::string_view field_key_at(std::size_t index, std::index_sequence<I...>) {
  std::string_view key;
  ((index == I ? (key = std::get<I>(Record<T>::fields).key, true) : false) || ...);
  return key;
}

template <class T>
void repair(T& out) {
  if constexpr (requires { Record<T>::after_read(out); }) Record<T>::after_read(out);
}

// "unknown field `x`, expected one of `a`, `b`, `c`" for a record that refuses it.
template <class T>
std::string unknown_field_message(std::string_view key) {
  constexpr std::size_t n = field_count<T>();
  if constexpr (n == 0) {
    return fmt::format("unknown field `{}`, there are no fields", key);
  } else {
    static constexpr auto keys = field_keys<T>(std::make_index_sequence<n>());
    return fmt::format("unknown field `{}`, expected {}", key, spell_names(keys.data(), n));
  }
}

// The first required field of `seen`'s complement, or -1.
template <class T, std::size_t N>
int first_missing(const std::bitset<N>& seen) {
  for (std::size_t i = 0; i < N; ++i)
    if (!seen[i] && presence_at<T>(i) == Presence::Required) return static_cast<int>(i);
  return -1;
}

}  // namespace detail

// "struct Light"
template <class T>
std::string record_expected() {
  return std::string(detail::struct_prefix<T>()) + std::string(Record<T>::name);
}

namespace detail {

// The vector types whose default codec reads a fixed array of f32.
template <class M>
constexpr std::size_t plain_float_count() {
  if constexpr (std::is_same_v<M, Vec2>) return 2;
  else if constexpr (std::is_same_v<M, Vec3>) return 3;
  else if constexpr (std::is_same_v<M, Vec4> || std::is_same_v<M, Quat>) return 4;
  else return 0;
}

// The member types a record's one-step way reads: plain scalars, texts, names of
// enumerations and vectors, each under its default codec.
template <class M>
constexpr bool plain_member_type() {
  if constexpr (IsEnum<M>) return true;
  else
    return std::is_same_v<M, float> || std::is_same_v<M, bool> || std::is_same_v<M, std::string> ||
           std::is_same_v<M, std::uint32_t> || plain_float_count<M>() > 0;
}

template <class T, std::size_t I>
using FieldAt = std::tuple_element_t<I, std::remove_cvref_t<decltype(Record<T>::fields)>>;

// Records of such members that may lack any of them (written ones leave some out).
template <class T, std::size_t... I>
constexpr bool plain_record(std::index_sequence<I...>) {
  return sizeof...(I) > 0 && !checks_presence<T>() &&
         ((plain_member_type<typename FieldAt<T, I>::Member>() &&
           std::is_same_v<typename FieldAt<T, I>::Coder, Codec<typename FieldAt<T, I>::Member>>) &&
          ...);
}

template <class M>
bool read_plain_member(Reader& r, M& out) {
  if constexpr (IsEnum<M>) {
    std::string_view name;
    if (!r.plain_string(name)) return false;
    constexpr auto& names = Enum<M>::names;
    for (std::size_t i = 0; i < names.size(); ++i)
      if (same_key(names[i], name)) {
        out = static_cast<M>(i);
        return true;
      }
    return false;
  } else if constexpr (std::is_same_v<M, float>) {
    return r.plain_f32(out);
  } else if constexpr (std::is_same_v<M, bool>) {
    return r.plain_bool(out);
  } else if constexpr (std::is_same_v<M, std::string>) {
    std::string_view text;
    if (!r.plain_string(text)) return false;
    out.assign(text.data(), text.size());
    return true;
  } else if constexpr (std::is_same_v<M, std::uint32_t>) {
    std::uint64_t v = 0;
    if (!r.plain_unsigned(std::numeric_limits<std::uint32_t>::max(), v)) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
  } else {
    float f[4];
    if (!r.read_plain_f32s(f, plain_float_count<M>())) return false;
    if constexpr (plain_float_count<M>() == 2) out = {f[0], f[1]};
    else if constexpr (plain_float_count<M>() == 3) out = {f[0], f[1], f[2]};
    else out = {f[0], f[1], f[2], f[3]};
    return true;
  }
}

template <class T, std::size_t I>
bool read_plain_field(Reader& r, T& out) {
  return read_plain_member(r, out.*(std::get<I>(Record<T>::fields).member));
}

// Such a record whose members are written plainly, in declaration order, each at most
// once and none unknown: read in one step. Otherwise false with the reader put back;
// `out` may then hold some of the members, which the general reading reads again
// from the same text.
template <class T, std::size_t... I>
bool read_plain_record(Reader& r, T& out, std::index_sequence<I...>) {
  constexpr std::size_t n = sizeof...(I);
  using Read = bool (*)(Reader&, T&);
  static constexpr Read readers[] = {&read_plain_field<T, I>...};
  static constexpr auto keys = field_keys<T>(std::index_sequence<I...>());
  const std::size_t start = r.offset();
  const int depth = r.depth();
  if (!r.plain_open_object()) {
    r.rewind(start, depth);
    return false;
  }
  bool first = true;
  std::size_t next = 0;
  std::string_view key;
  while (true) {
    const int member = r.plain_member(first, key);
    if (member == 0) return true;
    std::size_t index = n;
    if (member > 0)
      for (std::size_t i = next; i < n; ++i)
        if (same_key(keys[i], key)) {
          index = i;
          break;
        }
    if (index == n || !readers[index](r, out)) {
      r.rewind(start, depth);
      return false;
    }
    next = index + 1;
  }
}

}  // namespace detail

// One record from whatever the reader stands at; `out` holds the defaults on entry.
template <class T>
Result<void> read_record(Reader& r, T& out) {
  constexpr std::size_t n = detail::field_count<T>();
  constexpr auto seq = std::make_index_sequence<n>();
  switch (r.peek()) {
    case Peek::Object: {
      if constexpr (detail::plain_record<T>(seq)) {
        if (detail::read_plain_record(r, out, seq)) {
          detail::repair(out);
          return {};
        }
      }
      ZUB_TRY(r.enter_object());
      std::bitset<n> seen;
      bool first = true;
      std::size_t hint = 0;
      std::string_view key;
      while (true) {
        auto more = r.next_key(first, key);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        int index = detail::find_field_from<T, n>(key, hint);
        if (index < 0) {
          if constexpr (detail::refuses_unknown<T>())
            return std::unexpected(r.error(detail::unknown_field_message<T>(key)));
          ZUB_TRY(r.colon());
          if constexpr (detail::skips_uncounted<T>()) {
            ZUB_TRY(r.skip_any());
          } else {
            auto skipped = r.skip_value();
            if (!skipped) return std::unexpected(std::move(skipped.error()));
          }
          continue;
        }
        if (seen[index]) return std::unexpected(r.error(fmt::format("duplicate field `{}`", key)));
        seen[index] = true;
        hint = static_cast<std::size_t>(index) + 1;
        ZUB_TRY(r.colon());
        ZUB_TRY(detail::read_field_at(static_cast<std::size_t>(index), r, out, seq));
      }
      ZUB_TRY(r.leave_object());
      if constexpr (detail::checks_presence<T>()) {
        for (std::size_t i = 0; i < n; ++i)
          if (!seen[i] && detail::presence_at<T>(i) == Presence::Required)
            return std::unexpected(r.error(fmt::format("missing field `{}`", detail::field_key_at<T>(i, seq))));
      }
      detail::repair(out);
      return {};
    }
    case Peek::Array: {
      if constexpr (detail::map_only<T>()) return std::unexpected(r.invalid_type(record_expected<T>()));
      ZUB_TRY(r.enter_array());
      bool first = true;
      for (std::size_t i = 0; i < n; ++i) {
        auto more = r.more_elements(first);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) {
          ZUB_TRY(r.leave_array());
          if constexpr (detail::checks_presence<T>()) {
            // The length named is where the first field that may not be left out stands.
            for (std::size_t j = i; j < n; ++j)
              if (detail::presence_at<T>(j) != Presence::Default)
                return std::unexpected(
                    invalid_length(r, j, struct_with_elements(detail::struct_prefix<T>(), Record<T>::name, n)));
          }
          detail::repair(out);
          return {};
        }
        ZUB_TRY(detail::read_field_at(i, r, out, seq));
      }
      ZUB_TRY(r.close_array());
      detail::repair(out);
      return {};
    }
    default:
      return std::unexpected(r.invalid_type(record_expected<T>()));
  }
}

// The members of one record, fields in declaration order, into the open object;
// false on a failure (a float with no JSON form), whose error names the field.
template <class T>
bool write_record_fields(Writer& w, const T& v) {
  bool ok = true;
  std::apply(
      [&](const auto&... f) {
        ((ok = ok && [&] {
           using F = std::remove_cvref_t<decltype(f)>;
           const auto& m = v.*(f.member);
           if (f.omit == Omit::IfEmpty && is_empty_value(m)) return true;
           w.key(f.key);
           F::Coder::write(w, m);
           if (w.failed()) {
             blame_field(w, f.key);
             return false;
           }
           return true;
         }()),
         ...);
      },
      Record<T>::fields);
  return ok;
}

// One record as an object. On a failure the rest is not written.
template <class T>
void write_record(Writer& w, const T& v) {
  w.begin_object();
  if (write_record_fields(w, v)) w.end_object();
}

template <class T>
  requires IsRecord<T>
struct Codec<T> {
  static constexpr std::string_view expected = Record<T>::name;
  static Result<void> read(Reader& r, T& out) { return read_record(r, out); }
  static void write(Writer& w, const T& v) { write_record(w, v); }
};

// ---------------------------------------------------------------- internally tagged unions
//
//   template <> struct Tagged<ColliderShape> {
//     static constexpr std::string_view name = "ColliderShape";  // "internally tagged enum ColliderShape"
//     static constexpr std::string_view tag = "kind";
//     static constexpr std::array<std::string_view, 4> names = {"Box", "Sphere", "Capsule", "Cylinder"};
//   };
// Each alternative of the variant is a record (Record<Alt>, name "ColliderShape::Box",
// variant = true, required = true).

namespace detail {

struct HeldMember {
  std::string key;
  std::size_t begin = 0;  // the value's text
  std::size_t end = 0;
  int depth = 0;
};

// Reads the variant name given as a tag value.
Result<std::size_t> read_variant_name(Reader& r, const std::string_view* names, std::size_t count);

template <class Alt>
Result<void> read_held(Reader& r, const std::vector<HeldMember>& held, Alt& out) {
  constexpr std::size_t n = field_count<Alt>();
  constexpr auto seq = std::make_index_sequence<n>();
  std::bitset<n> seen;
  for (const HeldMember& m : held) {
    int index = find_field<Alt>(m.key, seq);
    if (index < 0) continue;
    if (seen[index]) return std::unexpected(r.error(fmt::format("duplicate field `{}`", m.key)));
    seen[index] = true;
    Reader sub = r.sub(m.begin, m.end, m.depth);
    ZUB_TRY(read_field_at(static_cast<std::size_t>(index), sub, out, seq));
  }
  for (std::size_t i = 0; i < n; ++i)
    if (!seen[i]) return std::unexpected(r.error(fmt::format("missing field `{}`", field_key_at<Alt>(i, seq))));
  return {};
}

// After the n values of a sequence form: any more are skipped and refused, with
// the count of all of them; the sequence is closed.
inline Result<void> finish_sequence(Reader& r, bool& first, std::size_t n) {
  std::size_t extra = 0;
  while (true) {
    auto more = r.more_elements(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    auto skipped = r.skip_value();
    if (!skipped) return std::unexpected(std::move(skipped.error()));
    ++extra;
  }
  ZUB_TRY(r.leave_array());
  if (extra)
    return std::unexpected(invalid_length(
        r, n + extra, n == 1 ? std::string("1 element in sequence") : fmt::format("{} elements in sequence", n)));
  return {};
}

template <class Alt>
Result<void> read_positional(Reader& r, bool& first, Alt& out) {
  constexpr std::size_t n = field_count<Alt>();
  constexpr auto seq = std::make_index_sequence<n>();
  for (std::size_t i = 0; i < n; ++i) {
    auto more = r.more_elements(first);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) {
      ZUB_TRY(r.leave_array());
      return std::unexpected(invalid_length(r, i, struct_with_elements("struct variant ", Record<Alt>::name, n)));
    }
    ZUB_TRY(read_field_at(i, r, out, seq));
  }
  return finish_sequence(r, first, n);
}

template <class V, std::size_t... I>
Result<void> read_alternative(std::size_t index, V& out, std::index_sequence<I...>, auto&& reader) {
  Result<void> result{};
  ((index == I ? (result = [&] {
     std::variant_alternative_t<I, V> alt{};
     auto res = reader(alt);
     if (res) {
       repair(alt);  // alternatives may repair themselves like any record
       out = std::move(alt);
     }
     return res;
   }(),
                  true)
               : false) ||
   ...);
  return result;
}

// An alternative whose fields the records' one-step way reads, all of them required.
template <class Alt, std::size_t... I>
constexpr bool plain_alternative(std::index_sequence<I...>) {
  return ((plain_member_type<typename FieldAt<Alt, I>::Member>() &&
           std::is_same_v<typename FieldAt<Alt, I>::Coder, Codec<typename FieldAt<Alt, I>::Member>>) &&
          ...);
}

template <class V, std::size_t... I>
constexpr bool plain_alternatives(std::index_sequence<I...>) {
  return (plain_alternative<std::variant_alternative_t<I, V>>(
              std::make_index_sequence<field_count<std::variant_alternative_t<I, V>>()>()) &&
          ...);
}

// The alternative's fields after its tag, plainly written in declaration order, then
// the object's end; false at anything else.
template <class Alt, std::size_t... I>
bool read_plain_alternative(Reader& r, Alt& out, std::index_sequence<I...>) {
  static constexpr auto keys = field_keys<Alt>(std::index_sequence<I...>());
  bool first = false;
  std::string_view key;
  const bool fields = ((r.plain_member(first, key) == 1 && same_key(keys[I], key) && read_plain_field<Alt, I>(r, out)) &&
                       ...);
  return fields && r.plain_member(first, key) == 0;
}

}  // namespace detail

template <class V>
  requires IsTagged<V>
struct Codec<V> {
  static inline const std::string expected_text = "internally tagged enum " + std::string(Tagged<V>::name);
  static constexpr std::string_view expected = Tagged<V>::name;
  static constexpr std::size_t alternatives = std::variant_size_v<V>;

  static Result<void> read(Reader& r, V& out) {
    constexpr auto& names = Tagged<V>::names;
    constexpr auto seq = std::make_index_sequence<alternatives>();
    switch (r.peek()) {
      case Peek::Object: {
        // Written plainly, tag first and then every field in order: read at once. What
        // else the object holds is read the general way from its start.
        if constexpr (detail::plain_alternatives<V>(seq)) {
          const std::size_t start = r.offset();
          const int depth = r.depth();
          bool first = true;
          std::string_view key, name;
          if (r.plain_open_object() && r.plain_member(first, key) == 1 && detail::same_key(key, Tagged<V>::tag) &&
              r.plain_string(name)) {
            std::size_t index = names.size();
            for (std::size_t i = 0; i < names.size(); ++i)
              if (detail::same_key(names[i], name)) index = i;
            bool read = false;
            if (index < names.size())
              (void)detail::read_alternative(index, out, seq, [&](auto& alt) -> Result<void> {
                using Alt = std::remove_cvref_t<decltype(alt)>;
                read = detail::read_plain_alternative(r, alt, std::make_index_sequence<detail::field_count<Alt>()>());
                if (!read) return std::unexpected(Error());
                return {};
              });
            if (read) return {};
          }
          r.rewind(start, depth);
        }
        ZUB_TRY(r.enter_object());
        std::optional<std::size_t> tag;
        std::vector<detail::HeldMember> held;
        bool first = true;
        while (true) {
          auto key = r.next_key(first);
          if (!key) return std::unexpected(std::move(key.error()));
          if (!*key) break;
          if (**key == Tagged<V>::tag) {
            if (tag) return std::unexpected(r.error(fmt::format("duplicate field `{}`", Tagged<V>::tag)));
            ZUB_TRY(r.colon());
            auto index = detail::read_variant_name(r, names.data(), names.size());
            if (!index) return std::unexpected(std::move(index.error()));
            tag = *index;
            continue;
          }
          detail::HeldMember m;
          m.key.assign(**key);
          ZUB_TRY(r.colon());
          m.depth = r.depth();
          auto begin = r.skip_value();
          if (!begin) return std::unexpected(std::move(begin.error()));
          m.begin = *begin;
          m.end = r.offset();
          held.push_back(std::move(m));
        }
        ZUB_TRY(r.leave_object());
        if (!tag) return std::unexpected(r.error(fmt::format("missing field `{}`", Tagged<V>::tag)));
        return detail::read_alternative(*tag, out, seq,
                                        [&](auto& alt) { return detail::read_held(r, held, alt); });
      }
      case Peek::Array: {
        ZUB_TRY(r.enter_array());
        bool first = true;
        auto more = r.more_elements(first);
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) {
          ZUB_TRY(r.leave_array());
          return std::unexpected(r.error(fmt::format("missing field `{}`", Tagged<V>::tag)));
        }
        auto index = detail::read_variant_name(r, names.data(), names.size());
        if (!index) return std::unexpected(std::move(index.error()));
        return detail::read_alternative(*index, out, seq,
                                        [&](auto& alt) { return detail::read_positional(r, first, alt); });
      }
      default:
        return std::unexpected(r.invalid_type(expected_text));
    }
  }

  static void write(Writer& w, const V& v) {
    std::visit(
        [&](const auto& alt) {
          using Alt = std::remove_cvref_t<decltype(alt)>;
          w.begin_object();
          w.key(Tagged<V>::tag);
          w.string(Tagged<V>::names[v.index()]);
          bool ok = true;
          std::apply(
              [&](const auto&... f) {
                ((ok = ok && [&] {
                   using F = std::remove_cvref_t<decltype(f)>;
                   w.key(f.key);
                   F::Coder::write(w, alt.*(f.member));
                   if (w.failed()) {
                     blame_field(w, f.key);
                     return false;
                   }
                   return true;
                 }()),
                 ...);
              },
              Record<Alt>::fields);
          if (ok) w.end_object();
        },
        v);
  }
};

// ---------------------------------------------------------------- kept pairs
//
// Records whose keys stand beside another record's in one object (a component
// field's setting, a release entry's summary) are read after the closing brace from
// the members kept aside as text. Their errors stand where the reader stands then.

struct KeptPair {
  std::string key;
  std::string text;  // the value as written
  int depth = 0;     // the nesting depth it was read at
  bool claimed = false;
};

// Keeps the value after a key's colon.
inline Result<void> keep_pair(Reader& r, std::string_view key, std::vector<KeptPair>& out) {
  KeptPair p;
  p.key.assign(key);
  p.depth = r.depth();
  ZUB_TRY(r.keep_value(p.text));
  out.push_back(std::move(p));
  return {};
}

// An object whose member `own` is read at once by read_own (a second one is
// "duplicate field") and whose other members are kept; true when `own` stood there.
template <class F>
Result<bool> read_object_keeping(Reader& r, std::string_view own, F&& read_own, std::vector<KeptPair>& kept) {
  ZUB_TRY(r.enter_object());
  bool have = false;
  bool first = true;
  std::string_view key;
  while (true) {
    auto more = r.next_key(first, key);
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    if (key == own) {
      if (have) return std::unexpected(r.error(fmt::format("duplicate field `{}`", own)));
      ZUB_TRY(r.colon());
      ZUB_TRY(read_own(r));
      have = true;
      continue;
    }
    std::string name(key);  // the key's text is reused by the reader
    ZUB_TRY(r.colon());
    ZUB_TRY(keep_pair(r, name, kept));
  }
  ZUB_TRY(r.leave_object());
  return have;
}

// Reads a record of T from the kept pairs whose keys are its keys, claiming them;
// a key twice is "duplicate field", the first required key absent "missing field".
template <class T>
Result<void> read_record_from_pairs(const Reader& at, std::vector<KeptPair>& pairs, T& out) {
  constexpr std::size_t n = detail::field_count<T>();
  constexpr auto seq = std::make_index_sequence<n>();
  std::bitset<n> seen;
  for (KeptPair& p : pairs) {
    if (p.claimed) continue;
    int index = detail::find_field<T>(p.key, seq);
    if (index < 0) continue;
    p.claimed = true;
    if (seen[index]) return std::unexpected(at.error(fmt::format("duplicate field `{}`", p.key)));
    seen[index] = true;
    Reader sub = at.held(p.text, p.depth);
    ZUB_TRY(detail::read_field_at(static_cast<std::size_t>(index), sub, out, seq));
  }
  if (int missing = detail::first_missing<T>(seen); missing >= 0)
    return std::unexpected(
        at.error(fmt::format("missing field `{}`", detail::field_key_at<T>(static_cast<std::size_t>(missing), seq))));
  detail::repair(out);
  return {};
}

// ---------------------------------------------------------------- whole inputs
//
// One record from a whole input: a text already known to be UTF-8, bytes (every
// string read must be UTF-8) or a stream. All three read alike and fail alike.

template <class T>
std::expected<T, JsonReadError> read_json_text(std::string_view text) {
  Reader r(text);
  T out{};
  if (auto ok = Codec<T>::read(r, out); !ok) return std::unexpected(json_read_error(ok.error()));
  if (auto ok = r.finish(); !ok) return std::unexpected(json_read_error(ok.error()));
  return out;
}

template <class T>
std::expected<T, JsonReadError> read_json_bytes(std::span<const std::byte> bytes) {
  return read_json_text<T>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

template <class T>
std::expected<T, JsonReadError> read_json_stream(ByteSource& source) {
  Reader r(source);
  T out{};
  bool finishing = false;
  auto failed = [&](const Error& e) -> std::unexpected<JsonReadError> {
    if (r.source_error()) {
      // The source's own text; without a position once the record has been read.
      JsonReadError at = json_read_error(e);
      JsonReadError err{r.source_error()->chain(), at.line, at.column};
      if (finishing || !r.started()) err.line = err.column = 0;
      return std::unexpected(std::move(err));
    }
    return std::unexpected(json_read_error(e));
  };
  if (auto ok = Codec<T>::read(r, out); !ok) return failed(ok.error());
  finishing = true;
  if (auto ok = r.finish(); !ok) return failed(ok.error());
  if (r.source_error()) return failed(r.error(""));
  return out;
}

// ---------------------------------------------------------------- whole texts

// Reads one value of T from a whole text (nothing but white space after it).
template <class T>
Result<T> from_text(std::string_view text) {
  Reader r(text);
  T out{};
  ZUB_TRY(Codec<T>::read(r, out));
  ZUB_TRY(r.finish());
  return out;
}

// Writes one value of T as a whole text; fails when it holds a float with no JSON form.
template <class T>
Result<std::string> to_text(const T& v, Layout layout = Layout::Pretty) {
  Writer w(layout);
  Codec<T>::write(w, v);
  if (w.failed()) return std::unexpected(w.error());
  return w.take();
}

}  // namespace zub::json
