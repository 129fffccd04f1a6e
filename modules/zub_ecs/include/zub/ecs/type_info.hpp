#pragma once
// Type identity and type name of component and resource types.
//
// Identity: type_id<T>() is a small number handed out on first use, unique per type
// within the program; the World indexes its storages and resources by it directly.
//
// Name: the text the store prints in its fatal messages, the module path and type
// name joined by two colons ("zub_scene::Name"). Declare it once per type, either
// inside the type:
//     struct Name { static constexpr std::string_view type_name = "zub_scene::Name"; ... };
// or, for a type you cannot edit, at global namespace scope:
//     ZUB_TYPE_NAME(some_lib::Thing, "zub_foo::Thing");
// A type without a declared name falls back to the compiler's spelling ("foo::Bar").

#include <atomic>
#include <cstdint>
#include <string_view>

namespace zub::ecs {

using TypeId = std::uint32_t;

template <class T>
struct TypeName {};

namespace detail {

TypeId next_type_id();

template <class T>
constexpr std::string_view compiler_type_name() {
  std::string_view f = __PRETTY_FUNCTION__;
  auto start = f.find("T = ");
  if (start == std::string_view::npos) return f;
  start += 4;
  auto end = f.find_first_of(";]", start);
  return f.substr(start, end - start);
}

// Worked out once per type: a name read at run time (a borrow's default argument)
// would search the function's text on every call.
template <class T>
inline constexpr std::string_view compiler_type_name_v = compiler_type_name<T>();

// T's identity plus one once handed out, 0 before. Constant-initialised, and read
// with a plain load: a function-local static would cost a guard check on every call,
// which also keeps a loop from hoisting the look-ups that follow.
template <class T>
inline std::atomic<TypeId> type_id_plus_one{0};

template <class T>
[[gnu::noinline]] TypeId first_type_id() {
  static const TypeId id = next_type_id();
  type_id_plus_one<T>.store(id + 1, std::memory_order_relaxed);
  return id;
}

// T's identity, or the largest TypeId while none is handed out yet (so it indexes
// past every table); hands nothing out.
template <class T>
[[gnu::always_inline]] inline TypeId known_type_id() {
  return type_id_plus_one<T>.load(std::memory_order_relaxed) - 1;
}

}  // namespace detail

// Inlined: every typed look-up of the store starts here.
template <class T>
[[gnu::always_inline]] inline TypeId type_id() {
  const TypeId known = detail::known_type_id<T>();
  if (known != TypeId(-1)) [[likely]]
    return known;
  return detail::first_type_id<T>();
}

template <class T>
constexpr std::string_view type_name() {
  if constexpr (requires { TypeName<T>::value; })
    return TypeName<T>::value;
  else if constexpr (requires { T::type_name; })
    return T::type_name;
  else
    return detail::compiler_type_name_v<T>;
}

}  // namespace zub::ecs

#define ZUB_TYPE_NAME(Type, text)                    \
  template <>                                        \
  struct zub::ecs::TypeName<Type> {                  \
    static constexpr std::string_view value = text;  \
  }
