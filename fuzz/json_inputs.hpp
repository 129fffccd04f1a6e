#pragma once
// A JSON record read from one input in all three kinds (text, bytes and a stream
// handed out `chunk` bytes at a time); the harness fails when they disagree on the
// record or on the error.

#include <span>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "zub/json/record.hpp"

namespace zub::fuzz {

template <class T>
std::expected<T, json::JsonReadError> read_everywhere(std::string_view text, std::size_t chunk) {
  auto from_text = json::read_json_text<T>(text);
  auto from_bytes = json::read_json_bytes<T>(std::as_bytes(std::span(text.data(), text.size())));
  check(from_bytes == from_text, "text and bytes disagree", std::string(text));
  json::MemorySource source(text, chunk);
  auto from_stream = json::read_json_stream<T>(source);
  check(from_stream == from_text, "text and stream disagree", std::string(text));
  return from_text;
}

}  // namespace zub::fuzz
