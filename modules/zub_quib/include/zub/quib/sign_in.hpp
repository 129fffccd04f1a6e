#pragma once
// The device-code sign-in's pure parts: what a token answer means, the poll waits and
// the deadline, and saving the token file.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "zub/core/error.hpp"
#include "zub/json/value.hpp"

namespace zub::quib {

namespace poll {
struct Pending {
  friend bool operator==(const Pending&, const Pending&) = default;
};
struct SlowDown {
  friend bool operator==(const SlowDown&, const SlowDown&) = default;
};
struct Token {
  std::string token;
  friend bool operator==(const Token&, const Token&) = default;
};
struct Denied {
  friend bool operator==(const Denied&, const Denied&) = default;
};
// The code expired, or the answer is of no known form.
struct Expired {
  friend bool operator==(const Expired&, const Expired&) = default;
};
}  // namespace poll
using DevicePoll = std::variant<poll::Pending, poll::SlowDown, poll::Token, poll::Denied, poll::Expired>;

// A text "access_token" first, then a text "error"; anything else is Expired.
DevicePoll classify_device_poll(const json::Value& answer);

using SignInClock = std::chrono::steady_clock;

// The first wait: `interval` seconds, at least 2.
SignInClock::duration first_poll_wait(std::uint64_t interval);
// `expires_in` seconds after `now`, held at the clock's end when that is further.
SignInClock::time_point sign_in_deadline(SignInClock::time_point now, std::uint64_t expires_in);

// Writes the token, without a line end, to a fresh private sibling (mode 0600) and
// renames it over `path` (platform::replace_file). Creates the folder when missing.
Result<void> save_quib_sign_in(const std::filesystem::path& path, std::string_view token);

inline constexpr std::string_view sign_in_expired_text = "The sign-in code expired. Try again.";
inline constexpr std::string_view sign_in_cancelled_text = "Sign-in was cancelled.";

}  // namespace zub::quib
