#pragma once
// Records read out of a JSON value tree already in memory, behind the same Record<T>,
// Enum<E> and Tagged<V> declarations as the text reader (record.hpp), so field tables
// and defaults are written once. The messages are the text reader's words without a
// position, since a tree has none: "invalid type: null, expected f32",
// "missing field `version`", "invalid length 1, expected struct SceneFile with 2 elements".
//
//   auto t = from_value<Transform>(tree);
//
// Where the two roads differ they follow the tree: an array longer than its type allows
// is "invalid length N, expected fewer elements in array", and a key is never met twice.
// A field codec other than Codec<M> serves the tree with a static
//   Result<void> read_value(const Value&, M&);

#include <string>
#include <string_view>

#include "zub/json/record.hpp"
#include "zub/json/writer.hpp"

namespace zub::json {

// --- messages ---

// The value as invalid-type messages describe it: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe_value(const Value& v);
Error value_invalid_type(const Value& v, std::string_view expected);
Error value_invalid_value(const Value& v, std::string_view expected);
Error value_invalid_length(std::size_t n, std::string_view expected);
Error value_missing_field(std::string_view key);
// "invalid length N, expected fewer elements in array".
Error value_too_long(std::size_t n);

// The index of a plain enumeration's variant: a string naming it, or an object with
// that one key holding null.
Result<std::size_t> value_enum_index(const Value& v, const std::string_view* names, std::size_t count);
// A variant name given as a tag value.
Result<std::size_t> value_variant_name(const Value& v, const std::string_view* names, std::size_t count);

template <class T>
Result<void> read_value(const Value& v, T& out);

namespace value_detail {

template <class C, class M>
Result<void> read_field(const Value& v, M& out) {
  if constexpr (std::is_same_v<C, Codec<M>>) return read_value(v, out);
  else return C::read_value(v, out);
}

template <class E, std::size_t N>
Result<void> read_fixed(const Value& v, E* out, std::string_view expected) {
  if (!v.is_array()) return std::unexpected(value_invalid_type(v, expected));
  const Array& a = v.as_array();
  if (a.size() < N) return std::unexpected(value_invalid_length(a.size(), expected));
  if (a.size() > N) return std::unexpected(value_too_long(a.size()));
  for (std::size_t i = 0; i < N; ++i) ZUB_TRY(read_value(a[i], out[i]));
  return {};
}

template <class T, std::size_t... I>
Result<void> read_field_at(std::size_t index, const Value& v, T& out, std::index_sequence<I...>) {
  Result<void> result{};
  ((index == I ? (result = [&] {
     const auto& f = std::get<I>(Record<T>::fields);
     using F = std::remove_cvref_t<decltype(f)>;
     return read_field<typename F::Coder>(v, out.*(f.member));
   }(),
                  true)
               : false) ||
   ...);
  return result;
}

template <class T>
Result<void> read_record(const Value& v, T& out) {
  constexpr std::size_t n = detail::field_count<T>();
  constexpr auto seq = std::make_index_sequence<n>();
  if (v.is_object()) {
    std::bitset<n> seen;
    for (const auto& [key, value] : v.as_object()) {
      int index = detail::find_field<T>(key, seq);
      if (index < 0) continue;  // unknown keys are skipped, whatever they hold
      seen[index] = true;
      ZUB_TRY(read_field_at(static_cast<std::size_t>(index), value, out, seq));
    }
    if constexpr (detail::checks_presence<T>()) {
      for (std::size_t i = 0; i < n; ++i)
        if (!seen[i] && detail::presence_at<T>(i) == Presence::Required)
          return std::unexpected(value_missing_field(detail::field_key_at<T>(i, seq)));
    }
    detail::repair(out);
    return {};
  }
  if (v.is_array()) {
    const Array& a = v.as_array();
    for (std::size_t i = 0; i < n && i < a.size(); ++i) ZUB_TRY(read_field_at(i, a[i], out, seq));
    if (a.size() > n) return std::unexpected(value_too_long(a.size()));
    if constexpr (detail::checks_presence<T>()) {
      for (std::size_t j = a.size(); j < n; ++j)
        if (detail::presence_at<T>(j) != Presence::Default)
          return std::unexpected(value_invalid_length(
              a.size(), struct_with_elements(detail::struct_prefix<T>(), Record<T>::name, n)));
    }
    detail::repair(out);
    return {};
  }
  return std::unexpected(value_invalid_type(v, record_expected<T>()));
}

template <class V>
Result<void> read_tagged(const Value& v, V& out) {
  constexpr auto& names = Tagged<V>::names;
  constexpr auto alternatives = std::make_index_sequence<std::variant_size_v<V>>();
  if (v.is_object()) {
    const Value* tag = v.find(Tagged<V>::tag);
    if (!tag) return std::unexpected(value_missing_field(Tagged<V>::tag));
    auto index = value_variant_name(*tag, names.data(), names.size());
    if (!index) return std::unexpected(std::move(index.error()));
    return detail::read_alternative(*index, out, alternatives, [&](auto& alt) -> Result<void> {
      using Alt = std::remove_cvref_t<decltype(alt)>;
      constexpr std::size_t n = detail::field_count<Alt>();
      constexpr auto seq = std::make_index_sequence<n>();
      for (std::size_t i = 0; i < n; ++i) {
        const Value* field = v.find(detail::field_key_at<Alt>(i, seq));
        if (!field) return std::unexpected(value_missing_field(detail::field_key_at<Alt>(i, seq)));
        ZUB_TRY(read_field_at(i, *field, alt, seq));
      }
      return {};
    });
  }
  if (v.is_array()) {
    const Array& a = v.as_array();
    if (a.empty()) return std::unexpected(value_missing_field(Tagged<V>::tag));
    auto index = value_variant_name(a[0], names.data(), names.size());
    if (!index) return std::unexpected(std::move(index.error()));
    return detail::read_alternative(*index, out, alternatives, [&](auto& alt) -> Result<void> {
      using Alt = std::remove_cvref_t<decltype(alt)>;
      constexpr std::size_t n = detail::field_count<Alt>();
      constexpr auto seq = std::make_index_sequence<n>();
      const std::size_t given = a.size() - 1;
      for (std::size_t i = 0; i < n; ++i) {
        if (i >= given)
          return std::unexpected(value_invalid_length(i, struct_with_elements("struct variant ", Record<Alt>::name, n)));
        ZUB_TRY(read_field_at(i, a[i + 1], alt, seq));
      }
      if (given > n) return std::unexpected(value_too_long(given));
      return {};
    });
  }
  return std::unexpected(value_invalid_type(v, "internally tagged enum " + std::string(Tagged<V>::name)));
}

template <class T>
struct is_std_array : std::false_type {};
template <class E, std::size_t N>
struct is_std_array<std::array<E, N>> : std::true_type {};
template <class T>
struct is_pair : std::false_type {};
template <class A, class B>
struct is_pair<std::pair<A, B>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class E>
struct is_vector<std::vector<E>> : std::true_type {};
template <class T>
struct is_string_map : std::false_type {};
template <class E, class Cmp>
struct is_string_map<std::map<std::string, E, Cmp>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class E>
struct is_optional<std::optional<E>> : std::true_type {};

template <class I>
Result<void> read_integer(const Value& v, I& out) {
  constexpr std::string_view expected = detail::integer_name<I>();
  if (v.kind() == Value::Kind::UInt) {
    if (v.as_uint() > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
      return std::unexpected(value_invalid_value(v, expected));
    out = static_cast<I>(v.as_uint());
    return {};
  }
  if (v.kind() == Value::Kind::Int) {
    if constexpr (std::is_unsigned_v<I>) return std::unexpected(value_invalid_value(v, expected));
    else {
      if (v.as_int() < std::numeric_limits<I>::min()) return std::unexpected(value_invalid_value(v, expected));
      out = static_cast<I>(v.as_int());
      return {};
    }
  }
  return std::unexpected(value_invalid_type(v, expected));
}

}  // namespace value_detail

// One value of T from a tree node; `out` holds the defaults on entry.
template <class T>
Result<void> read_value(const Value& v, T& out) {
  using namespace value_detail;
  if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_bool()) return std::unexpected(value_invalid_type(v, "a boolean"));
    out = v.as_bool();
    return {};
  } else if constexpr (std::is_same_v<T, float>) {
    if (!v.is_number()) return std::unexpected(value_invalid_type(v, "f32"));
    // Integers straight to the nearest float, floats narrowed (beyond the range: an infinity).
    out = v.kind() == Value::Kind::UInt  ? static_cast<float>(v.as_uint())
          : v.kind() == Value::Kind::Int ? static_cast<float>(v.as_int())
                                         : static_cast<float>(v.as_float());
    return {};
  } else if constexpr (std::is_same_v<T, double>) {
    if (!v.is_number()) return std::unexpected(value_invalid_type(v, "f64"));
    out = v.number();
    return {};
  } else if constexpr (std::is_integral_v<T>) {
    return read_integer(v, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return std::unexpected(value_invalid_type(v, "a string"));
    out = v.as_string();
    return {};
  } else if constexpr (std::is_same_v<T, Value>) {
    out = v;
    return {};
  } else if constexpr (std::is_same_v<T, Vec2> || std::is_same_v<T, Vec3> || std::is_same_v<T, Vec4> ||
                       std::is_same_v<T, Quat>) {
    constexpr std::size_t n = sizeof(T) / sizeof(float);
    float f[n];
    ZUB_TRY((read_fixed<float, n>(v, f, Codec<T>::expected)));
    if constexpr (n == 2) out = {f[0], f[1]};
    else if constexpr (n == 3) out = {f[0], f[1], f[2]};
    else out = {f[0], f[1], f[2], f[3]};
    return {};
  } else if constexpr (std::is_same_v<T, Mat4>) {
    return read_fixed<float, 16>(v, out.m, Codec<T>::expected);
  } else if constexpr (is_std_array<T>::value) {
    return read_fixed<typename T::value_type, std::tuple_size_v<T>>(v, out.data(), Codec<T>::expected);
  } else if constexpr (is_pair<T>::value) {
    constexpr std::string_view expected = "a tuple of size 2";
    if (!v.is_array()) return std::unexpected(value_invalid_type(v, expected));
    const Array& a = v.as_array();
    if (a.size() < 2) return std::unexpected(value_invalid_length(a.size(), expected));
    if (a.size() > 2) return std::unexpected(value_too_long(a.size()));
    ZUB_TRY(read_value(a[0], out.first));
    return read_value(a[1], out.second);
  } else if constexpr (is_vector<T>::value) {
    if (!v.is_array()) return std::unexpected(value_invalid_type(v, "a sequence"));
    const Array& a = v.as_array();
    out.clear();
    out.reserve(a.size());
    for (const Value& e : a) {
      typename T::value_type elem{};
      ZUB_TRY(read_value(e, elem));
      out.push_back(std::move(elem));
    }
    return {};
  } else if constexpr (is_string_map<T>::value) {
    if (!v.is_object()) return std::unexpected(value_invalid_type(v, "a map"));
    out.clear();
    for (const auto& [key, e] : v.as_object()) {
      typename T::mapped_type value{};
      ZUB_TRY(read_value(e, value));
      out.insert_or_assign(key, std::move(value));
    }
    return {};
  } else if constexpr (is_optional<T>::value) {
    if (v.is_null()) {
      out.reset();
      return {};
    }
    typename T::value_type value{};
    ZUB_TRY(read_value(v, value));
    out = std::move(value);
    return {};
  } else if constexpr (IsEnum<T>) {
    constexpr auto& names = Enum<T>::names;
    auto index = value_enum_index(v, names.data(), names.size());
    if (!index) return std::unexpected(std::move(index.error()));
    out = static_cast<T>(*index);
    return {};
  } else if constexpr (IsTagged<T>) {
    return read_tagged(v, out);
  } else if constexpr (IsRecord<T>) {
    return value_detail::read_record(v, out);
  } else {
    // Types with a codec of their own (an untagged union, a list read its own way).
    return Codec<T>::read_value(v, out);
  }
}

// One value of T from a tree; the defaults fill what the tree leaves out.
template <class T>
Result<T> from_value(const Value& v) {
  T out{};
  ZUB_TRY(read_value(v, out));
  return out;
}

// A value of T as a tree, through the same codec that writes it as text (exact
// numbers, null for a float that is not finite; see Layout::Tree).
template <class T>
Value to_value(const T& v) {
  Writer w(Layout::Tree);
  Codec<T>::write(w, v);
  return w.take_value();
}

}  // namespace zub::json
