// The chat answer's "data: " lines: any bytes, cut into pieces anywhere, give the same
// events as the whole answer, never a line past the limit, and stop after a Done.

#include <vector>

#include "fuzz_check.hpp"
#include "zub/quib/chat.hpp"

using namespace zub;

namespace {

struct Seen {
  std::vector<quib::QuibEvent> events;
  bool failed = false;
  bool read_error = false;
};

Seen run(std::string_view body, std::size_t piece) {
  Seen out;
  std::atomic<bool> cancel{false};
  quib::ChatLines lines;
  auto on_line = [&](std::string_view line) {
    fuzz::check(line.size() <= quib::chat_line_limit, "a line past the limit", line.substr(0, 64));
    auto o = quib::chat_line(line, [&](quib::QuibEvent e) { out.events.push_back(std::move(e)); }, cancel);
    if (o.error) out.failed = true;
    return !o.stop;
  };
  for (std::size_t at = 0; at < body.size(); at += piece) {
    auto r = lines.feed(body.substr(at, piece), on_line);
    if (!r) {
      out.read_error = true;
      return out;
    }
    if (!*r) return out;
  }
  if (!lines.finish(on_line)) out.read_error = true;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body = fuzz::as_text(data, size);
  Seen whole = run(body, body.size() + 1);
  Seen pieces = run(body, 3);
  fuzz::check(whole.events == pieces.events, "pieces gave other events", body);
  fuzz::check(whole.failed == pieces.failed && whole.read_error == pieces.read_error, "pieces ended otherwise", body);
  for (std::size_t i = 0; i + 1 < whole.events.size(); ++i)
    fuzz::check(!std::holds_alternative<quib::event::Done>(whole.events[i]), "an event after Done", body);
  return 0;
}
