#include "zub/x/helpers.hpp"

namespace zub::x {

std::vector<XValue> copy_value_list(std::span<const XValue> elements) {
  return std::vector<XValue>(elements.begin(), elements.end());
}

std::vector<XValue> split_text(std::string_view text, std::string_view separator) {
  std::vector<XValue> pieces;
  if (separator.empty()) {
    // Around every character: an empty piece, each character, an empty piece.
    pieces.push_back(XValue::string(std::string_view{}));
    for (XValue& c : text_characters(text)) pieces.push_back(std::move(c));
    pieces.push_back(XValue::string(std::string_view{}));
    return pieces;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    pieces.push_back(XValue::string(text.substr(start, at - start)));
    start = at + separator.size();
  }
  pieces.push_back(XValue::string(text.substr(start)));
  return pieces;
}

namespace {

// The length of the character at `i`: its lead byte's count, continuation bytes only;
// a sequence cut off at the end stays one piece.
std::size_t character_length(std::string_view text, std::size_t i) {
  unsigned char b = text[i];
  std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  std::size_t len = 1;
  while (len < n && i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
  return len;
}

}  // namespace

std::vector<XValue> text_characters(std::string_view text) {
  std::vector<XValue> chars;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = character_length(text, i);
    chars.push_back(XValue::string(text.substr(i, len)));
    i += len;
  }
  return chars;
}

std::size_t text_character_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); i += character_length(text, i)) ++n;
  return n;
}

std::size_t split_count(std::string_view text, std::string_view separator) {
  if (separator.empty()) return text_character_count(text) + 2;
  std::size_t n = 1;
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, at + separator.size()))
    ++n;
  return n;
}

std::vector<std::string> element_texts(std::span<const XValue> elements) {
  std::vector<std::string> texts;
  texts.reserve(elements.size());
  for (const XValue& e : elements) texts.push_back(fmt_x_value(e));
  return texts;
}

std::vector<XValue> integer_range(std::int64_t start, std::int64_t end) {
  std::vector<XValue> out;
  if (start >= end) return out;
  out.reserve(std::size_t(std::uint64_t(end) - std::uint64_t(start)));
  for (std::int64_t i = start; i < end; ++i) out.push_back(XValue::integer(i));
  return out;
}

std::vector<XValue> object_key_list(std::span<const ObjectEntry> entries) {
  std::vector<XValue> keys;
  keys.reserve(entries.size());
  for (const ObjectEntry& e : entries) keys.push_back(XValue::string(e.key));
  return keys;
}

XValue remove_list_element(std::vector<XValue>& elements, std::size_t position) {
  XValue removed = std::move(elements[position]);
  elements.erase(elements.begin() + std::ptrdiff_t(position));
  return removed;
}

ObjectEntry remove_object_entry(std::vector<ObjectEntry>& entries, std::size_t position) {
  ObjectEntry removed = std::move(entries[position]);
  entries.erase(entries.begin() + std::ptrdiff_t(position));
  return removed;
}

}  // namespace zub::x
