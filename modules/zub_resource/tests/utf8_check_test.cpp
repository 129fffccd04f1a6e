// The UTF-8 check of a text split into chunks on several threads, against the walk of
// one thread: the same first error, wherever it falls around a chunk's edge.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "text.hpp"

namespace zub::resource::detail {
namespace {

constexpr std::size_t kChunk = 64;
constexpr std::size_t kWhole = std::numeric_limits<std::size_t>::max();

// Valid text of exactly `size` bytes: two-, three- and four-byte characters between
// ASCII, starting `phase` bytes into the pattern, so that characters straddle the edges.
std::string valid_text(std::size_t size, std::size_t phase) {
  const std::string pattern = "\xF0\x9F\x98\x80" "a\xC3\xA9" "\xE2\x82\xAC" "bc";  // 😀aé€bc
  std::string out;
  for (std::size_t i = phase % pattern.size(); out.size() < size; i = (i + 1) % pattern.size()) {
    const unsigned char c = static_cast<unsigned char>(pattern[i]);
    if ((c & 0xC0) == 0x80) continue;  // a character is taken whole, from its first byte
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (out.size() + n > size) {
      out.append(size - out.size(), 'x');
      break;
    }
    out.append(pattern, i, n);
    i += n - 1;
  }
  return out;
}

TEST(Utf8Check, ChunksFindTheFirstErrorWhereOneThreadDoes) {
  // Sequences that are ill-formed from their first byte on.
  const char* const bad[] = {
      "\x80",              // a continuation byte alone
      "\xBF\xBF\xBF\xBF",  // more continuation bytes than a character has
      "\xC0\xAF",          // overlong
      "\xE0\x80\x80",      // overlong, three bytes
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xE2\x82",          // cut off before ASCII
      "\xF0\x9F\x98",      // cut off, four bytes
      "\xFF",
  };
  const std::size_t edges[] = {kChunk, 2 * kChunk, 5 * kChunk};
  for (const char* b : bad) {
    for (std::size_t edge : edges) {
      for (std::size_t at = edge - 5; at <= edge + 5; ++at) {
        for (std::size_t phase : {0u, 1u, 5u}) {
          SCOPED_TRACE(testing::Message() << "sequence " << testing::PrintToString(std::string(b)) << " at " << at
                                          << " phase " << phase);
          std::string text = valid_text(at, phase) + b + valid_text(6 * kChunk - at, phase);
          ASSERT_EQ(utf8_error_offset(text, kWhole), at);
          EXPECT_EQ(utf8_error_offset(text, kChunk), at);
          // A second error later changes nothing.
          text.replace(text.size() - 3, 1, "\xFF");
          EXPECT_EQ(utf8_error_offset(text, kChunk), at);
        }
      }
    }
  }
}

TEST(Utf8Check, ValidTextStraddlingEveryEdgeIsValid) {
  for (std::size_t phase = 0; phase < 13; ++phase) {
    for (std::size_t size : {3 * kChunk, 3 * kChunk + 1, 7 * kChunk - 2}) {
      const std::string text = valid_text(size, phase);
      ASSERT_EQ(utf8_error_offset(text, kWhole), std::nullopt);
      EXPECT_EQ(utf8_error_offset(text, kChunk), std::nullopt) << "phase " << phase << " size " << size;
    }
  }
}

// A character cut off at the very end, and a text of the default chunks with its error
// just before, at and after the second edge, with the message the check gives.
TEST(Utf8Check, DefaultChunksAndTheEnd) {
  std::string cut = valid_text(4 * kChunk - 2, 0) + "\xE2\x82";
  EXPECT_EQ(utf8_error_offset(cut, kChunk), 4 * kChunk - 2);
  const std::size_t edge = 2 * utf8_check_chunk;
  for (std::size_t at : {edge - 1, edge, edge + 1}) {
    std::string text(3 * utf8_check_chunk, 'a');
    text[at] = '\x80';
    auto found = utf8_error_offset(text);
    ASSERT_EQ(found, at);
    EXPECT_EQ(utf8_error_text(*found), "invalid UTF-8 at byte " + std::to_string(at));
  }
}

}  // namespace
}  // namespace zub::resource::detail
