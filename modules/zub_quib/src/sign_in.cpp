#include "zub/quib/sign_in.hpp"

#include <algorithm>
#include <system_error>

#include "zub/platform/replace_file.hpp"

namespace zub::quib {

namespace fs = std::filesystem;

DevicePoll classify_device_poll(const json::Value& answer) {
  if (!answer.is_object()) return poll::Expired{};
  if (const json::Value* token = answer.find("access_token"); token && token->is_string())
    return poll::Token{token->as_string()};
  const json::Value* error = answer.find("error");
  if (!error || !error->is_string()) return poll::Expired{};
  const std::string& code = error->as_string();
  if (code == "authorization_pending") return poll::Pending{};
  if (code == "slow_down") return poll::SlowDown{};
  if (code == "access_denied") return poll::Denied{};
  return poll::Expired{};
}

SignInClock::duration first_poll_wait(std::uint64_t interval) {
  // A wait longer than a year is held there, so the duration cannot overflow.
  constexpr std::uint64_t year = 86400ull * 365;
  return std::chrono::seconds(static_cast<std::int64_t>(std::clamp<std::uint64_t>(interval, 2, year)));
}

SignInClock::time_point sign_in_deadline(SignInClock::time_point now, std::uint64_t expires_in) {
  using Seconds = std::chrono::duration<std::int64_t>;
  // The seconds left before the clock's end; a larger expiry would overflow.
  const auto room = std::chrono::duration_cast<Seconds>(SignInClock::time_point::max() - now).count();
  if (room <= 0 || expires_in >= static_cast<std::uint64_t>(room)) return SignInClock::time_point::max();
  return now + std::chrono::duration_cast<SignInClock::duration>(Seconds(static_cast<std::int64_t>(expires_in)));
}

Result<void> save_quib_sign_in(const fs::path& path, std::string_view token) {
  std::error_code ec;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail("creating {}: {}", path.parent_path().string(), ec.message());
  }
  // The token is a credential: only its owner may read it, also while it is written.
  auto saved = platform::replace_file(path, token, 0600);
  if (!saved)
    return std::unexpected(
        std::move(saved.error()).context(fmt::format("writing {}", path.string())).context("saving the Quib sign-in"));
  return {};
}

}  // namespace zub::quib
