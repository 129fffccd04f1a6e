#pragma once
// Values made from project files, one per file: a file named under several spellings,
// through symbolic links or hard links is read once, and read again once it changes,
// saved in place (its size or times move) or replaced (a new inode).
//
//   FileCache<Size> sizes;
//   const Size& s = sizes.get(resources, path, [&] { return read_size(resources, path); });

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "zub/platform/replace_file.hpp"
#include "zub/resource/resources.hpp"

namespace zub::resource {

// What a resource path names (resource_identity) and, for a file of the folder, its
// stamp; a pack's files never change and have none.
struct ResourceStamp {
  std::string identity;
  std::optional<platform::FileStamp> stamp;
};
ResourceStamp resource_stamp(const Resources& res, std::string_view path);

template <class Value>
class FileCache {
 public:
  // The value of the file `path` names, made by `make()` when the cache has none for
  // that file or the file changed since. `variant` tells apart values that also depend
  // on the name (a script's class is its file's stem).
  template <class Make>
  const Value& get(const Resources& res, std::string_view path, Make&& make, std::string_view variant = {}) {
    ResourceStamp now = resource_stamp(res, path);
    std::string key = std::move(now.identity);
    if (!variant.empty()) key.append("\n").append(variant);
    auto [it, fresh] = entries_.try_emplace(std::move(key));
    if (fresh || it->second.stamp != now.stamp) it->second = Entry{now.stamp, make()};
    return it->second.value;
  }
  // The value held for the file `path` names as it is now, without making one.
  const Value* find(const Resources& res, std::string_view path, std::string_view variant = {}) const {
    ResourceStamp now = resource_stamp(res, path);
    std::string key = std::move(now.identity);
    if (!variant.empty()) key.append("\n").append(variant);
    auto it = entries_.find(key);
    return it == entries_.end() || it->second.stamp != now.stamp ? nullptr : &it->second.value;
  }
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::optional<platform::FileStamp> stamp;
    Value value;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace zub::resource
