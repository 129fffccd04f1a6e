#pragma once
// What makes a file the same file: its device and inode, however it is named. Two
// spellings, a symbolic link and a hard link of one file all give one identity, so a
// cache keyed by it reads, holds and counts the file once.
//
//   auto id = platform::file_identity(path);  // links followed
//   if (id) cache.try_emplace(*id, ...);

#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zub::platform {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of what `path` leads to, links followed; none when it cannot be looked at.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// "{device}:{inode}", for keys that are text.
std::string identity_text(const FileIdentity& id);

}  // namespace zub::platform

template <>
struct std::hash<zub::platform::FileIdentity> {
  std::size_t operator()(const zub::platform::FileIdentity& id) const noexcept {
    return std::hash<std::uint64_t>{}(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
  }
};
