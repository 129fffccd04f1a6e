#pragma once
// A resource path that draw items name (a texture, a fragment shader, an imported
// mesh), interned for the process: equal paths are one text, so an item copies a
// pointer, and batching compares and hashes paths by that pointer.

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace zub::render {

class PathName {
 public:
  PathName();  // the empty path
  PathName(std::string_view path);
  PathName(const std::string& path) : PathName(std::string_view(path)) {}
  PathName(const char* path) : PathName(std::string_view(path)) {}

  const std::string& str() const { return *text_; }
  operator std::string_view() const { return *text_; }
  bool empty() const { return text_->empty(); }

  friend bool operator==(PathName a, PathName b) { return a.text_ == b.text_; }
  // A path as written, compared by its text.
  template <class T>
    requires(std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, PathName>)
  friend bool operator==(PathName a, const T& b) {
    return *a.text_ == std::string_view(b);
  }
  friend std::ostream& operator<<(std::ostream& out, PathName p) { return out << *p.text_; }
  std::size_t hash() const { return std::hash<const void*>{}(text_); }

 private:
  const std::string* text_;
};

}  // namespace zub::render

template <>
struct std::hash<zub::render::PathName> {
  std::size_t operator()(zub::render::PathName p) const { return p.hash(); }
};
