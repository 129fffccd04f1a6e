#include "zub/x/helpers.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zub::x {

std::vector<XValue> copy_value_list(std::span<const XValue> elements) {
  return std::vector<XValue>(elements.begin(), elements.end());
}

namespace {

// The start, less one, of the greatest suffix of `x` in byte order (or in the
// opposite order), with that suffix's period. The start may be "-1": the
// arithmetic wraps on purpose.
std::pair<std::size_t, std::size_t> greatest_suffix(std::string_view x, bool opposite) {
  std::size_t before = std::size_t(-1), at = 0, k = 1, period = 1;
  while (at + k < x.size()) {
    const unsigned char a = x[before + k], b = x[at + k];
    if (a == b) {
      if (k == period) {
        at += period;
        k = 1;
      } else {
        ++k;
      }
    } else if (opposite ? a < b : a > b) {
      at += k;
      k = 1;
      period = at - before;
    } else {
      before = at++;
      k = period = 1;
    }
  }
  return {before, period};
}

// How many of the first `n` bytes of `a` and `b` are equal, eight at a time:
// a long pattern that nearly matches is compared at the speed of memory.
std::size_t same_bytes(const unsigned char* a, const unsigned char* b, std::size_t n) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= n; i += 8) {
      std::uint64_t wa, wb;
      std::memcpy(&wa, a + i, 8);
      std::memcpy(&wb, b + i, 8);
      if (wa != wb) return i + std::size_t(std::countr_zero(wa ^ wb) / 8);
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

void TextSearch::split() {
  const std::string_view pattern = pattern_;
  const std::size_t m = pattern.size();
  // The critical split is the later of the two greatest suffixes' starts.
  auto [a, period_a] = greatest_suffix(pattern, false);
  auto [b, period_b] = greatest_suffix(pattern, true);
  const std::size_t before = a + 1 > b + 1 ? a : b;
  const std::size_t period = a + 1 > b + 1 ? period_a : period_b;
  split_ = before + 1;
  periodic_ = pattern.substr(0, split_) == pattern.substr(period, split_);
  period_ = periodic_ ? period : std::max(split_ - 1, m - split_) + 1;
}

std::size_t TextSearch::find(std::string_view text, std::size_t from) const {
  const std::size_t m = pattern_.size(), n = text.size();
  if (from > n || n - from < m) return std::string_view::npos;
  if (m == 0) return from;
  const auto* x = reinterpret_cast<const unsigned char*>(pattern_.data());
  const auto* y = reinterpret_cast<const unsigned char*>(text.data());
  if (m == 1) {
    const void* hit = std::memchr(y + from, x[0], n - from);
    return hit ? std::size_t(static_cast<const unsigned char*>(hit) - y) : std::string_view::npos;
  }
  const std::size_t last = n - m;
  if (m <= kShortPattern) {
    // Each place the first byte matches is tried whole: at most kShortPattern
    // bytes a place, which costs less than the split's set-up on the short
    // patterns scripts mostly look for.
    for (std::size_t j = from; j <= last; ++j) {
      const void* hit = std::memchr(y + j, x[0], last - j + 1);
      if (!hit) return std::string_view::npos;
      j = std::size_t(static_cast<const unsigned char*>(hit) - y);
      if (std::memcmp(y + j + 1, x + 1, m - 1) == 0) return j;
    }
    return std::string_view::npos;
  }
  std::size_t j = from, known = 0;  // `known`: the pattern's first bytes already matched at `j`
  while (j <= last) {
    if (known == 0 && y[j + split_] != x[split_]) {
      // Nothing is carried over: go straight to the next place the right half's first byte matches.
      const void* hit = std::memchr(y + j + split_, x[split_], last - j + 1);
      if (!hit) return std::string_view::npos;
      j = std::size_t(static_cast<const unsigned char*>(hit) - y) - split_;
    }
    std::size_t i = std::max(split_, known);
    i += same_bytes(x + i, y + j + i, m - i);
    if (i < m) {
      j += i - split_ + 1;
      known = 0;
      continue;
    }
    i = split_;
    while (i > known && x[i - 1] == y[j + i - 1]) --i;
    if (i <= known) return j;
    j += period_;
    known = periodic_ ? m - period_ : 0;
  }
  return std::string_view::npos;
}

std::vector<XValue> split_text(std::string_view text, std::string_view separator) {
  return *split_text_within(text, separator, SIZE_MAX);
}

std::optional<std::vector<XValue>> split_text_within(std::string_view text, std::string_view separator,
                                                     std::size_t max_pieces) {
  std::vector<XValue> pieces;
  if (separator.empty()) {
    // Around every character: an empty piece, each character, an empty piece.
    if (max_pieces < 2 || text_character_count(text) > max_pieces - 2) return std::nullopt;
    pieces.push_back(XValue::string(std::string_view{}));
    for (XValue& c : text_characters(text)) pieces.push_back(std::move(c));
    pieces.push_back(XValue::string(std::string_view{}));
    return pieces;
  }
  const TextSearch search(separator);
  std::size_t start = 0;
  for (;;) {
    if (pieces.size() >= max_pieces) return std::nullopt;
    std::size_t at = search.find(text, start);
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

std::vector<XValue> text_characters(std::string_view text, const std::function<XValue(std::string_view)>& make) {
  std::vector<XValue> chars;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = character_length(text, i);
    chars.push_back(make ? make(text.substr(i, len)) : XValue::string(text.substr(i, len)));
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
  const TextSearch search(separator);
  std::size_t n = 1;
  for (std::size_t at = search.find(text); at != std::string_view::npos; at = search.find(text, at + separator.size()))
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
  // Made at their places in one go: no test of room per key.
  std::vector<XValue> keys(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) keys[i] = XValue::string(entries[i].key);
  return keys;
}

XValue remove_list_element(std::vector<XValue>& elements, std::size_t position) {
  XValue removed = std::move(elements[position]);
  elements.erase(elements.begin() + std::ptrdiff_t(position));
  return removed;
}

ObjectEntry remove_object_entry(ObjectEntries& entries, std::size_t position) { return entries.take(position); }

}  // namespace zub::x
