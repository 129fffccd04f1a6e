/*
 * Prints a toml++ table as TOML text and quotes single strings. toml_document_text first scans the
 * whole document for keys the formatter would write wrongly; without any, it prints the table
 * directly. Otherwise it prints a copy in which those keys are replaced by numbered bare words,
 * then goes through the printed text and puts the quoted keys in their place. The scan must finish
 * before the copy is made, since it settles the prefix that keeps these words apart from real
 * keys.
 */
#include "zub/resource/toml_text.hpp"

#include <charconv>
#include <sstream>
#include <vector>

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

// toml++ 3.3 writes some keys bare that no reader takes so: one holding an apostrophe,
// a line feed or a tab, and one of non-ASCII letters (a form past TOML 1.0, which our
// reader refuses). Such keys are written under a stand-in bare key, which the text
// then gets back as a quoted string.
bool misprinted_key(std::string_view key) {
  for (unsigned char c : key)
    if (c >= 0x80 || c == '\'' || c == '\n' || c == '\t') return true;
  return false;
}

struct StandIns {
  std::string prefix;               // no bare key of the document begins with it
  std::vector<std::string> keys;    // the key each numbered stand-in stands for
};

// Also lengthens `prefix` until no bare key begins with it: a key `zq1` turns "zq" into "zqq". A
// longer prefix cannot match a key already passed, so one walk is enough, but it must reach every
// key; hence the recursive call stands before `|| found`, where it is not skipped.
bool has_misprinted_key(const toml::node& node, std::string& prefix) {
  bool found = false;
  auto key_seen = [&](std::string_view k) {
    if (misprinted_key(k)) found = true;
    else
      while (k.starts_with(prefix)) prefix += 'q';
  };
  if (const toml::table* t = node.as_table()) {
    for (const auto& [k, v] : *t) {
      key_seen(k.str());
      found = has_misprinted_key(v, prefix) || found;
    }
  } else if (const toml::array* a = node.as_array()) {
    for (const toml::node& e : *a) found = has_misprinted_key(e, prefix) || found;
  }
  return found;
}

toml::array with_stand_ins(const toml::array& from, StandIns& s);

toml::table with_stand_ins(const toml::table& from, StandIns& s) {
  toml::table out;
  // The copy must keep the inline flag, which the formatter goes by for its layout.
  out.is_inline(from.is_inline());
  for (const auto& [k, v] : from) {
    std::string key(k.str());
    if (misprinted_key(key)) {
      s.keys.push_back(std::move(key));
      key = s.prefix + std::to_string(s.keys.size() - 1);
    }
    if (const toml::table* t = v.as_table()) out.insert(key, with_stand_ins(*t, s));
    else if (const toml::array* a = v.as_array()) out.insert(key, with_stand_ins(*a, s));
    else v.visit([&](const auto& value) { out.insert(key, value); });
  }
  return out;
}

toml::array with_stand_ins(const toml::array& from, StandIns& s) {
  toml::array out;
  for (const toml::node& e : from) {
    if (const toml::table* t = e.as_table()) out.push_back(with_stand_ins(*t, s));
    else if (const toml::array* a = e.as_array()) out.push_back(with_stand_ins(*a, s));
    else e.visit([&](const auto& value) { out.push_back(value); });
  }
  return out;
}

// The text with each stand-in (a bare word outside strings) put back as its quoted key.
std::string put_back(std::string_view text, const StandIns& s) {
  std::string out;
  out.reserve(text.size() + 16);
  // Following '"' and backslash is enough to tell strings apart, because toml_document_text turns
  // off literal and multi-line strings.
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
    } else if (ascii_bare_key_byte(c)) {
      std::size_t end = i;
      while (end < text.size() && ascii_bare_key_byte(static_cast<unsigned char>(text[end]))) ++end;
      const std::string_view word = text.substr(i, end - i);
      std::size_t n = 0;
      const char* digits = word.data() + s.prefix.size();
      const char* last = word.data() + word.size();
      // The digits must fill the rest of the word and be a known index: with prefix "zq" and two
      // keys, `zq1` is replaced, while `zq2` and `zq1a` would stay.
      if (word.size() > s.prefix.size() && word.starts_with(s.prefix) &&
          std::from_chars(digits, last, n).ptr == last && n < s.keys.size())
        out += toml_string(s.keys[n]);
      else
        out += word;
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
  StandIns stand_ins{"zq", {}};
  std::ostringstream out;
  if (!has_misprinted_key(document, stand_ins.prefix)) {
    out << toml::toml_formatter(document, flags);
    return std::move(out).str();
  }
  out << toml::toml_formatter(with_stand_ins(document, stand_ins), flags);
  return put_back(std::move(out).str(), stand_ins);
}

}  // namespace zub::resource
