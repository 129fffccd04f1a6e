#pragma once
// Script and diagram attachments of a scene entity.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace zub::gamesys {

// A saved script field value; variant order Bool, Int, Float, Vector, String is also
// the order in which a value is tried when read.
using FieldVector = std::array<double, 3>;
using FieldValue = std::variant<bool, std::int64_t, double, FieldVector, std::string>;

struct Script {
  static constexpr std::string_view type_name = "zub_gamesys::Script";
  std::string path;                          // the x script file (.zx or .x)
  std::map<std::string, FieldValue> values;  // saved field values, ascending byte order of names
  friend bool operator==(const Script&, const Script&) = default;
};

namespace bridge {
struct Diagram {
  static constexpr std::string_view type_name = "zub_gamesys::bridge::Diagram";
  std::string graph;  // project path of the .zdiagram file
  friend bool operator==(const Diagram&, const Diagram&) = default;
};
}  // namespace bridge

}  // namespace zub::gamesys
