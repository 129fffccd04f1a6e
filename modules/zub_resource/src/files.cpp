#include "files.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "zub/platform/replace_file.hpp"
#include "zub/resource/file_read.hpp"

namespace zub::resource::detail {
namespace fs = std::filesystem;

Error system_error(const std::error_code& ec) { return Error(ec.message()); }

Error last_error(std::errc fallback) {
  int e = errno;
  return system_error(e ? std::error_code(e, std::generic_category()) : std::make_error_code(fallback));
}

Result<fs::path> project_file_of(const fs::path& path) {
  std::error_code ec;
  fs::path file = fs::is_directory(path, ec) ? path / "zub.project" : path;
  if (file.empty() || !file.has_relative_path()) return fail("project path has no folder");
  return file;
}

Result<std::vector<std::uint8_t>> read_file(const fs::path& path) {
  return read_regular_file(path, max_resource_file_bytes);
}

Result<std::optional<platform::FileStamp>> replace_file_in_pieces(
    const fs::path& path, const std::function<Result<void>(const platform::PutBytes&)>& fill) {
  // Renaming would replace a read-only file on some systems and fail on others; refuse it everywhere.
  std::error_code sec;
  auto old = fs::status(path, sec);
  if (!sec && fs::is_regular_file(old) && (old.permissions() & fs::perms::owner_write) == fs::perms::none)
    return std::unexpected(system_error(std::make_error_code(std::errc::permission_denied)));
  // A pipe or a device in the file's place is not ours to replace with a file.
  if (!sec && old.type() != fs::file_type::not_found && !fs::is_regular_file(old) && !fs::is_directory(old))
    return fail("not a regular file, so it is not replaced");
  // Keeps the permissions of the file being replaced.
  return platform::replace_file_in_pieces(path, fill);
}

Result<void> replace_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  auto written = replace_file_in_pieces(path, [&](const platform::PutBytes& put) { return put(std::as_bytes(bytes)); });
  if (!written) return std::unexpected(std::move(written.error()));
  return {};
}

}  // namespace zub::resource::detail

namespace zub::resource {
namespace fs = std::filesystem;

namespace {

struct OpenFile {
  int fd = -1;
  std::uint64_t size = 0;
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens a regular file (links followed) and gives the size the system reports.
Result<void> open_regular(const fs::path& path, OpenFile& file) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer; the mode test then refuses it.
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file.fd < 0) return std::unexpected(detail::last_error(std::errc::no_such_file_or_directory));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return std::unexpected(detail::last_error(std::errc::io_error));
  if (S_ISDIR(st.st_mode)) return std::unexpected(detail::system_error(std::make_error_code(std::errc::is_a_directory)));
  if (!S_ISREG(st.st_mode)) return fail("not a regular file");
  file.size = static_cast<std::uint64_t>(st.st_size);
  return {};
}

// Fills dest[0, n) with the file's bytes from `at` on; stops early at its end. The
// count read.
Result<std::size_t> read_at(int fd, void* dest, std::uint64_t at, std::size_t n) {
  std::size_t have = 0;
  while (have < n) {
    ssize_t got = ::pread(fd, static_cast<char*>(dest) + have, n - have, static_cast<off_t>(at + have));
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(detail::last_error(std::errc::io_error));
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  return have;
}

// Fills bytes[have, size) from the file; stops early at its end. The count read so far.
Result<std::size_t> read_into(int fd, std::vector<std::uint8_t>& bytes, std::size_t have) {
  auto got = read_at(fd, bytes.data() + have, have, bytes.size() - have);
  if (!got) return got;
  return have + *got;
}

// Resizes to `size` bytes; false when memory runs out.
bool sized(std::vector<std::uint8_t>& bytes, std::uint64_t size) {
  if (size > std::numeric_limits<std::size_t>::max()) return false;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_regular_file(const fs::path& path, std::uint64_t max_bytes) {
  OpenFile file;
  if (auto opened = open_regular(path, file); !opened) return std::unexpected(std::move(opened.error()));
  const std::uint64_t size = file.size;
  if (size > max_bytes) return fail("the file is {} bytes, more than the limit of {} bytes", size, max_bytes);
  std::vector<std::uint8_t> bytes;
  if (!sized(bytes, size)) return fail("not enough memory for {} bytes", size);
  auto have = read_into(file.fd, bytes, 0);
  if (!have) return std::unexpected(std::move(have.error()));
  bytes.resize(*have);
  return bytes;
}

Result<std::uint64_t> read_regular_file_pieces(const fs::path& path, std::uint64_t max_bytes, std::size_t piece_size,
                                               const std::function<Result<void>(std::span<const std::uint8_t>)>& take) {
  OpenFile file;
  if (auto opened = open_regular(path, file); !opened) return std::unexpected(std::move(opened.error()));
  if (file.size > max_bytes) return fail("the file is {} bytes, more than the limit of {} bytes", file.size, max_bytes);
  std::vector<std::uint8_t> piece;
  if (!sized(piece, std::min<std::uint64_t>(std::max<std::size_t>(piece_size, 1), std::max<std::uint64_t>(file.size, 1))))
    return fail("not enough memory for {} bytes", piece_size);
  std::uint64_t done = 0;
  while (done < file.size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), file.size - done));
    ssize_t n = ::pread(file.fd, piece.data(), want, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(detail::last_error(std::errc::io_error));
    }
    if (n == 0) break;  // shrunk since it was opened
    if (auto taken = take(std::span(piece.data(), static_cast<std::size_t>(n))); !taken)
      return std::unexpected(std::move(taken.error()));
    done += static_cast<std::uint64_t>(n);
  }
  return done;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t> RegularFile::read_at(std::uint64_t at, std::span<std::uint8_t> out) const {
  return resource::read_at(fd_, out.data(), at, out.size());
}

Result<RegularFile> open_regular_file(const fs::path& path, std::uint64_t max_bytes) {
  OpenFile file;
  if (auto opened = open_regular(path, file); !opened) return std::unexpected(std::move(opened.error()));
  if (file.size > max_bytes) return fail("the file is {} bytes, more than the limit of {} bytes", file.size, max_bytes);
  RegularFile out;
  out.fd_ = std::exchange(file.fd, -1);
  out.size_ = file.size;
  ::posix_fadvise(out.fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return out;
}

namespace {

// From this size on a text is read in pieces side by side.
constexpr std::size_t piece_from = std::size_t{32} << 20;

// Fills `room` bytes at `data` from the file; the count read (fewer where it shrank).
Result<std::size_t> read_text_into(const OpenFile& file, char* data, std::size_t room) {
#ifdef MADV_HUGEPAGE
  // Large pages for a large text: a fault per 2 MiB, not per 4 KiB.
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  const auto from = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(data) + room) & ~(huge - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
  // The copy out of the system's cache is most of the time a read takes.
  const std::size_t pieces = std::clamp<std::size_t>(room / piece_from, 1, 4);
  const std::size_t step = room / pieces;
  struct Piece {
    std::size_t start = 0, end = 0, have = 0;
    std::optional<Error> failed;
  };
  std::vector<Piece> parts(pieces);
  for (std::size_t i = 0; i < pieces; ++i)
    parts[i].start = i * step, parts[i].end = i + 1 == pieces ? room : (i + 1) * step;
  auto read_piece = [&](Piece& part) {
    auto got = read_at(file.fd, data + part.start, part.start, part.end - part.start);
    if (got) part.have = *got;
    else part.failed = std::move(got.error());
  };
  std::vector<std::thread> helpers;
  for (std::size_t i = 1; i < pieces; ++i) {
    try {
      helpers.emplace_back(read_piece, std::ref(parts[i]));
    } catch (const std::system_error&) {
      read_piece(parts[i]);
    }
  }
  read_piece(parts[0]);
  for (std::thread& t : helpers) t.join();
  // What was there: up to the first piece that failed or ended early (the file shrank).
  std::size_t have = 0;
  for (Piece& part : parts) {
    if (part.failed) return std::unexpected(std::move(*part.failed));
    have += part.have;
    if (part.start + part.have < part.end) break;
  }
  return have;
}

// The file opened for a whole read of at most `max_bytes`, and its size.
Result<std::size_t> open_for_text(const fs::path& path, std::uint64_t max_bytes, OpenFile& file) {
  if (auto opened = open_regular(path, file); !opened) return std::unexpected(std::move(opened.error()));
  const std::uint64_t size = file.size;
  if (size > max_bytes) return fail("the file is {} bytes, more than the limit of {} bytes", size, max_bytes);
  if (size > std::numeric_limits<std::size_t>::max()) return fail("not enough memory for {} bytes", size);
  return static_cast<std::size_t>(size);
}

}  // namespace

Result<std::string> read_regular_text_file(const fs::path& path, std::uint64_t max_bytes) {
  OpenFile file;
  auto size = open_for_text(path, max_bytes, file);
  if (!size) return std::unexpected(std::move(size.error()));
  std::string text;
  std::optional<Error> failed;
  // Read straight into the text's own room: a scene can be hundreds of megabytes, and
  // zeroing them first or copying them after costs as much as the read.
  auto read_in = [&](char* data, std::size_t room) -> std::size_t {
    auto got = read_text_into(file, data, room);
    if (got) return *got;
    failed = std::move(got.error());
    return 0;
  };
  try {
    text.resize_and_overwrite(*size, read_in);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for {} bytes", *size);
  } catch (const std::length_error&) {
    return fail("not enough memory for {} bytes", *size);
  }
  if (failed) return std::unexpected(std::move(*failed));
  return text;
}

PagedText::PagedText(PagedText&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), room_(std::exchange(other.room_, 0)),
      size_(std::exchange(other.size_, 0)) {}

PagedText& PagedText::operator=(PagedText&& other) noexcept {
  if (this != &other) {
    if (data_) ::munmap(data_, room_);
    data_ = std::exchange(other.data_, nullptr);
    room_ = std::exchange(other.room_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PagedText::~PagedText() {
  if (data_) ::munmap(data_, room_);
}

Result<PagedText> read_regular_text_paged(const fs::path& path, std::uint64_t max_bytes) {
  OpenFile file;
  auto size = open_for_text(path, max_bytes, file);
  if (!size) return std::unexpected(std::move(size.error()));
  PagedText text;
  if (*size == 0) return text;
  void* pages = ::mmap(nullptr, *size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return fail("not enough memory for {} bytes", *size);
  text.data_ = static_cast<char*>(pages);
  text.room_ = *size;
  auto got = read_text_into(file, text.data_, *size);
  if (!got) return std::unexpected(std::move(got.error()));
  text.size_ = *got;
  return text;
}

Result<FileStart> read_regular_file_start(const fs::path& path, std::uint64_t limit, FileReadStep* failed) {
  auto failing = [&](FileReadStep step, Error error) -> Result<FileStart> {
    if (failed) *failed = step;
    return std::unexpected(std::move(error));
  };
  OpenFile file;
  if (auto opened = open_regular(path, file); !opened) return failing(FileReadStep::open, std::move(opened.error()));
  // One byte past what is wanted tells a file that holds more, and the end of one
  // that holds exactly its size.
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t most = limit == top ? limit : limit + 1;
  std::uint64_t want = std::min(file.size == top ? file.size : file.size + 1, most);
  FileStart out;
  std::size_t have = 0;
  for (;;) {
    if (!sized(out.bytes, want))
      return failing(FileReadStep::memory, Error(fmt::format("not enough memory for {} bytes", want)));
    auto got = read_into(file.fd, out.bytes, have);
    if (!got) return failing(FileReadStep::read, std::move(got.error()));
    have = *got;
    // Its end, or all that is wanted.
    if (have < out.bytes.size() || want == most) break;
    // The file grew since it was measured: on in pieces as large as what is read.
    want = std::min<std::uint64_t>(most, want + std::max<std::uint64_t>(want, 64 * 1024));
  }
  out.longer = have > limit;
  out.bytes.resize(std::min<std::uint64_t>(have, limit));
  return out;
}

}  // namespace zub::resource
