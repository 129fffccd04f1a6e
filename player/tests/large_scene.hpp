#pragma once
// A scene of many bare entities that takes a while to load: long enough for a graphics
// device to be made (or to fail) while it loads. With `duplicate_last` its last entity
// takes the first one's id, so it fails only at its end.

#include <cstddef>
#include <string>

#include <fmt/format.h>

namespace zub::player::testing {

inline std::string large_scene(std::size_t count, bool duplicate_last) {
  std::string text = R"({"version": 1, "entities": [)";
  text.reserve(count * 28);
  for (std::size_t id = 1; id <= count; ++id) text += fmt::format(R"({{"id": {}, "name": "E"}},)", id);
  text += fmt::format(R"({{"id": {}, "name": "E"}}]}})", duplicate_last ? 1 : count + 1);
  return text;
}

}  // namespace zub::player::testing
