#include "text.hpp"

#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace zub::resource::detail {

std::optional<std::size_t> utf8_error_offset(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // Runs of ASCII, eight bytes at a time: nearly all of a scene or script.
    for (std::uint64_t word; i + 8 <= bytes.size(); i += 8) {
      std::memcpy(&word, bytes.data() + i, 8);
      if (word & 0x8080808080808080u) break;
    }
    if (i == bytes.size()) break;
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    Utf8Char c = decode_utf8(bytes, i);
    if (c.code < 0) return i;
    i += c.size;
  }
  return std::nullopt;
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
