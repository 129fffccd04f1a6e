#pragma once
// The client of the Torvel registry: where it is, one client per background job, the
// listing, release and remote Hook job requests, and the one error value of every
// request and download.
//
//   auto client = torvel_http_agent(registry_base_url(), quib::load_account_token());
//   auto page = list_torvels(client, {.q = "shader", .page = 1});
//   if (!page) show(page.error().message);            // e.g. "The Torvel API answered 404."
//
// Every call blocks its thread; none touches editor state. The token goes with every
// registry request that may carry it (https, or http to this machine); a plain-http
// registry elsewhere gets no token, and neither does a redirect to another origin.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "zub/http/client.hpp"
#include "zub/http/url.hpp"
#include "zub/json/record.hpp"
#include "zub/torvel/registry.hpp"
#include "zub/torvel/release.hpp"

namespace zub::torvel {

// The maker's registry, used when ZUB_TORVEL_API is unset or blank.
inline constexpr std::string_view default_registry_base = "https://zub.dev/api/v1";

// Body limits of registry answers.
inline constexpr std::uint64_t max_answer_bytes = 33'554'432;        // listings, releases, links
inline constexpr std::uint64_t max_job_answer_bytes = 1'048'576;     // remote Hook job answers
inline constexpr std::uint64_t max_error_answer_bytes = 10'485'760;  // error bodies of a GET

struct RegistryClient {
  std::string base;  // without trailing "/"
  std::optional<std::string> token;
  http::Agent agent;
};

struct RegistryError {
  std::string code;  // "network", "http_{status}", the registry's own, "too_large", "download"
  std::string message;
  std::uint16_t status = 0;
  friend bool operator==(const RegistryError&, const RegistryError&) = default;
};

template <class T>
using RegistryResult = std::expected<T, RegistryError>;

struct ListQuery {
  std::string q;
  std::optional<std::string> platform;
  std::uint32_t page = 0;  // from 1; 0 is sent as 1
  bool official = false;   // Torvel listing only
};

struct JobUpdate {
  std::optional<std::string> status;
  std::optional<std::string> stage;
  std::optional<std::string> message;
  std::optional<float> fraction;  // null when not finite
  std::optional<std::string> platform_build;
};

// ZUB_TORVEL_API when set and not blank (unchanged), else default_registry_base.
std::string registry_base_url();

// Seconds without a byte after which a registry call ends.
inline constexpr std::chrono::seconds registry_stall_timeout{30};
// The registry's agent: "Zub/0.1.5 zub_torvel", 600 s per call, 15 s to connect, and
// 30 s without a byte ends the call.
RegistryClient torvel_http_agent(std::string_view base, std::optional<std::string> token);
// The base without its trailing "/" characters.
std::string trim_base(std::string_view base);

using http::percent_encode;

// Errors of this client.
RegistryError network_error(std::string_view description);
// An answer that does not decode: network_error with "json: " and the reader's display.
RegistryError json_error(const json::JsonReadError& error);
// An error answer: the registry's own code and message from an error body, else
// "http_{}" and "The Torvel API answered {}.".
RegistryError status_error(std::uint16_t status, std::string_view body);

// GET with the client's token; a success answer is handed back for the caller to read,
// any other status becomes status_error, no answer a network error.
RegistryResult<http::Response> registry_get_json(const RegistryClient& client, const std::string& url);

// The answer's body as the record T, at most `limit` bytes: read whole when it
// declares a small size, decoded as it arrives otherwise. Failures are network errors.
template <class T>
RegistryResult<T> read_answer(http::Response& answer, std::uint64_t limit = max_answer_bytes);

// GET of `url` read as T.
template <class T>
RegistryResult<T> registry_get_record(const RegistryClient& client, const std::string& url) {
  auto answer = registry_get_json(client, url);
  if (!answer) return std::unexpected(answer.error());
  return read_answer<T>(*answer);
}

// "/torvels?page=1&per_page=50&q=...&official=1&platform=..." (no base).
std::string torvel_listing_path(const ListQuery& query);
// "/hook?page=1&per_page=50&q=...&platform=..." (no base).
std::string hook_listing_path(const ListQuery& query);

RegistryResult<Page> list_torvels(const RegistryClient& client, const ListQuery& query);
RegistryResult<std::vector<Release>> list_torvel_releases(const RegistryClient& client, std::string_view id);
RegistryResult<HookPage> list_hooks(const RegistryClient& client, const ListQuery& query);
// list_hook_versions reads the Hook SDK's records: zub/hook/registry_client.hpp.

// POST /hook/jobs with {"hook","project","stage","zub"}.
RegistryResult<RemoteJob> create_hook_job(const RegistryClient& client, std::string_view hook,
                                          std::string_view project, std::string_view stage);
// PATCH /hook/jobs/{job} with the fields present.
RegistryResult<RemoteJob> hook_job_status(const RegistryClient& client, std::string_view job,
                                          const JobUpdate& update);
// POST /hook/jobs/{job}/logs with {"lines":[...]}.
RegistryResult<void> hook_job_logs(const RegistryClient& client, std::string_view job,
                                   const std::vector<std::string>& lines);

// The bodies as sent: compact JSON, keys in order.
std::string create_hook_job_body(std::string_view hook, std::string_view project, std::string_view stage);
std::string job_update_body(const JobUpdate& update);
std::string job_logs_body(const std::vector<std::string>& lines);

// "{base}/torvels/{id}/releases/{version}/download" and the Hook form, encoded.
std::string torvel_download_url(const RegistryClient& client, std::string_view id, std::string_view version);
std::string hook_download_url(const RegistryClient& client, std::string_view id, std::string_view version);

// ---------------------------------------------------------------------------

namespace detail {

// Reads the answer through a JSON stream source; the error is the reader's display.
struct AnswerSource : json::ByteSource {
  explicit AnswerSource(http::Response& answer) : answer(answer) {}
  Result<std::size_t> read(char* out, std::size_t size) override { return answer.read(out, size); }
  http::Response& answer;
};

}  // namespace detail

template <class T>
RegistryResult<T> read_answer(http::Response& answer, std::uint64_t limit) {
  if (answer.declares_small_body()) {
    auto body = answer.read_all(limit);
    if (!body) return std::unexpected(network_error(body.error().chain()));
    auto record = json::read_json_text<T>(*body);
    if (!record) return std::unexpected(json_error(record.error()));
    return std::move(*record);
  }
  answer.set_limit(limit);
  detail::AnswerSource source(answer);
  auto record = json::read_json_stream<T>(source);
  if (!record) return std::unexpected(json_error(record.error()));
  return std::move(*record);
}

}  // namespace zub::torvel

template <>
struct fmt::formatter<zub::torvel::RegistryError> : fmt::formatter<std::string_view> {
  auto format(const zub::torvel::RegistryError& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(e.message, ctx);
  }
};
