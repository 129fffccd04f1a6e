#include "zub/quib/chat.hpp"

#include <limits>

#include "zub/core/text.hpp"
#include "zub/json/record.hpp"
#include "zub/json/writer.hpp"

namespace zub::json {

template <>
struct Enum<quib::ChatRole> {
  static constexpr std::array<std::string_view, 2> names = {"user", "assistant"};
};

template <>
struct Record<quib::ChatMessage> {
  static constexpr std::string_view name = "ChatMessage";
  static constexpr auto fields =
      std::make_tuple(field("role", &quib::ChatMessage::role), field("content", &quib::ChatMessage::content));
};

template <>
struct Record<quib::ChatRequest> {
  static constexpr std::string_view name = "ChatRequest";
  static constexpr auto fields = std::make_tuple(
      field("mode", &quib::ChatRequest::mode), field("messages", &quib::ChatRequest::messages),
      field("context", &quib::ChatRequest::context).omit_empty(), field("stream", &quib::ChatRequest::stream));
};

}  // namespace zub::json

namespace zub::quib {

namespace {

const json::Value* member(const json::Value& object, std::string_view key) { return object.find(key); }

std::string text_member(const json::Value& object, std::string_view key) {
  const json::Value* v = member(object, key);
  return v && v->is_string() ? v->as_string() : std::string();
}

std::int64_t credits_of(const json::Value* v) {
  if (!v) return 0;
  if (v->kind() == json::Value::Kind::Int) return v->as_int();
  if (v->kind() == json::Value::Kind::UInt && v->as_uint() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(v->as_uint());
  return 0;
}

}  // namespace

std::string_view chat_role_name(ChatRole role) { return json::enum_name(role); }

std::string chat_request_body(const ChatRequest& request) {
  ChatRequest sent = request;
  sent.stream = true;
  json::Writer w(json::Layout::Pretty);
  json::write_record(w, sent);
  return w.take();
}

ChatLineResult parse_chat_event(std::string_view text) {
  auto parsed = json::from_text<json::Value>(text);
  if (!parsed || !parsed->is_object() || parsed->as_object().empty()) return std::monostate{};
  const json::Value& v = *parsed;
  if (const json::Value* error = member(v, "error")) {
    QuibError e;
    e.status = 200;
    const json::Value* code = error->is_object() ? member(*error, "code") : nullptr;
    const json::Value* message = error->is_object() ? member(*error, "message") : nullptr;
    e.code = code && code->is_string() ? code->as_string() : "error";
    e.message = message && message->is_string() ? message->as_string() : "Quib got confused. Try again.";
    return e;
  }
  if (const json::Value* delta = member(v, "delta"); delta && delta->is_string())
    return QuibEvent{event::Delta{delta->as_string()}};
  if (member(v, "start"))
    return QuibEvent{event::Start{text_member(v, "mode"), text_member(v, "mood"), text_member(v, "model")}};
  if (member(v, "done")) {
    event::Done done;
    done.credits = credits_of(member(v, "credits"));
    if (const json::Value* b = member(v, "balance")) {
      if (auto balance = balance_from_value(*b)) done.balance = std::move(*balance);
    }
    return QuibEvent{std::move(done)};
  }
  return std::monostate{};
}

LineOutcome chat_line(std::string_view line, const std::function<void(QuibEvent)>& forward,
                      const std::atomic<bool>& cancel) {
  if (!line.starts_with("data: ")) return {};
  ChatLineResult r = parse_chat_event(line.substr(6));
  if (auto* error = std::get_if<QuibError>(&r)) return {true, std::move(*error)};
  auto* event = std::get_if<QuibEvent>(&r);
  if (!event) return {};
  const bool done = std::holds_alternative<event::Done>(*event);
  forward(std::move(*event));
  return {done || cancel.load(std::memory_order_relaxed), std::nullopt};
}

Result<bool> ChatLines::deliver(std::string_view text, const LineFn& line) {
  if (text.ends_with('\r')) text.remove_suffix(1);
  if (!is_valid_utf8(text)) return fail("a line of the answer is not valid UTF-8");
  return line(text);
}

Result<bool> ChatLines::feed(std::string_view bytes, const LineFn& line) {
  while (!bytes.empty()) {
    std::size_t nl = bytes.find('\n');
    std::size_t take = nl == std::string_view::npos ? bytes.size() : nl;
    if (pending_.size() + take > chat_line_limit)
      return fail("a line of the answer is longer than {} bytes", chat_line_limit);
    if (nl == std::string_view::npos) {
      pending_.append(bytes);
      return true;
    }
    bool go;
    if (pending_.empty()) {
      auto r = deliver(bytes.substr(0, nl), line);
      if (!r) return r;
      go = *r;
    } else {
      pending_.append(bytes.substr(0, nl));
      std::string whole = std::move(pending_);
      pending_.clear();
      auto r = deliver(whole, line);
      if (!r) return r;
      go = *r;
    }
    if (!go) return false;
    bytes.remove_prefix(nl + 1);
  }
  return true;
}

Result<bool> ChatLines::finish(const LineFn& line) {
  if (pending_.empty()) return true;
  std::string last = std::move(pending_);
  pending_.clear();
  return deliver(last, line);
}

}  // namespace zub::quib
