#pragma once
// Interface markup: the element tree of a `.xui` document, the parser that reads
// it (or says where it is broken), the writer that turns a tree back into text,
// and the small tree queries the rest of the module and the editor use.
//
//   auto root = parse_document(text);          // Element or ParseError
//   std::string out; write_element(*root, 0, out);
//
// Element text is kept as an ordinary attribute keyed "_text". Offsets are bytes
// into the UTF-8 text the tree was parsed from; editing a tree leaves them alone.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::xui {

struct AttributeSpan {
  std::uint64_t name_start = 0;
  std::uint64_t end = 0;          // where scanning resumed after the attribute
  std::uint64_t value_start = 0;
  std::uint64_t value_end = 0;
  friend bool operator==(const AttributeSpan&, const AttributeSpan&) = default;
};

struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // document order, duplicates kept
  std::vector<Element> children;
  std::vector<std::optional<AttributeSpan>> attribute_spans;  // one per attribute; none for "_text"
  std::uint64_t start = 0;           // the '<' of the start tag
  std::uint64_t end = 0;             // just past the element's last '>'
  std::uint64_t attributes_end = 0;  // just past the last attribute (or the name)
  std::uint64_t close_start = 0;     // the '<' of the end tag, or the '/' of a self-closing tag
  std::uint64_t close_end = 0;
  bool self_closing = false;
  friend bool operator==(const Element&, const Element&) = default;
};

struct ParseError {
  std::string message;
  std::uint64_t offset = 0;
  std::uint64_t line = 1;
  std::uint64_t column = 1;
  // "line L, column C: message"
  std::string text() const;
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

// A document text that parsed and whose root is <interface>.
struct Interface {
  std::string source;
};

// Elements open inside each other at most; deeper markup is refused, since every
// walk over a tree (layout, writing, copying) recurses once per level.
inline constexpr std::size_t max_element_depth = 256;

std::expected<Element, ParseError> parse_document(std::string_view text);
Result<Interface> parse_interface(std::string_view text);

// The byte offset of the first character a name may not hold (a quote, `=`, `<`, `>`,
// `/`, whitespace or a control character), none when the name can be written back.
// The parser refuses such element and attribute names, and names of elements that
// begin with `!` or `?`, so that every tree it returns writes to text that reads back.
std::optional<std::size_t> name_fault(std::string_view name);

// Equal names, attributes and children, ignoring source positions: a written tree
// read back is the same content.
bool same_content(const Element& a, const Element& b);

// Appends the element and its subtree, indented by depth × two spaces.
void write_element(const Element& element, std::uint64_t depth, std::string& out);
std::string write_document(const Element& root);

// Line and column (both from 1; columns in characters) of a byte offset.
std::pair<std::uint64_t, std::uint64_t> line_and_column(std::string_view text, std::uint64_t offset);
std::string decode_entities(std::string_view text);
std::string escape_attribute(std::string_view text);
std::string escape_text(std::string_view text);

std::optional<std::string_view> element_attr(const Element& element, std::string_view key);
// The first `id`, none when absent or empty.
std::optional<std::string_view> element_id(const Element& element);
// Words of the first `class`, else of the first `name`.
std::vector<std::string_view> element_classes(const Element& element);
// Pre-order search by first `id`.
Element* find_element_by_id(Element& root, std::string_view id);
const Element* find_element_by_id(const Element& root, std::string_view id);
// Removes the first matching direct child, else searches each child's subtree.
bool remove_element_by_id(Element& root, std::string_view id);
// Replaces the first attribute of that key, or appends one without a source position.
void set_attribute(Element& element, std::string_view key, std::string value);

}  // namespace zub::xui
