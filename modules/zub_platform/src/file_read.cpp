#include "zub/platform/file_read.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

namespace zub::platform {
namespace fs = std::filesystem;

namespace {

Error system_error(std::errc code) { return Error(std::make_error_code(code).message()); }

// The system's text for errno, `fallback` when errno is 0.
Error last_error(std::errc fallback) {
  const int e = errno;
  return e ? Error(std::error_code(e, std::generic_category()).message()) : system_error(fallback);
}

std::unexpected<Error> failing(FileReadStep* failed, FileReadStep step, Error error) {
  if (failed) *failed = step;
  return std::unexpected(std::move(error));
}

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

// Opens a regular file and gives the size the system reports; larger than
// `max_bytes` is an error.
Result<void> open_regular(const fs::path& path, std::uint64_t max_bytes, const FileReadRules& rules, OpenFile& file) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer; the mode test then refuses it.
  file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (rules.follow_links ? 0 : O_NOFOLLOW));
  if (file.fd < 0) return failing(rules.failed, FileReadStep::open, last_error(std::errc::no_such_file_or_directory));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return failing(rules.failed, FileReadStep::open, last_error(std::errc::io_error));
  if (S_ISDIR(st.st_mode)) return failing(rules.failed, FileReadStep::open, system_error(std::errc::is_a_directory));
  if (!S_ISREG(st.st_mode)) return failing(rules.failed, FileReadStep::open, Error("not a regular file"));
  file.size = static_cast<std::uint64_t>(st.st_size);
  if (file.size > max_bytes)
    return failing(rules.failed, FileReadStep::size,
                   Error(fmt::format("the file is {} bytes, more than the limit of {} bytes", file.size, max_bytes)));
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
      return std::unexpected(last_error(std::errc::io_error));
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
template <class Bytes>
bool sized(Bytes& bytes, std::uint64_t size) {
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

// Fills data[0, room) from the start of the file; the count read, less where it ended
// early (it shrank).
Result<std::size_t> read_whole_into(int fd, char* data, std::size_t room) {
  // From this size on a buffer has pages of its own (the allocator maps them apart),
  // and is read in pieces side by side: the copy out of the system's cache is most of
  // the time a read takes.
  constexpr std::size_t piece_from = std::size_t{32} << 20;
#ifdef MADV_HUGEPAGE
  // Large pages for a large buffer: a fault per 2 MiB, not per 4 KiB.
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  const auto from = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(data) + room) & ~(huge - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
  // A piece for each core up to eight: faulting in the new pages takes as long as the copy.
  const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  const std::size_t pieces = std::clamp<std::size_t>(room / piece_from, 1, cores);
  const std::size_t step = room / pieces;
  struct Piece {
    std::size_t start = 0, end = 0, have = 0;
    std::optional<Error> failed;
  };
  std::vector<Piece> parts(pieces);
  for (std::size_t i = 0; i < pieces; ++i)
    parts[i].start = i * step, parts[i].end = i + 1 == pieces ? room : (i + 1) * step;
  auto read_piece = [&](Piece& part) {
    auto got = read_at(fd, data + part.start, part.start, part.end - part.start);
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
  // What was there: up to the first piece that failed or ended early.
  std::size_t have = 0;
  for (Piece& part : parts) {
    if (part.failed) return std::unexpected(std::move(*part.failed));
    have += part.have;
    if (part.start + part.have < part.end) break;
  }
  return have;
}

// Pages of their own for a text.
struct Pages {
  char* data = nullptr;
  std::size_t room = 0;
  Pages() = default;
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;
  ~Pages() {
    if (data) ::munmap(data, room);
  }
  bool resize(std::size_t size) {
    if (size == 0) return true;
    void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return false;
    data = static_cast<char*>(pages);
    room = size;
    return true;
  }
};

// The whole file into `bytes`: a vector of bytes, a text or pages of its own; the
// count read.
template <class Bytes>
Result<std::size_t> read_whole(const fs::path& path, std::uint64_t max_bytes, const FileReadRules& rules,
                               Bytes& bytes) {
  OpenFile file;
  if (auto opened = open_regular(path, max_bytes, rules, file); !opened) return std::unexpected(std::move(opened.error()));
  const std::uint64_t size = file.size;
  const auto out_of_memory = [&] {
    return failing(rules.failed, FileReadStep::memory, Error(fmt::format("not enough memory for {} bytes", size)));
  };
  if (size > std::numeric_limits<std::size_t>::max()) return out_of_memory();
  Result<std::size_t> have = 0;
  if constexpr (std::is_same_v<Bytes, std::string>) {
    // Straight into the text's own room: a scene can be hundreds of megabytes, and
    // zeroing them first or copying them after costs as much as the read.
    try {
      bytes.resize_and_overwrite(static_cast<std::size_t>(size), [&](char* data, std::size_t room) {
        have = read_whole_into(file.fd, data, room);
        return have ? *have : 0;
      });
    } catch (const std::bad_alloc&) {
      return out_of_memory();
    } catch (const std::length_error&) {
      return out_of_memory();
    }
  } else if constexpr (std::is_same_v<Bytes, Pages>) {
    if (!bytes.resize(static_cast<std::size_t>(size))) return out_of_memory();
    have = read_whole_into(file.fd, bytes.data, bytes.room);
  } else {
    if (!sized(bytes, size)) return out_of_memory();
    have = read_whole_into(file.fd, reinterpret_cast<char*>(bytes.data()), bytes.size());
    if (have) bytes.resize(*have);
  }
  if (!have) return failing(rules.failed, FileReadStep::read, std::move(have.error()));
  if (rules.same_size) {
    // One byte past the size first seen tells a file that grew.
    char past = 0;
    auto more = *have == size ? read_at(file.fd, &past, size, 1) : Result<std::size_t>(0);
    if (!more) return failing(rules.failed, FileReadStep::read, std::move(more.error()));
    if (*have != size || *more != 0)
      return failing(rules.failed, FileReadStep::read, Error("the file changed size while it was read"));
  }
  return have;
}

template <class Bytes>
Result<Bytes> read_whole(const fs::path& path, std::uint64_t max_bytes, const FileReadRules& rules) {
  Bytes bytes;
  if (auto read = read_whole(path, max_bytes, rules, bytes); !read) return std::unexpected(std::move(read.error()));
  return bytes;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_regular_file(const fs::path& path, std::uint64_t max_bytes,
                                                    const FileReadRules& rules) {
  return read_whole<std::vector<std::uint8_t>>(path, max_bytes, rules);
}

Result<std::vector<std::byte>> read_regular_file_bytes(const fs::path& path, std::uint64_t max_bytes,
                                                       const FileReadRules& rules) {
  return read_whole<std::vector<std::byte>>(path, max_bytes, rules);
}

Result<std::string> read_regular_text_file(const fs::path& path, std::uint64_t max_bytes, const FileReadRules& rules) {
  return read_whole<std::string>(path, max_bytes, rules);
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

Result<PagedText> read_regular_text_paged(const fs::path& path, std::uint64_t max_bytes, const FileReadRules& rules) {
  Pages pages;
  auto read = read_whole(path, max_bytes, rules, pages);
  if (!read) return std::unexpected(std::move(read.error()));
  PagedText text;
  text.data_ = std::exchange(pages.data, nullptr);
  text.room_ = std::exchange(pages.room, 0);
  text.size_ = *read;
  return text;
}

Result<std::uint64_t> read_regular_file_pieces(const fs::path& path, std::uint64_t max_bytes, std::size_t piece_size,
                                               const std::function<Result<void>(std::span<const std::uint8_t>)>& take) {
  OpenFile file;
  if (auto opened = open_regular(path, max_bytes, {}, file); !opened) return std::unexpected(std::move(opened.error()));
  std::vector<std::uint8_t> piece;
  if (!sized(piece, std::min<std::uint64_t>(std::max<std::size_t>(piece_size, 1), std::max<std::uint64_t>(file.size, 1))))
    return fail("not enough memory for {} bytes", piece_size);
  std::uint64_t done = 0;
  while (done < file.size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), file.size - done));
    ssize_t n = ::pread(file.fd, piece.data(), want, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error(std::errc::io_error));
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
  return platform::read_at(fd_, out.data(), at, out.size());
}

Result<RegularFile> open_regular_file(const fs::path& path, std::uint64_t max_bytes, const FileReadRules& rules) {
  OpenFile file;
  if (auto opened = open_regular(path, max_bytes, rules, file); !opened) return std::unexpected(std::move(opened.error()));
  RegularFile out;
  out.fd_ = std::exchange(file.fd, -1);
  out.size_ = file.size;
  ::posix_fadvise(out.fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  return out;
}

Result<FileStart> read_regular_file_start(const fs::path& path, std::uint64_t limit, FileReadStep* failed) {
  OpenFile file;
  constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  if (auto opened = open_regular(path, top, {.failed = failed}, file); !opened)
    return std::unexpected(std::move(opened.error()));
  // One byte past what is wanted tells a file that holds more, and the end of one
  // that holds exactly its size.
  const std::uint64_t most = limit == top ? limit : limit + 1;
  std::uint64_t want = std::min(file.size == top ? file.size : file.size + 1, most);
  FileStart out;
  std::size_t have = 0;
  for (;;) {
    if (!sized(out.bytes, want))
      return failing(failed, FileReadStep::memory, Error(fmt::format("not enough memory for {} bytes", want)));
    auto got = read_into(file.fd, out.bytes, have);
    if (!got) return failing(failed, FileReadStep::read, std::move(got.error()));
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

}  // namespace zub::platform
