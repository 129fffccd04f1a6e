#pragma once
// An entity handle: slot index and generation. The generation grows when the
// entity is despawned, so a handle kept from before stays stale for ever.

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <fmt/format.h>

namespace zub::ecs {

struct Entity {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;

  // Both fields in one comparison: the test every storage look-up makes.
  friend constexpr bool operator==(Entity a, Entity b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }
  // Index first, then generation: the order of query results.
  friend constexpr auto operator<=>(Entity, Entity) = default;

  // "12v3": index, the letter v, generation.
  std::string to_string() const { return fmt::format("{}v{}", index, generation); }
};

}  // namespace zub::ecs

template <>
struct fmt::formatter<zub::ecs::Entity> : fmt::formatter<std::string_view> {
  auto format(zub::ecs::Entity e, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "{}v{}", e.index, e.generation);
  }
};

template <>
struct std::hash<zub::ecs::Entity> {
  std::size_t operator()(zub::ecs::Entity e) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t(e.generation) << 32) | e.index);
  }
};
