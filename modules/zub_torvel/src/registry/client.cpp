// The registry client: base address, agent, addresses, requests and their errors.

#include <cmath>

#include "zub/core/text.hpp"
#include "zub/json/writer.hpp"
#include "zub/platform/platform.hpp"
#include "zub/resource/project_check.hpp"
#include "zub/torvel/registry_client.hpp"

namespace zub::torvel {

namespace {

// Builds registry addresses and compact JSON bodies, sends them, and turns each answer into a
// record or a RegistryError. registry_send is the common step for the requests sent here: it adds
// the token and maps a failed transport or an error status to an error. Job calls pass through
// send_job_request, which also decodes the answer. Paths start with a slash and are appended to
// client.base, which torvel_http_agent stores without a trailing one.
const char* kJson = "application/json";

void put_text(json::Writer& w, std::string_view text) {
  // Texts come from the editor's own UTF-8; a stray byte is replaced rather than failing the request.
  if (is_valid_utf8(text)) w.string(text);
  else w.string(utf8_lossy(text));
}

}  // namespace

// A variable that is blank or not valid UTF-8 counts as unset, and the built-in address is used.
std::string registry_base_url() {
  auto value = platform::env("ZUB_TORVEL_API");
  if (value && is_valid_utf8(*value) && !trim_white_space(*value).empty()) return *value;
  return std::string(default_registry_base);
}

// Removes all trailing slashes, so "host//" becomes "host" and appending "/torvels" gives a single
// slash. A base of slashes alone becomes empty.
std::string trim_base(std::string_view base) {
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base);
}

// A client should be made here, since the address builders below insert no check of their own for
// a doubled slash.
RegistryClient torvel_http_agent(std::string_view base, std::optional<std::string> token) {
  RegistryClient client;
  client.base = trim_base(base);
  client.token = std::move(token);
  client.agent = http::service_agent(fmt::format("Zub/{} zub_torvel", resource::engine_version_text),
                                     std::chrono::seconds(600));
  // A registry that stops sending ends the job well before the call's 600 s.
  client.agent.stall_timeout = registry_stall_timeout;
  return client;
}

// Status 0 means that no HTTP status belongs to the error. json_error uses the same form for an
// answer that arrived but could not be read, so the code "network" covers both cases.
RegistryError network_error(std::string_view description) {
  return {"network", fmt::format("Couldn't reach the Torvel API: {}", description), 0};
}

RegistryError json_error(const json::JsonReadError& error) { return network_error("json: " + error.display()); }

// The registry's own code and message win. A body that does not read as ErrorBody, an empty one
// for instance, gives a generic error: status 502 becomes the code "http_502" with the text "The
// Torvel API answered 502."
RegistryError status_error(std::uint16_t status, std::string_view body) {
  if (auto parsed = json::read_json_text<ErrorBody>(body))
    return {parsed->error.code, parsed->error.message, status};
  return {fmt::format("http_{}", status), fmt::format("The Torvel API answered {}.", status), status};
}

namespace {

// Sends one registry request with the client's token; an error status becomes its
// RegistryError (its body read up to `error_limit`).
RegistryResult<http::Response> registry_send(const RegistryClient& client, http::Request request,
                                             std::uint64_t error_limit) {
  // Overwrites any token already in the request, so callers need not set one.
  request.bearer_token = client.token;
  auto answer = http::send(client.agent, request);
  if (!answer) return std::unexpected(network_error(answer.error().chain()));
  if (answer->success()) return std::move(*answer);
  // A body that cannot be read must not hide the status: the empty view makes status_error fall
  // back to its generic text.
  auto body = answer->read_all(error_limit);
  return std::unexpected(status_error(answer->status(), body ? std::string_view(*body) : std::string_view()));
}

http::Request json_request(std::string method, std::string url, std::string body) {
  http::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers = {{"content-type", kJson}};
  request.body = std::move(body);
  return request;
}

// With void the answer only has to be valid JSON and its content is ignored; otherwise it is read
// as a JobAnswer and its job is returned.
template <class T>
RegistryResult<T> send_job_request(const RegistryClient& client, http::Request request) {
  auto answer = registry_send(client, std::move(request), max_job_answer_bytes);
  if (!answer) return std::unexpected(answer.error());
  // A job answer's body is read as text, 1 MiB at most; an unreadable body counts as empty.
  auto body = answer->read_all(max_job_answer_bytes);
  std::string text = body ? std::move(*body) : std::string();
  if constexpr (std::is_void_v<T>) {
    // An empty text is not JSON, so an empty or unreadable body is an error here even after a
    // success status.
    if (auto v = json::parse(text); !v) return std::unexpected(network_error("json: " + v.error().chain()));
    return {};
  } else {
    auto record = json::read_json_text<JobAnswer>(text);
    if (!record) return std::unexpected(json_error(record.error()));
    return std::move(record->job);
  }
}

// Page 0 is sent as 1, and a blank search is left out. For "/hook" with page 0 and the search "
// dev " the result is "/hook?page=1&per_page=50&q=dev". The official argument says whether the
// listing knows that filter: hooks pass false, so query.official has no effect there.
std::string listing_path(std::string_view path, const ListQuery& query, bool official) {
  std::string out = fmt::format("{}?page={}&per_page=50", path, query.page == 0 ? 1 : query.page);
  if (std::string_view q = trim_white_space(query.q); !q.empty()) out += "&q=" + percent_encode(q);
  if (official && query.official) out += "&official=1";
  if (query.platform) out += "&platform=" + percent_encode(*query.platform);
  return out;
}

}  // namespace

// The limit applies to the body of an error answer only. A successful answer is returned with its
// body unread, and bounding that read is up to the caller.
RegistryResult<http::Response> registry_get_json(const RegistryClient& client, const std::string& url) {
  http::Request request;
  request.url = url;
  return registry_send(client, std::move(request), max_error_answer_bytes);
}

std::string torvel_listing_path(const ListQuery& query) { return listing_path("/torvels", query, true); }
std::string hook_listing_path(const ListQuery& query) { return listing_path("/hook", query, false); }

RegistryResult<Page> list_torvels(const RegistryClient& client, const ListQuery& query) {
  return registry_get_record<Page>(client, client.base + torvel_listing_path(query));
}

RegistryResult<std::vector<Release>> list_torvel_releases(const RegistryClient& client, std::string_view id) {
  auto answer =
      registry_get_record<TorvelReleases>(client, fmt::format("{}/torvels/{}/releases", client.base, percent_encode(id)));
  if (!answer) return std::unexpected(answer.error());
  return std::move(answer->releases);
}

RegistryResult<HookPage> list_hooks(const RegistryClient& client, const ListQuery& query) {
  return registry_get_record<HookPage>(client, client.base + hook_listing_path(query));
}

// The caller's three texts go through put_text, so a stray byte cannot spoil the request; the
// engine's version is written directly.
std::string create_hook_job_body(std::string_view hook, std::string_view project, std::string_view stage) {
  json::Writer w(json::Layout::Compact);
  w.begin_object();
  w.key("hook");
  put_text(w, hook);
  w.key("project");
  put_text(w, project);
  w.key("stage");
  put_text(w, stage);
  w.key("zub");
  w.string(resource::engine_version_text);
  w.end_object();
  return w.take();
}

// A field that is not set leaves its key out altogether: a lone fraction of 0.5 gives
// {"fraction":0.5}, and an update with nothing set gives {}. An empty string is set, and so is
// written.
std::string job_update_body(const JobUpdate& update) {
  json::Writer w(json::Layout::Compact);
  w.begin_object();
  auto text = [&](std::string_view key, const std::optional<std::string>& value) {
    if (!value) return;
    w.key(key);
    put_text(w, *value);
  };
  text("status", update.status);
  text("stage", update.stage);
  text("message", update.message);
  if (update.fraction) {
    w.key("fraction");
    // JSON has no form for nan or the infinities, so the key stays and its value is null.
    if (std::isfinite(*update.fraction)) w.f32(*update.fraction);
    else w.null();
  }
  text("platform_build", update.platform_build);
  w.end_object();
  return w.take();
}

// Lines keep their order, and an empty list still gives {"lines":[]}.
std::string job_logs_body(const std::vector<std::string>& lines) {
  json::Writer w(json::Layout::Compact);
  w.begin_object();
  w.key("lines");
  w.begin_array();
  for (const std::string& line : lines) put_text(w, line);
  w.end_array();
  w.end_object();
  return w.take();
}

RegistryResult<RemoteJob> create_hook_job(const RegistryClient& client, std::string_view hook,
                                          std::string_view project, std::string_view stage) {
  return send_job_request<RemoteJob>(
      client, json_request("POST", client.base + "/hook/jobs", create_hook_job_body(hook, project, stage)));
}

RegistryResult<RemoteJob> hook_job_status(const RegistryClient& client, std::string_view job,
                                          const JobUpdate& update) {
  return send_job_request<RemoteJob>(
      client, json_request("PATCH", fmt::format("{}/hook/jobs/{}", client.base, percent_encode(job)),
                           job_update_body(update)));
}

RegistryResult<void> hook_job_logs(const RegistryClient& client, std::string_view job,
                                   const std::vector<std::string>& lines) {
  return send_job_request<void>(
      client, json_request("POST", fmt::format("{}/hook/jobs/{}/logs", client.base, percent_encode(job)),
                           job_logs_body(lines)));
}

// Only builds the address and sends nothing. The path is the one download_torvel_package uses,
// without its format=json query.
std::string torvel_download_url(const RegistryClient& client, std::string_view id, std::string_view version) {
  return fmt::format("{}/torvels/{}/releases/{}/download", client.base, percent_encode(id), percent_encode(version));
}

std::string hook_download_url(const RegistryClient& client, std::string_view id, std::string_view version) {
  return fmt::format("{}/hook/{}/versions/{}/download", client.base, percent_encode(id), percent_encode(version));
}

}  // namespace zub::torvel
