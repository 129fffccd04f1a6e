#include "zub/render/draw/path_name.hpp"

#include <mutex>
#include <unordered_set>

namespace zub::render {
namespace {

// The texts are never freed: the paths a session's scenes name are few, and a name
// held anywhere stays valid. The set's nodes never move.
struct Names {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view t) const { return std::hash<std::string_view>{}(t); }
  };
  std::mutex lock;
  std::unordered_set<std::string, Hash, std::equal_to<>> texts{std::string()};
};

Names& names() {
  static Names* n = new Names;
  return *n;
}

const std::string* empty_text() {
  static const std::string* e = &*names().texts.find(std::string_view());
  return e;
}

}  // namespace

PathName::PathName() : text_(empty_text()) {}

PathName::PathName(std::string_view path) {
  if (path.empty()) {
    text_ = empty_text();
    return;
  }
  Names& n = names();
  std::lock_guard hold(n.lock);
  auto found = n.texts.find(path);
  text_ = found != n.texts.end() ? &*found : &*n.texts.emplace(path).first;
}

}  // namespace zub::render
