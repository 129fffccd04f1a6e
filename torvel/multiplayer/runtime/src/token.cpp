#include "zub/multiplayer/token.hpp"

#include <unistd.h>

#include <chrono>
#include <random>

#include <fmt/format.h>

#include "zub/json/reader.hpp"
#include "zub/json/writer.hpp"
#include "zub/http/client.hpp"
#include "zub/http/url.hpp"

namespace zub::multiplayer {
namespace {

std::uint64_t keyed_hash(std::uint64_t k0, std::uint64_t k1, std::uint64_t value) {
  // splitmix64 finaliser over the keyed value.
  std::uint64_t z = value ^ k0;
  z += 0x9E3779B97F4A7C15ull + k1;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t random_key() {
  std::random_device rd;
  return (std::uint64_t(rd()) << 32) | rd();
}

Result<std::string> fetch(const std::string& url, const std::string& environment, const std::string& sid,
                          const HttpAgent& agent) {
  if (url.empty()) return fail("set the backend token URL in Project → Multiplayer");
  auto parsed = http::parse_url(url);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https"))
    return std::unexpected(Error("token request failed", Error(fmt::format("URL error: not an http(s) address: {}",
                                                                           http::without_user_info(url)))));
  // The token is a credential: plain http only to this machine.
  if (auto safe = http::check_token_transport(*parsed); !safe)
    return std::unexpected(Error("token request failed", safe.error()));

  http::Agent client;
  client.user_agent = agent.user_agent;
  client.timeout = client.connect_timeout = std::chrono::seconds(agent.timeout_seconds);
  client.max_redirects = 0;
  http::Request request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/json; charset=utf-8"}};
  request.body = token_request_body(environment, sid);
  auto answer = http::send(client, request);
  if (!answer) return std::unexpected(Error("token request failed", answer.error()));
  if (answer->status() >= 400) return fail("http status: {}", answer->status());
  // A reply is a few hundred bytes; one that grows past the limit is refused as it arrives.
  auto body = answer->read_all(kMaxTokenReplyBytes);
  if (!body && answer->over_limit())
    return std::unexpected(
        Error("token request failed", Error(fmt::format("the reply is larger than {} KiB", kMaxTokenReplyBytes / 1024))));
  if (!body) return std::unexpected(Error("token request failed", body.error()));
  return token_from_reply(*body);
}

}  // namespace

std::string make_run_id() {
  static const std::uint64_t k[4] = {random_key(), random_key(), random_key(), random_key()};
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  auto secs = std::uint64_t(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  auto nanos = std::uint32_t((now - std::chrono::seconds(secs)).count() % 1000000000);
  std::uint64_t first = keyed_hash(k[0], k[1], std::uint32_t(::getpid()));
  std::uint64_t second = keyed_hash(k[2], k[3], keyed_hash(k[2], k[3], secs) ^ nanos);
  return fmt::format("p-{:016x}{:08x}", first, second);
}

std::string token_request_body(const std::string& environment, const std::string& sid) {
  json::Object o;
  o["environment"] = environment;
  o["sid"] = sid;
  return json::to_string(json::Value(std::move(o)), json::Layout::Pretty);
}

Result<std::string> token_from_reply(std::string_view body) {
  auto value = json::parse(body);
  if (!value) return std::unexpected(Error("token reply is not JSON", value.error()));
  if (const json::Value* token = value->find("token"); token && token->is_string()) return token->as_string();
  if (const json::Value* error = value->find("error"); error && error->is_object() && !error->as_object().empty()) {
    // An empty message would be a failure that says nothing; the general one follows.
    if (const json::Value* message = error->find("message"); message && message->is_string() && !message->as_string().empty())
      return fail(message->as_string());
  }
  return fail("no token in the reply");
}

realtime::TokenProvider make_token_provider(std::string token_url, std::string environment, std::string sid,
                                            std::shared_ptr<const HttpAgent> agent) {
  return std::make_shared<const std::function<Result<std::string>()>>(
      [url = std::move(token_url), env = std::move(environment), sid = std::move(sid), agent = std::move(agent)] {
        return fetch(url, env, sid, *agent);
      });
}

}  // namespace zub::multiplayer
