#pragma once
// The client of the Quib assistant service: where it is, the user's sign-in token and
// one configured HTTP agent, one way of building every request and of reading every
// answer. All calls block; they run on the assistant's job threads.
//
//   QuibClient client = new_quib_client(quib_base_url(), read_quib_token(path));
//   auto me = quib_me(client);            // the Me record or a QuibError

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/http/client.hpp"
#include "zub/quib/chat.hpp"
#include "zub/quib/error.hpp"
#include "zub/quib/records.hpp"
#include "zub/quib/sign_in.hpp"

namespace zub::quib {

// The service's addresses. The account check tries the second when the first gives
// no answer, unless ZUB_QUIB_API is set.
inline constexpr std::string_view quib_default_base_url = "https://api.zub.dev/api/v1";
inline constexpr std::string_view quib_fallback_base_url = "https://api-eu.zub.dev/api/v1";
inline constexpr std::string_view quib_user_agent = "Zub/0.1.5 zub_quib";
// The client name every sign-in passes.
inline constexpr std::string_view quib_client_name = "Zub Editor (linux)";
// Error answers are read only up to this size; record answers too.
inline constexpr std::uint64_t quib_answer_limit = 10485760;

struct QuibClient {
  std::string base_url;  // without trailing "/"
  std::optional<std::string> token;
  std::shared_ptr<const http::Agent> agent;  // shared by the copies
};

// ZUB_QUIB_API when it is set, valid UTF-8 and not blank; else the built-in address.
std::string quib_base_url();
// Whether ZUB_QUIB_API is set to valid text, even empty.
bool quib_base_url_overridden();

// The agent: the user agent, 300 s per call, 15 s to connect, at most 10 redirects.
http::Agent quib_agent();
QuibClient new_quib_client(std::string_view base_url, std::optional<std::string> token);
QuibClient with_base(QuibClient client, std::string_view base_url);
QuibClient with_token(QuibClient client, std::optional<std::string> token);

// The error of an answer outside 200-299: the service's ErrorBody, else "http_<status>".
QuibError quib_status_error(http::Response& answer);
QuibError quib_status_error(std::uint16_t status, std::string_view body);

std::expected<DeviceStart, QuibError> quib_device_start(const QuibClient& client, std::string_view client_name);
std::expected<DevicePoll, QuibError> quib_device_token(const QuibClient& client, std::string_view device_code);
std::expected<Me, QuibError> quib_me(const QuibClient& client);
std::expected<std::vector<ModeInfo>, QuibError> quib_modes(const QuibClient& client);
// A 401 counts as success: the token is gone either way.
std::expected<void, QuibError> quib_logout(const QuibClient& client);

// Posts the request to "/quib/chat" and hands each event of the answer to `forward`
// as its line completes; ends at the end of the body, a Done event, an error event,
// `cancel` found set after an event, or a failure.
std::expected<void, QuibError> send_quib_chat(const QuibClient& client, const ChatRequest& request,
                                              const std::function<void(QuibEvent)>& forward,
                                              const std::atomic<bool>& cancel);

}  // namespace zub::quib
