#include "text.hpp"

#include <fmt/format.h>

namespace zub::resource::detail {

std::optional<std::size_t> utf8_error_offset(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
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
