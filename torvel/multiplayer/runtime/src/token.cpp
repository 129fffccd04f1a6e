#include "zub/multiplayer/token.hpp"

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <random>

#include <curl/curl.h>
#include <fmt/format.h>

#include "zub/json/reader.hpp"
#include "zub/json/writer.hpp"
#include "zub/realtime/url.hpp"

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

// A reply is a few hundred bytes; one that grows past the limit is refused as it
// arrives (a short count makes the HTTP client stop the transfer).
struct Reply {
  std::string body;
  bool too_large = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  auto& reply = *static_cast<Reply*>(out);
  std::size_t n = size * count;
  if (n > kMaxTokenReplyBytes - reply.body.size()) {
    reply.too_large = true;
    return 0;
  }
  reply.body.append(data, n);
  return n;
}

Result<std::string> fetch(const std::string& url, const std::string& environment, const std::string& sid,
                          const HttpAgent& agent) {
  if (url.empty()) return fail("set the backend token URL in Project → Multiplayer");
  auto parsed = realtime::parse_url(url);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https"))
    return std::unexpected(Error("token request failed", Error(fmt::format("URL error: not an http(s) address: {}",
                                                                           realtime::without_user_info(url)))));
  // The token is a credential: plain http only to this machine.
  if (auto safe = realtime::check_token_transport(*parsed); !safe)
    return std::unexpected(Error("token request failed", safe.error()));

  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("token request failed: cannot start the HTTP client");
  std::string body = token_request_body(environment, sid);
  Reply reply;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> header_list(headers, curl_slist_free_all);
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, long(body.size()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT, agent.timeout_seconds);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply);
  CURLcode rc = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if ((rc == CURLE_OK || reply.too_large) && status >= 400) return fail("http status: {}", status);
  if (reply.too_large)
    return std::unexpected(
        Error("token request failed", Error(fmt::format("the reply is larger than {} KiB", kMaxTokenReplyBytes / 1024))));
  if (rc != CURLE_OK) return std::unexpected(Error("token request failed", Error(curl_easy_strerror(rc))));
  return token_from_reply(reply.body);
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
    if (const json::Value* message = error->find("message"); message && message->is_string())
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
