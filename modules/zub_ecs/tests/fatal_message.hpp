#pragma once
// The text of the FatalError that `f` raises, for tests of the store's fatal messages.

#include <string>

#include "zub/ecs/fatal.hpp"

namespace zub::ecs::test {

std::string fatal_message(auto&& f) {
  try {
    f();
  } catch (const FatalError& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace zub::ecs::test
