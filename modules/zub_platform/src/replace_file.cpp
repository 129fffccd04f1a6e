#include "zub/platform/replace_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

namespace zub::platform {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view suffix = ".tmp";
constexpr std::size_t random_digits = 16;
constexpr std::size_t name_limit = 255;  // bytes in one name (NAME_MAX)
// How much is written before the disk is told to start on it.
constexpr std::uint64_t flush_step = std::uint64_t{8} << 20;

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

FileStamp stamp_of(const struct stat& st) {
  auto ns = [](const timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return FileStamp{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::uint64_t(st.st_size), ns(st.st_mtim),
                   ns(st.st_ctim)};
}

// ".<name>.<digits>.tmp", with the name cut where the whole would pass the system's
// limit: the digits and O_EXCL keep it new, so any file that fits can be replaced.
std::string sibling_name(const std::string& name) {
  const std::string tail = "." + random_hex() + std::string(suffix);
  std::size_t keep = std::min(name.size(), name_limit - 1 - tail.size());
  // Not inside a character, so the sibling's name stays readable text.
  while (keep < name.size() && keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return "." + name.substr(0, keep) + tail;
}

// Creates a sibling no one else made: a name taken already is tried again with new digits.
Result<std::pair<int, fs::path>> create_sibling(const fs::path& path, mode_t mode) {
  for (int attempt = 0;; ++attempt) {
    fs::path temp = path.parent_path() / sibling_name(path.filename().string());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return std::pair{fd, std::move(temp)};
    if (errno != EEXIST || attempt == 8) return system_error(errno);
  }
}

}  // namespace

std::optional<FileStamp> file_stamp(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return stamp_of(st);
}

std::optional<std::int64_t> file_clock_now(const fs::path& path) {
  // A file with no name: nothing shows in the folder, and it goes when closed.
  fs::path folder = path.parent_path();
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  const bool asked = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!asked) return std::nullopt;
  return stamp_of(st).changed_ns;
}

Result<std::optional<FileStamp>> replace_file_in_pieces(const fs::path& path,
                                                        const std::function<Result<void>(const PutBytes&)>& fill,
                                                        std::optional<unsigned> mode) {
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
  std::optional<Error> failed;
  if (bits && ::fchmod(fd, *bits) != 0) code = errno;
  std::uint64_t written = 0, started = 0;
  const PutBytes put = [&, fd = fd](std::span<const std::byte> bytes) -> Result<void> {
    for (std::size_t done = 0; done < bytes.size();) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return system_error(n < 0 ? errno : EIO);
      done += std::size_t(n);
    }
    written += bytes.size();
    // The disk takes what is written so far while the rest is made; the flush at the
    // end then waits for less.
    if (written - started >= flush_step) {
      ::sync_file_range(fd, off_t(started), off_t(written - started), SYNC_FILE_RANGE_WRITE);
      started = written;
    }
    return {};
  };
  if (!code)
    if (auto filled = fill(put); !filled) failed = std::move(filled.error());
  struct stat before {}, after {};
  if (!code && !failed && ::fsync(fd) != 0) code = errno;
  if (!code && !failed && ::fstat(fd, &before) != 0) code = errno;
  if (::close(fd) != 0 && !code) code = errno;
  // The file replaced is freed when the last hold on it goes, which for a large file
  // takes a while: a hold of its name (which opens nothing) is let go aside, not by the
  // rename.
  const int replaced = code || failed ? -1 : ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (!code && !failed && ::rename(temp.c_str(), path.c_str()) != 0) code = errno;
  if (replaced >= 0) {
    struct stat held {};
    bool aside = ::fstat(replaced, &held) == 0 && std::uint64_t(held.st_size) >= flush_step;
    try {
      if (aside) std::thread([replaced] { ::close(replaced); }).detach();
    } catch (const std::system_error&) {
      aside = false;  // let go here instead
    }
    if (!aside) ::close(replaced);
  }
  if (code || failed) {
    ::unlink(temp.c_str());
    if (failed) return std::unexpected(std::move(*failed));
    return system_error(code);
  }
  // The rename moves the file's change time on. When that is later than its last
  // byte, a write after the rename can only be timed later still.
  if (::stat(path.c_str(), &after) != 0) return std::optional<FileStamp>{};
  const FileStamp was = stamp_of(before), is = stamp_of(after);
  if (is.device != was.device || is.inode != was.inode || is.size != was.size || is.modified_ns != was.modified_ns ||
      !(was.modified_ns < is.changed_ns))
    return std::optional<FileStamp>{};
  return std::optional<FileStamp>{is};
}

Result<void> replace_file(const fs::path& path, std::span<const std::byte> bytes, std::optional<unsigned> mode) {
  auto written = replace_file_in_pieces(path, [&](const PutBytes& put) { return put(bytes); }, mode);
  if (!written) return std::unexpected(std::move(written.error()));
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

std::size_t longest_replaceable_name() { return name_limit; }

}  // namespace zub::platform
