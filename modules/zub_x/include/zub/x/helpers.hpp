#pragma once
// Small operations on x values behind the list, text and object methods,
// GRAB and RANGE. Each fixes something scripts can see: which values a copy
// shares, how text is split and walked, and in which order keys come.

#include <cstddef>
#include <cstdint>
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

// Every piece between non-overlapping occurrences of the separator, empty
// pieces included. An empty separator splits around every character
// ("ab" gives "", "a", "b", ""). Bytes are compared as they are.
std::vector<XValue> split_text(std::string_view text, std::string_view separator);

// One STRING per Unicode character, in order.
std::vector<XValue> text_characters(std::string_view text);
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
ObjectEntry remove_object_entry(std::vector<ObjectEntry>& entries, std::size_t position);

}  // namespace zub::x
