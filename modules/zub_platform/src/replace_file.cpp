#include "zub/platform/replace_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zub::platform {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view suffix = ".tmp";
constexpr std::size_t random_digits = 16;

std::unexpected<Error> system_error(int code) { return fail(std::generic_category().message(code)); }

std::string random_hex() {
  unsigned char bytes[random_digits / 2] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the name only has to be new; O_EXCL decides
    got += std::size_t(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Creates a sibling no one else made: a name taken already is tried again with new digits.
Result<std::pair<int, fs::path>> create_sibling(const fs::path& path, mode_t mode) {
  for (int attempt = 0;; ++attempt) {
    fs::path temp = path.parent_path() / ("." + path.filename().string() + "." + random_hex() + std::string(suffix));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return std::pair{fd, std::move(temp)};
    if (errno != EEXIST || attempt == 8) return system_error(errno);
  }
}

}  // namespace

Result<void> replace_file(const fs::path& path, std::span<const std::byte> bytes, std::optional<unsigned> mode) {
  std::optional<mode_t> bits = mode;
  if (!bits) {
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) bits = old.st_mode & 07777;
  }
  // Created private; the bits asked for are set once the content is in.
  auto created = create_sibling(path, bits ? 0600 : 0666);
  if (!created) return std::unexpected(std::move(created.error()));
  auto [fd, temp] = std::move(*created);
  int code = 0;
  if (bits && ::fchmod(fd, *bits) != 0) code = errno;
  for (std::size_t done = 0; !code && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) code = n < 0 ? errno : EIO;
    else done += std::size_t(n);
  }
  if (!code && ::fsync(fd) != 0) code = errno;
  if (::close(fd) != 0 && !code) code = errno;
  if (!code && ::rename(temp.c_str(), path.c_str()) != 0) code = errno;
  if (code) {
    ::unlink(temp.c_str());
    return system_error(code);
  }
  return {};
}

Result<void> replace_file(const fs::path& path, std::string_view text, std::optional<unsigned> mode) {
  return replace_file(path, std::as_bytes(std::span(text.data(), text.size())), mode);
}

bool is_replace_sibling(std::string_view name) {
  if (!name.starts_with('.') || !name.ends_with(suffix)) return false;
  name.remove_suffix(suffix.size());
  if (name.size() < random_digits + 3 || name[name.size() - random_digits - 1] != '.') return false;
  for (char c : name.substr(name.size() - random_digits))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::size_t longest_replaceable_name() {
  constexpr std::size_t name_limit = 255;
  return name_limit - (1 + 1 + random_digits + suffix.size());  // "." name "." digits ".tmp"
}

}  // namespace zub::platform
