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

namespace {

bool ascii_bare_key_byte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// toml++ writes a key of non-ASCII letters bare (a form past TOML 1.0), which our own
// reader refuses: every such key is put in quotes. Outside strings a non-ASCII byte
// can only stand in such a key, whose characters need no escapes.
std::string quote_non_ascii_bare_keys(std::string text) {
  bool ascii = true;
  for (unsigned char c : text) ascii = ascii && c < 0x80;
  if (ascii) return text;
  std::string out;
  out.reserve(text.size() + 16);
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      out += text[i++];
    } else if (c == '"') {
      in_string = true;
      out += text[i++];
    } else if (c >= 0x80 || ascii_bare_key_byte(c)) {
      std::size_t end = i;
      bool non_ascii = false;
      for (; end < text.size(); ++end) {
        const auto b = static_cast<unsigned char>(text[end]);
        if (b < 0x80 && !ascii_bare_key_byte(b)) break;
        non_ascii = non_ascii || b >= 0x80;
      }
      const std::string_view token(text.data() + i, end - i);
      if (non_ascii) out += '"', out += token, out += '"';
      else out += token;
      i = end;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

std::string toml_document_text(const toml::table& document) {
  constexpr toml::format_flags flags = toml::toml_formatter::default_flags &
                                       ~toml::format_flags::allow_multi_line_strings &
                                       ~toml::format_flags::allow_literal_strings;
  std::ostringstream out;
  out << toml::toml_formatter(document, flags);
  return quote_non_ascii_bare_keys(std::move(out).str());
}

}  // namespace zub::resource
