#pragma once
// Two small components the store's tests share.

#include <string_view>

namespace zub::ecs::test {

struct Pos {
  static constexpr std::string_view type_name = "zub_test::Pos";
  int x = 0;
};
struct Vel {
  static constexpr std::string_view type_name = "zub_test::Vel";
  int v = 0;
};

}  // namespace zub::ecs::test
