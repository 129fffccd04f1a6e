#pragma once
// Per-entity lists and the unclaimed keys of an entity record.

#include <string>
#include <string_view>
#include <vector>

#include "zub/json/value.hpp"

namespace zub::gamesys {

struct Tags {
  static constexpr std::string_view type_name = "zub_gamesys::Tags";
  std::vector<std::string> tags;
  friend bool operator==(const Tags&, const Tags&) = default;
};

// Names of the features switched off on one entity, in the order they were switched
// off; compared without regard to ASCII case.
struct DisabledFeatures {
  static constexpr std::string_view type_name = "zub_gamesys::DisabledFeatures";
  std::vector<std::string> names;
  friend bool operator==(const DisabledFeatures&, const DisabledFeatures&) = default;
};

namespace scene_file {
// Keys of an entity record that no field claims, with their values as read,
// in ascending key order.
struct ExtraData {
  static constexpr std::string_view type_name = "zub_gamesys::scene_file::ExtraData";
  json::Object values;
  friend bool operator==(const ExtraData&, const ExtraData&) = default;
};
}  // namespace scene_file

}  // namespace zub::gamesys
