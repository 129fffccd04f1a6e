#pragma once
// A permission as a Hook manifest lists it: the permission's id alone, or the
// detailed form with the reason it is asked for.

#include <string>
#include <variant>

namespace zub::torvel {

struct DetailedPermission {
  std::string id;
  std::string reason;
  bool sensitive = false;
  friend bool operator==(const DetailedPermission&, const DetailedPermission&) = default;
};

// Read untagged: the whole value first, then as a string, then as the detailed map;
// neither gives "data did not match any variant of untagged enum Permission".
using Permission = std::variant<std::string, DetailedPermission>;

}  // namespace zub::torvel
