#include "zub/resource/toml_text.hpp"

#include <sstream>

#include <fmt/format.h>

namespace zub::resource {

std::string toml_string(std::string_view s) {
  bool plain = true;
  for (unsigned char c : s)
    if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F) plain = false;
  if (plain) return fmt::format("\"{}\"", s);
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{:04X}", c);
        else out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string toml_document_text(const toml::table& document) {
  constexpr toml::format_flags flags = toml::toml_formatter::default_flags &
                                       ~toml::format_flags::allow_multi_line_strings &
                                       ~toml::format_flags::allow_literal_strings;
  std::ostringstream out;
  out << toml::toml_formatter(document, flags);
  return std::move(out).str();
}

}  // namespace zub::resource
