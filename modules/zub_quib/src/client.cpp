#include "zub/quib/client.hpp"

#include <cstdlib>
#include <limits>

#include "zub/core/text.hpp"
#include "zub/json/record.hpp"

namespace zub::quib {

namespace {

constexpr std::string_view json_type = "application/json; charset=utf-8";

// A request of one endpoint. An authorised one with a token goes out only where the
// token may travel (https, or http to a loopback host); elsewhere it is refused here,
// before anything is sent.
std::expected<http::Response, QuibError> send(const QuibClient& client, std::string method, std::string_view path,
                                              bool authorised, std::optional<std::string> body) {
  http::Request request;
  request.method = std::move(method);
  request.url = client.base_url + std::string(path);
  if (body) {
    request.headers.push_back({"content-type", std::string(json_type)});
    request.body = std::move(*body);
  } else if (request.method == "POST") {
    request.headers.push_back({"content-length", "0"});
  }
  if (authorised && client.token) {
    if (!http::token_allowed(request.url, request.url))
      return std::unexpected(quib_network_error("the address must use https"));
    request.bearer_token = client.token;
  }
  auto answer = http::send(client.agent ? *client.agent : quib_agent(), request);
  if (!answer) return std::unexpected(quib_network_error(answer.error().chain()));
  return std::move(*answer);
}

std::string object_body(std::string_view key, std::string_view value) {
  json::Writer w(json::Layout::Pretty);
  w.begin_object();
  w.key(key);
  w.string(value);
  w.end_object();
  return w.take();
}

template <class T>
std::expected<T, QuibError> read_answer(http::Response& answer) {
  auto body = answer.read_all(quib_answer_limit);
  if (!body) return std::unexpected(quib_network_error(body.error().chain()));
  auto record = read_quib_record<T>(*body);
  if (!record) return std::unexpected(quib_network_error(record.error().display()));
  return std::move(*record);
}

}  // namespace

std::string quib_base_url() {
  const char* value = std::getenv("ZUB_QUIB_API");
  if (value && is_valid_utf8(value) && !trim_white_space(value).empty()) return value;
  return std::string(quib_default_base_url);
}

bool quib_base_url_overridden() {
  const char* value = std::getenv("ZUB_QUIB_API");
  return value && is_valid_utf8(value);
}

http::Agent quib_agent() { return http::service_agent(std::string(quib_user_agent), std::chrono::seconds(300)); }

QuibClient new_quib_client(std::string_view base_url, std::optional<std::string> token) {
  while (base_url.ends_with('/')) base_url.remove_suffix(1);
  return QuibClient{std::string(base_url), std::move(token), std::make_shared<const http::Agent>(quib_agent())};
}

QuibClient with_base(QuibClient client, std::string_view base_url) {
  return new_quib_client(base_url, std::move(client.token));
}

QuibClient with_token(QuibClient client, std::optional<std::string> token) {
  return new_quib_client(client.base_url, std::move(token));
}

QuibError quib_status_error(std::uint16_t status, std::string_view body) {
  if (auto e = read_quib_record<ErrorBody>(body))
    return QuibError{std::move(e->error.code), std::move(e->error.message), status, e->error.retry_after};
  return QuibError{fmt::format("http_{}", status), fmt::format("The Zub AI service answered {}.", status), status,
                   std::nullopt};
}

QuibError quib_status_error(http::Response& answer) {
  auto body = answer.read_all(quib_answer_limit);
  std::string text = body && is_valid_utf8(*body) ? std::move(*body) : std::string();
  return quib_status_error(answer.status(), text);
}

std::expected<DeviceStart, QuibError> quib_device_start(const QuibClient& client, std::string_view client_name) {
  auto answer = send(client, "POST", "/device/start", false, object_body("client_name", client_name));
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->success()) return std::unexpected(quib_status_error(*answer));
  return read_answer<DeviceStart>(*answer);
}

std::expected<DevicePoll, QuibError> quib_device_token(const QuibClient& client, std::string_view device_code) {
  auto answer = send(client, "POST", "/device/token", false, object_body("device_code", device_code));
  if (!answer) return std::unexpected(std::move(answer.error()));
  // Read whatever the status: the pending answers come with 400.
  auto body = answer->read_all(quib_answer_limit);
  if (!body) return std::unexpected(quib_network_error(body.error().chain()));
  if (!is_valid_utf8(*body)) return std::unexpected(quib_network_error("the answer is not valid UTF-8"));
  auto value = json::from_text<json::Value>(*body);
  if (!value) return std::unexpected(quib_network_error(value.error().chain()));
  return classify_device_poll(*value);
}

std::expected<Me, QuibError> quib_me(const QuibClient& client) {
  auto answer = send(client, "GET", "/me", true, std::nullopt);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->success()) return std::unexpected(quib_status_error(*answer));
  return read_answer<Me>(*answer);
}

std::expected<std::vector<ModeInfo>, QuibError> quib_modes(const QuibClient& client) {
  auto answer = send(client, "GET", "/quib/modes", true, std::nullopt);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->success()) return std::unexpected(quib_status_error(*answer));
  auto r = read_answer<R>(*answer);
  if (!r) return std::unexpected(std::move(r.error()));
  return std::move(r->modes);
}

std::expected<void, QuibError> quib_logout(const QuibClient& client) {
  auto answer = send(client, "POST", "/logout", true, std::nullopt);
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (answer->success() || answer->status() == 401) return {};
  return std::unexpected(quib_status_error(*answer));
}

std::expected<void, QuibError> send_quib_chat(const QuibClient& client, const ChatRequest& request,
                                              const std::function<void(QuibEvent)>& forward,
                                              const std::atomic<bool>& cancel) {
  auto answer = send(client, "POST", "/quib/chat", true, chat_request_body(request));
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!answer->success()) return std::unexpected(quib_status_error(*answer));

  ChatLines lines;
  std::optional<QuibError> failure;
  std::optional<Error> read_error;
  bool stopped = false;
  // The reply's text and events so far; the delta that passes the limit is cut to it
  // (on a character boundary) and nothing after it is forwarded.
  std::size_t text = 0, events = 0;
  bool too_long = false;
  auto bounded = [&](QuibEvent e) {
    if (auto* d = std::get_if<event::Delta>(&e); d && text + d->text.size() > quib_reply_limit) {
      d->text.resize(utf8_cut(d->text, quib_reply_limit - text));
      too_long = true;
    } else if (++events > quib_reply_events) {
      too_long = true;
      return;
    }
    if (auto* d = std::get_if<event::Delta>(&e)) text += d->text.size();
    forward(std::move(e));
  };
  const std::function<void(QuibEvent)> forward_bounded = bounded;
  auto on_line = [&](std::string_view line) {
    LineOutcome o = chat_line(line, forward_bounded, cancel);
    if (o.error) failure = std::move(o.error);
    if (too_long && !failure)
      failure = QuibError{std::string(reply_too_long_code), std::string(reply_too_long_text), 200, std::nullopt};
    stopped = o.stop || too_long;
    return !stopped;
  };
  auto streamed = answer->stream(std::numeric_limits<std::uint64_t>::max(), [&](std::string_view chunk) {
    auto go = lines.feed(chunk, on_line);
    if (!go) {
      read_error = std::move(go.error());
      return false;
    }
    return *go;
  });
  if (read_error) return std::unexpected(quib_network_error(read_error->chain()));
  if (!streamed) return std::unexpected(quib_network_error(streamed.error().chain()));
  if (!stopped) {
    auto last = lines.finish(on_line);
    if (!last) return std::unexpected(quib_network_error(last.error().chain()));
  }
  if (failure) return std::unexpected(std::move(*failure));
  return {};
}

}  // namespace zub::quib
