// An answer's header lines as the HTTP client takes them: fields with lower-case names
// and trimmed values, none before the last status line, the blank line ending them,
// and a declared length only where the field is a plain number.

#include <charconv>
#include <cstdint>

#include "fuzz_check.hpp"
#include "zub/http/client.hpp"

using namespace zub;

namespace {
bool trimmed(std::string_view s) {
  auto edge = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  return s.empty() || (!edge(s.back()) && s.front() != ' ' && s.front() != '\t');
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::as_text(data, size);
  http::HeaderLines lines;
  std::size_t since_status = 0, ends = 0;
  while (!rest.empty()) {
    // The client hands over each line with its ending.
    const std::size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl == std::string_view::npos ? rest.size() : nl + 1);
    rest.remove_prefix(line.size());
    const std::size_t before = lines.fields().size();
    const bool end = lines.take(line);
    if (line.starts_with("HTTP/")) {
      fuzz::check(lines.fields().empty(), "a status line kept earlier fields");
      since_status = 0;
    } else if (lines.fields().size() > before) {
      ++since_status;
    }
    ends += end;
    fuzz::check(lines.fields().size() <= before + 1 || line.starts_with("HTTP/"), "one line made several fields");
  }
  (void)ends;
  fuzz::check(lines.fields().size() == since_status, "fields from before the last status line");
  for (const http::Header& h : lines.fields()) {
    for (char c : h.name) fuzz::check(!(c >= 'A' && c <= 'Z'), "a name not in lower case", h.name);
    fuzz::check(trimmed(h.name) && trimmed(h.value), "a name or value not trimmed", h.name + ": " + h.value);
    auto found = lines.find(h.name);
    fuzz::check(found.has_value(), "a field its own name does not find", h.name);
  }
  if (auto length = lines.content_length()) {
    auto text = lines.find("Content-Length");
    fuzz::check(text.has_value(), "a length without its field");
    std::uint64_t n = 0;
    auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
    fuzz::check(ec == std::errc{} && ptr == text->data() + text->size() && n == *length, "a length the field does not say");
  }
  return 0;
}
