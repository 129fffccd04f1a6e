#pragma once
// One exchange with the assistant: the request that goes to "/quib/chat" and the
// "data: " lines of its answer, each carrying one small JSON event.
//
//   ChatLines lines;
//   lines.feed(chunk, [&](std::string_view line) { return !chat_line(line, forward, cancel).stop; });

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/quib/error.hpp"
#include "zub/quib/records.hpp"

namespace zub::quib {

enum class ChatRole : std::uint8_t { User, Assistant };
// "user" or "assistant".
std::string_view chat_role_name(ChatRole role);

// One turn of the conversation as the service reads it.
struct ChatMessage {
  ChatRole role = ChatRole::User;
  std::string content;
  friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

struct ChatRequest {
  std::string mode;
  std::vector<ChatMessage> messages;
  std::optional<std::string> context;  // left out of the body when none
  bool stream = true;
  friend bool operator==(const ChatRequest&, const ChatRequest&) = default;
};

// The request body: members in the order mode, messages, context, stream, indented
// by two spaces; `stream` is always true in what is sent.
std::string chat_request_body(const ChatRequest& request);

namespace event {
struct Start {
  std::string mode, mood, model;
  friend bool operator==(const Start&, const Start&) = default;
};
struct Delta {
  std::string text;
  friend bool operator==(const Delta&, const Delta&) = default;
};
struct Done {
  std::int64_t credits = 0;
  Balance balance;
  friend bool operator==(const Done&, const Done&) = default;
};
}  // namespace event
using QuibEvent = std::variant<event::Start, event::Delta, event::Done>;

// What one event line says: nothing (the line is ignored), an event or the error
// that ends the exchange.
using ChatLineResult = std::variant<std::monostate, QuibEvent, QuibError>;

// The text after "data: ": "error" first, then a text "delta", then "start", then "done".
ChatLineResult parse_chat_event(std::string_view text);

// What one line of the answer does to the exchange.
struct LineOutcome {
  bool stop = false;                // the exchange ends after this line
  std::optional<QuibError> error;  // and fails with this
};
// A "data: " line's event goes to `forward`; the exchange stops after a Done event or
// when `cancel` is found set after forwarding. Other lines are ignored.
LineOutcome chat_line(std::string_view line, const std::function<void(QuibEvent)>& forward,
                      const std::atomic<bool>& cancel);

// A line of the stream may not grow past this; a longer one ends the chat as a
// network failure instead of growing memory without bound.
inline constexpr std::size_t chat_line_limit = std::size_t(1) << 20;

// A reply ends after this much text or this many events: what came is kept, and the
// chat fails with the code "reply_too_long" (the panel closes the reply with its
// message). A service that goes on streaming takes no more memory or time than that.
inline constexpr std::size_t quib_reply_limit = std::size_t(4) << 20;
inline constexpr std::size_t quib_reply_events = std::size_t(1) << 20;
inline constexpr std::string_view reply_too_long_code = "reply_too_long";
inline constexpr std::string_view reply_too_long_text = "The reply was longer than 4 MiB, so the rest of it was left out.";

// Cuts the answer's bytes into lines at "\n" (a "\r" before it belongs to the
// ending). `line` gets each complete line and returns whether to go on.
class ChatLines {
 public:
  using LineFn = std::function<bool(std::string_view)>;
  // False once `line` asked to stop; an error for a line over the limit or not UTF-8.
  Result<bool> feed(std::string_view bytes, const LineFn& line);
  // The end of the body: a last line without its "\n" is handed over too.
  Result<bool> finish(const LineFn& line);

 private:
  Result<bool> deliver(std::string_view text, const LineFn& line);
  std::string pending_;
};

}  // namespace zub::quib
