#pragma once
// The registry's answers: listing pages of Torvels and Hooks, a Torvel's releases,
// error answers and remote Hook jobs, and the Hook install record `.zub-hook.json`.
// Each record is one description (json::Record) read from text, bytes or a stream:
//
//   auto page = json::read_json_stream<torvel::Page>(body);   // or a JsonReadError
//
// Every record here skips keys it does not know. The release entries (`Release`, and
// the Hook SDK's `HookRelease`) have the object form only: `release` is read at once,
// every other member kept and read as the summary at the closing brace.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "zub/json/record.hpp"
#include "zub/torvel/records.hpp"
#include "zub/torvel/release.hpp"

namespace zub::torvel {

struct Publisher {
  std::string id;
  std::string name;
  bool verified = false;
  bool official = false;
  std::vector<PublisherKey> keys;
  friend bool operator==(const Publisher&, const Publisher&) = default;
};

// One Torvel of a listing page.
struct Torvel {
  std::string id;
  std::string name;
  std::string description;
  Publisher publisher;
  bool official = false;
  std::vector<std::string> tags;
  std::optional<std::string> license;
  std::optional<std::string> documentation;
  std::optional<std::string> repository;
  std::optional<std::string> icon_url;
  std::optional<ReleaseSummary> latest;
  std::uint32_t release_count = 0;
  friend bool operator==(const Torvel&, const Torvel&) = default;
};

struct Page {
  std::vector<Torvel> torvels;
  std::uint32_t total = 0;
  std::uint32_t page = 0;
  std::uint32_t per_page = 0;
  friend bool operator==(const Page&, const Page&) = default;
};

// The answer listing a Torvel's releases ("struct R").
struct TorvelReleases {
  std::vector<Release> releases;
  friend bool operator==(const TorvelReleases&, const TorvelReleases&) = default;
};

struct ErrorDetail {
  std::string code;
  std::string message;
  friend bool operator==(const ErrorDetail&, const ErrorDetail&) = default;
};

struct ErrorBody {
  ErrorDetail error;
  friend bool operator==(const ErrorBody&, const ErrorBody&) = default;
};

struct RemoteJob {
  std::string id;
  std::string status;
  bool cancel_requested = false;
  friend bool operator==(const RemoteJob&, const RemoteJob&) = default;
};

// The answer to creating a remote Hook job and to each status report ("struct R").
struct JobAnswer {
  RemoteJob job;
  friend bool operator==(const JobAnswer&, const JobAnswer&) = default;
};

// A Hook release's summary: the same members, but `channel` may be left out.
struct HookReleaseSummary : ReleaseSummary {};

// One Hook of a listing page.
struct Hook {
  std::string id;
  std::string name;
  std::string description;
  Publisher publisher;
  bool official = false;
  std::string category;
  std::optional<std::string> documentation;
  std::optional<HookReleaseSummary> latest;
  std::uint32_t release_count = 0;
  friend bool operator==(const Hook&, const Hook&) = default;
};

struct HookPage {
  std::vector<Hook> hooks;
  std::uint32_t total = 0;
  std::uint32_t page = 0;
  std::uint32_t per_page = 0;
  friend bool operator==(const HookPage&, const HookPage&) = default;
};

// The Hook install record `.zub-hook.json` ("struct Receipt"; not the native receipt).
struct HookReceipt {
  std::string id;
  std::string version;
  std::string sha256;  // as the release record gave it
  std::string source;  // the download address
  std::uint64_t installed_at = 0;  // seconds since 1970
  friend bool operator==(const HookReceipt&, const HookReceipt&) = default;
};

// Seven lines, two-space indent, no line break after the closing brace.
std::string write_hook_receipt(const HookReceipt& receipt);
std::expected<HookReceipt, json::JsonReadError> read_hook_receipt(std::span<const std::byte> bytes);

}  // namespace zub::torvel

namespace zub::json {

template <>
struct Record<torvel::Publisher> {
  using T = torvel::Publisher;
  using P = Presence;
  static constexpr std::string_view name = "Publisher";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields = std::make_tuple(field("id", &T::id), field("name", &T::name),
                                                 field("verified", &T::verified), field("official", &T::official),
                                                 field("keys", &T::keys));
  static constexpr std::array<P, 5> presence = {P::Required, P::Required, P::Default, P::Default, P::Default};
};

template <>
struct Record<torvel::HookReleaseSummary> {
  using P = Presence;
  static constexpr std::string_view name = "HookReleaseSummary";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields = Record<torvel::ReleaseSummary>::fields;
  static constexpr std::array<P, 6> presence = {P::Required, P::Default,  P::Required,
                                                P::Required, P::Required, P::Default};
};

template <>
struct Record<torvel::Torvel> {
  using T = torvel::Torvel;
  using P = Presence;
  static constexpr std::string_view name = "Torvel";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("name", &T::name), field("description", &T::description),
      field("publisher", &T::publisher), field("official", &T::official), field("tags", &T::tags),
      field("license", &T::license), field("documentation", &T::documentation), field("repository", &T::repository),
      field("icon_url", &T::icon_url), field("latest", &T::latest), field("release_count", &T::release_count));
  static constexpr std::array<P, 12> presence = {P::Required, P::Required, P::Required, P::Required,
                                                 P::Default,  P::Default,  P::Default,  P::Default,
                                                 P::Default,  P::Default,  P::Default,  P::Default};
};

template <>
struct Record<torvel::Hook> {
  using T = torvel::Hook;
  using P = Presence;
  static constexpr std::string_view name = "Hook";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields = std::make_tuple(
      field("id", &T::id), field("name", &T::name), field("description", &T::description),
      field("publisher", &T::publisher), field("official", &T::official), field("category", &T::category),
      field("documentation", &T::documentation), field("latest", &T::latest),
      field("release_count", &T::release_count));
  static constexpr std::array<P, 9> presence = {P::Required, P::Required, P::Required, P::Required, P::Default,
                                                P::Default,  P::Default,  P::Default,  P::Default};
};

#define ZUB_REQUIRED_RECORD(Type, Name, ...)                     \
  template <>                                                    \
  struct Record<torvel::Type> {                                  \
    using T = torvel::Type;                                      \
    static constexpr std::string_view name = Name;               \
    static constexpr Unknown unknown = Unknown::Skip;            \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__); \
    static constexpr bool required = true;                       \
  };

ZUB_REQUIRED_RECORD(Page, "Page", field("torvels", &T::torvels), field("total", &T::total),
                    field("page", &T::page), field("per_page", &T::per_page))
ZUB_REQUIRED_RECORD(HookPage, "HookPage", field("hooks", &T::hooks), field("total", &T::total),
                    field("page", &T::page), field("per_page", &T::per_page))
ZUB_REQUIRED_RECORD(TorvelReleases, "R", field("releases", &T::releases))
ZUB_REQUIRED_RECORD(ErrorDetail, "ErrorDetail", field("code", &T::code), field("message", &T::message))
ZUB_REQUIRED_RECORD(ErrorBody, "ErrorBody", field("error", &T::error))
ZUB_REQUIRED_RECORD(JobAnswer, "R", field("job", &T::job))
ZUB_REQUIRED_RECORD(HookReceipt, "Receipt", field("id", &T::id), field("version", &T::version),
                    field("sha256", &T::sha256), field("source", &T::source),
                    field("installed_at", &T::installed_at))
#undef ZUB_REQUIRED_RECORD

template <>
struct Record<torvel::RemoteJob> {
  using T = torvel::RemoteJob;
  using P = Presence;
  static constexpr std::string_view name = "RemoteJob";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields = std::make_tuple(field("id", &T::id), field("status", &T::status),
                                                 field("cancel_requested", &T::cancel_requested));
  static constexpr std::array<P, 3> presence = {P::Required, P::Default, P::Default};
};

}  // namespace zub::json
