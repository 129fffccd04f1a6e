#pragma once
// Small operations on x values behind the list, text and object methods,
// GRAB and RANGE. Each fixes something scripts can see: which values a copy
// shares, how text is split and walked, and in which order keys come.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/x/ast.hpp"  // type_spec_name
#include "zub/x/value.hpp"

namespace zub::x {

// A new list of the same values: plain values copied, shared ones (texts,
// lists, objects, instances, ...) shared. Changing one list's membership
// leaves the other alone; a list held inside is the same list in both.
std::vector<XValue> copy_value_list(std::span<const XValue> elements);

// Finds one pattern in texts in time linear in the text's and the pattern's
// lengths and in constant memory, whatever they hold (the two-way search): a
// long pattern that nearly matches everywhere costs what reading the text
// does, not the text's length times the pattern's. Bytes are compared as they
// are. The pattern's bytes are not copied; they must outlive the search.
class TextSearch {
 public:
  explicit TextSearch(std::string_view pattern) : pattern_(pattern) {
    if (pattern.size() > kShortPattern) split();
  }
  // Offset of the first occurrence beginning at or after `from`, npos when
  // there is none. An empty pattern occurs at `from` itself.
  std::size_t find(std::string_view text, std::size_t from = 0) const;
  std::string_view pattern() const { return pattern_; }

 private:
  // Patterns this short are tried at each place their first byte matches:
  // still linear, with no set-up.
  static constexpr std::size_t kShortPattern = 16;
  // Works out the critical split of a longer pattern.
  void split();
  std::string_view pattern_;
  std::size_t split_ = 0;   // where the right half of the pattern begins
  std::size_t period_ = 1;  // how far a match found wanting moves on
  bool periodic_ = false;   // after such a move the pattern's first bytes are known to match
};

// Every piece between non-overlapping occurrences of the separator, empty
// pieces included. An empty separator splits around every character
// ("ab" gives "", "a", "b", ""). Bytes are compared as they are.
std::vector<XValue> split_text(std::string_view text, std::string_view separator);
// The same, or none when that would make more than `max_pieces` pieces
// (found before any beyond the limit is made).
std::optional<std::vector<XValue>> split_text_within(std::string_view text, std::string_view separator,
                                                     std::size_t max_pieces);

// One STRING per Unicode character, in order; `make`, when given, makes the
// STRING of one character (an interpreter keeps one per ASCII character).
std::vector<XValue> text_characters(std::string_view text,
                                    const std::function<XValue(std::string_view)>& make = {});
// How many pieces text_characters and split_text would make, without making them.
std::size_t text_character_count(std::string_view text);
std::size_t split_count(std::string_view text, std::string_view separator);

// The display text of each element (a STRING without quotes).
std::vector<std::string> element_texts(std::span<const XValue> elements);

// INTEGERs start, start + 1, ..., end - 1; empty when start >= end. The
// caller keeps the count within its own limit.
std::vector<XValue> integer_range(std::int64_t start, std::int64_t end);

// One STRING per entry, sharing the key text, in entry order.
std::vector<XValue> object_key_list(std::span<const ObjectEntry> entries);

// Takes the element at `position` (inside the list) out, keeping the order
// of the rest.
XValue remove_list_element(std::vector<XValue>& elements, std::size_t position);
ObjectEntry remove_object_entry(ObjectEntries& entries, std::size_t position);

}  // namespace zub::x
