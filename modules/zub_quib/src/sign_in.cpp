#include "zub/quib/sign_in.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace zub::quib {

namespace fs = std::filesystem;

namespace {

Error system_error(std::string_view what, const fs::path& path, int err) {
  return Error(fmt::format("{} {}: {}", what, path.string(), std::strerror(err)));
}

}  // namespace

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

fs::path quib_token_temp_path(const fs::path& path) {
  fs::path temp = path;
  temp.replace_extension("tmp");
  return temp;
}

Result<void> save_quib_sign_in(const fs::path& path, std::string_view token) {
  std::error_code ec;
  if (path.has_parent_path()) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail("creating {}: {}", path.parent_path().string(), ec.message());
  }
  const fs::path temp = quib_token_temp_path(path);
  // The token is a credential: only its owner may read it, also while it is written.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::unexpected(system_error("opening", temp, errno));
  if (::fchmod(fd, 0600) != 0) {
    int err = errno;
    ::close(fd);
    return std::unexpected(system_error("protecting", temp, err));
  }
  for (std::size_t done = 0; done < token.size();) {
    ssize_t n = ::write(fd, token.data() + done, token.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return std::unexpected(system_error("writing", temp, err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return std::unexpected(system_error("writing", temp, errno));
  fs::rename(temp, path, ec);
  if (ec) return std::unexpected(Error(fmt::format("renaming {}: {}", temp.string(), ec.message())).context("saving the Quib sign-in"));
  return {};
}

}  // namespace zub::quib
