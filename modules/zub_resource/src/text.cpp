#include "text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "zub/core/thread.hpp"

namespace zub::resource::detail {

namespace {

struct Walk {
  std::optional<std::size_t> bad;
  std::size_t end = 0;  // the first character start at or past the limit
};

// The characters that start at `from` and before `limit`, as the check walks them.
Walk walk_utf8(std::string_view bytes, std::size_t from, std::size_t limit) {
  std::size_t i = from;
  while (i < limit) {
    // Runs of ASCII, eight bytes at a time: nearly all of a scene or script.
    for (std::uint64_t word; i + 8 <= limit; i += 8) {
      std::memcpy(&word, bytes.data() + i, 8);
      if (word & 0x8080808080808080u) break;
    }
    if (i >= limit) break;
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    Utf8Char c = decode_utf8(bytes, i);
    if (c.code < 0) return {i, i};
    i += c.size;
  }
  return {std::nullopt, i};
}

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::optional<std::size_t> utf8_error_offset(std::string_view bytes, std::size_t chunk) {
  chunk = std::max<std::size_t>(chunk, 16);
  if (chunk > bytes.size() / 2) return walk_utf8(bytes, 0, bytes.size()).bad;
  // Each part walks from the first byte of its own that is no continuation byte (past
  // at most three), which is where the walk before it ends when all before is valid.
  const std::size_t parts = (bytes.size() + chunk - 1) / chunk;
  std::vector<std::size_t> starts(parts);
  std::vector<Walk> walks(parts);
  std::vector<std::function<void()>> tasks;
  tasks.reserve(parts);
  for (std::size_t k = 0; k < parts; ++k) {
    std::size_t b = k * chunk;
    if (k > 0)
      for (std::size_t skip = b + 3; b < skip && continuation(bytes[b]); ++b) {
      }
    starts[k] = b;
    tasks.emplace_back([&, k] { walks[k] = walk_utf8(bytes, starts[k], std::min(bytes.size(), (k + 1) * chunk)); });
  }
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  core::run_side_by_side(tasks, std::min<std::size_t>(cores, 8) - 1);
  // The first error in the order of the one-thread walk: where a part began elsewhere than
  // the walk before it ended, that walk goes on by itself from there.
  std::size_t at = 0;
  for (std::size_t k = 0; k < parts; ++k) {
    if (starts[k] != at) return walk_utf8(bytes, at, bytes.size()).bad;
    if (walks[k].bad) return walks[k].bad;
    at = walks[k].end;
  }
  return std::nullopt;
}

std::optional<std::size_t> utf8_error_offset(std::string_view bytes) {
  return utf8_error_offset(bytes, utf8_check_chunk);
}

std::string utf8_error_text(std::size_t offset) { return fmt::format("invalid UTF-8 at byte {}", offset); }

std::string path_text(const std::filesystem::path& p) {
  auto u8 = p.u8string();
  return utf8_lossy(std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
}

std::string path_name_bytes(const std::filesystem::path& p) {
#ifdef _WIN32
  auto u8 = p.u8string();
  return std::string(reinterpret_cast<const char*>(u8.data()), u8.size());
#else
  return p.native();
#endif
}

std::string_view trim_resource_path(std::string_view s) {
  s = trim_white_space(s);
  while (!s.empty() && s.front() == '/') s.remove_prefix(1);
  return s;
}

}  // namespace zub::resource::detail
