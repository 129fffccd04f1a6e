#pragma once
// The write-only-on-change rule of the sections: a working copy is compared with the
// stored component field by field, floats exactly, except that a NaN equals a NaN, as in
// the scene comparison behind undo. Otherwise a stored NaN would make an untouched
// section rewrite its component every frame.

#include <cmath>
#include <cstring>
#include <concepts>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>

#include "zub/core/math.hpp"
#include "zub/gamesys/records/tables.hpp"

namespace zub::editor::inspector {

// The components are walked through their record field tables (zub_gamesys), so a
// field added to a record is compared without a change here; the math types by their
// components.
inline auto fields(const Vec2& v) { return std::tie(v.x, v.y); }
inline auto fields(const Vec3& v) { return std::tie(v.x, v.y, v.z); }
inline auto fields(const Vec4& v) { return std::tie(v.x, v.y, v.z, v.w); }
inline auto fields(const Quat& q) { return std::tie(q.x, q.y, q.z, q.w); }

template <class T>
bool same_value(const T& a, const T& b);

namespace detail {
template <class Tuple, std::size_t... I>
bool same_tuple(const Tuple& a, const Tuple& b, std::index_sequence<I...>) {
  return (same_value(std::get<I>(a), std::get<I>(b)) && ...);
}
template <class T>
concept has_record = requires { json::Record<T>::fields; };
}  // namespace detail

template <class T>
bool same_value(const T& a, const T& b) {
  if constexpr (std::is_floating_point_v<T>) {
    return a == b || (std::isnan(a) && std::isnan(b));
  } else if constexpr (requires { fields(a); }) {
    auto fa = fields(a), fb = fields(b);
    return detail::same_tuple(fa, fb, std::make_index_sequence<std::tuple_size_v<decltype(fa)>>{});
  } else if constexpr (detail::has_record<T>) {
    return std::apply([&](const auto&... f) { return (same_value(a.*(f.member), b.*(f.member)) && ...); },
                      json::Record<T>::fields);
  } else if constexpr (requires { typename T::key_type; typename T::mapped_type; }) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
      if (!(x->first == y->first) || !same_value(x->second, y->second)) return false;
    return true;
  } else if constexpr (requires { std::variant_size<T>::value; }) {
    if (a.index() != b.index()) return false;
    return std::visit([&](const auto& x) { return same_value(x, std::get<std::decay_t<decltype(x)>>(b)); }, a);
  } else if constexpr (requires { a.size(); a[0]; typename T::value_type; } && !std::is_same_v<T, std::string>) {
    if (a.size() != b.size()) return false;
    // Equal bits are the same value (a NaN included): the untouched case, such as a
    // terrain's million heights, costs one memcmp.
    if constexpr (std::is_floating_point_v<typename T::value_type> && requires { a.data(); })
      if (a.size() == 0 || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0) return true;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_value(a[i], b[i])) return false;
    return true;
  } else if constexpr (requires { a.has_value(); *a; }) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || same_value(*a, *b);
  } else {
    return a == b;
  }
}

}  // namespace zub::editor::inspector
