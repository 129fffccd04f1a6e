#include "zub/platform/file_read.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "zub/core/thread.hpp"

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

// From this size on a buffer has pages of its own (the allocator maps them apart),
// and is read in pieces side by side: the copy out of the system's cache is most of
// the time a read takes.
constexpr std::size_t piece_from = std::size_t{32} << 20;

// [0, room) in a piece per core up to eight, each of at least piece_from bytes.
std::size_t piece_count(std::size_t room) {
  const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  return std::clamp<std::size_t>(room / piece_from, 1, cores);
}

// Runs work(i, start, end) on each of the piece_count(room) pieces side by side, this
// thread among them.
template <class Work>
void side_by_side_pieces(std::size_t room, Work&& work) {
  const std::size_t pieces = piece_count(room);
  const std::size_t step = room / pieces;
  std::vector<std::function<void()>> tasks;
  for (std::size_t i = 0; i < pieces; ++i)
    tasks.emplace_back([&work, i, step, pieces, room] { work(i, i * step, i + 1 == pieces ? room : (i + 1) * step); });
  core::run_side_by_side(tasks, pieces - 1);
}

// Fills data[0, room) from the start of the file; the count read, less where it ended
// early (it shrank).
Result<std::size_t> read_whole_into(int fd, char* data, std::size_t room) {
#ifdef MADV_HUGEPAGE
  // Large pages for a large buffer: a fault per 2 MiB, not per 4 KiB.
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  const auto from = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(data) + room) & ~(huge - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
  // A piece for each core up to eight: faulting in the new pages takes as long as the copy.
  struct Piece {
    std::size_t start = 0, end = 0, have = 0;
    std::optional<Error> failed;
  };
  std::vector<Piece> parts(piece_count(room));
  side_by_side_pieces(room, [&](std::size_t i, std::size_t start, std::size_t end) {
    Piece& part = parts[i];
    part.start = start, part.end = end;
    auto got = read_at(fd, data + start, start, end - start);
    if (got) part.have = *got;
    else part.failed = std::move(got.error());
  });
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

Error changed_size() { return Error("the file changed size while it was read"); }

// Where the rules refuse a file that changed size: `have` bytes read of the size first
// seen, and one byte past it tells a file that grew.
Result<void> check_same_size(const OpenFile& file, std::size_t have, const FileReadRules& rules) {
  if (!rules.same_size) return {};
  char past = 0;
  auto more = have == file.size ? read_at(file.fd, &past, file.size, 1) : Result<std::size_t>(0);
  if (!more) return failing(rules.failed, FileReadStep::read, std::move(more.error()));
  if (have != file.size || *more != 0) return failing(rules.failed, FileReadStep::read, changed_size());
  return {};
}

// The open file into `bytes`: a vector of bytes, a text or pages of its own; the
// count read.
template <class Bytes>
Result<std::size_t> read_open(const OpenFile& file, const FileReadRules& rules, Bytes& bytes) {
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
  if (auto same = check_same_size(file, *have, rules); !same) return std::unexpected(std::move(same.error()));
  return have;
}

// The whole file into `bytes`: a vector of bytes, a text or pages of its own; the
// count read.
template <class Bytes>
Result<std::size_t> read_whole(const fs::path& path, std::uint64_t max_bytes, const FileReadRules& rules,
                               Bytes& bytes) {
  OpenFile file;
  if (auto opened = open_regular(path, max_bytes, rules, file); !opened) return std::unexpected(std::move(opened.error()));
  return read_open(file, rules, bytes);
}

// Mapped views of files that may shrink while they are read. A page past a file's new
// end faults with SIGBUS: the handler puts a page of zeros in its place and marks the
// view, so that its reader runs to the end and the view says the file changed. The
// ranges are plain atomics, which the handler reads on whatever thread faulted.
struct GuardedRange {
  std::atomic<bool> taken{false};
  std::atomic<std::uintptr_t> begin{0}, end{0};
  std::atomic<bool> lost{false};
};
constexpr int guarded_ranges = 32;
GuardedRange guarded[guarded_ranges];
std::uintptr_t guard_page = 4096;
struct sigaction earlier_bus {};

void on_bus(int sig, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  // Only a fault (not a signal sent) inside one of the views.
  if (info->si_code > 0)
    for (GuardedRange& range : guarded) {
      if (at < range.begin.load(std::memory_order_acquire) || at >= range.end.load(std::memory_order_acquire)) continue;
      void* page = reinterpret_cast<void*>(at & ~(guard_page - 1));
      if (::mmap(page, guard_page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) break;
      range.lost.store(true, std::memory_order_release);
      return;
    }
  // Anything else as the process took it before.
  if (earlier_bus.sa_flags & SA_SIGINFO) return earlier_bus.sa_sigaction(sig, info, context);
  if (earlier_bus.sa_handler != SIG_DFL && earlier_bus.sa_handler != SIG_IGN) return earlier_bus.sa_handler(sig);
  // The default: the signal, raised again, ends the process once the handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  ::sigaction(SIGBUS, &fallback, nullptr);
  ::raise(SIGBUS);
}

bool guard_installed() {
  static const bool installed = [] {
    if (const long page = ::sysconf(_SC_PAGESIZE); page > 0) guard_page = static_cast<std::uintptr_t>(page);
    struct sigaction action {};
    action.sa_sigaction = on_bus;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &earlier_bus) == 0;
  }();
  return installed;
}

// A free range for [begin, end), or -1 when all are taken.
int guard_range(std::uintptr_t begin, std::uintptr_t end) {
  if (!guard_installed()) return -1;
  for (int i = 0; i < guarded_ranges; ++i) {
    if (guarded[i].taken.exchange(true, std::memory_order_acq_rel)) continue;
    guarded[i].lost.store(false, std::memory_order_relaxed);
    // The end first and the begin last, so that the handler never sees half a range.
    guarded[i].end.store(end, std::memory_order_release);
    guarded[i].begin.store(begin, std::memory_order_release);
    return i;
  }
  return -1;
}

void free_range(int i) {
  guarded[i].begin.store(0, std::memory_order_release);
  guarded[i].end.store(0, std::memory_order_release);
  guarded[i].taken.store(false, std::memory_order_release);
}

struct Mapping {
  const char* at = nullptr;
  std::size_t size = 0, room = 0;
  int range = -1;
};

// The open file mapped whole, its pages brought in side by side; nothing when the
// system will not map it, or when it shrank before it was all brought in (the read then
// tells what is there).
std::optional<Mapping> map_open(const OpenFile& file) {
  // The guard first: it learns the page size the ranges are counted in.
  if (file.size < piece_from || file.size > std::numeric_limits<std::size_t>::max() || !guard_installed())
    return std::nullopt;
  const auto size = static_cast<std::size_t>(file.size);
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd, 0);
  if (at == MAP_FAILED) return std::nullopt;
  const auto begin = reinterpret_cast<std::uintptr_t>(at);
  const std::size_t room = (size + guard_page - 1) & ~(guard_page - 1);
  const int range = guard_range(begin, begin + room);
  if (range < 0) {
    ::munmap(at, room);
    return std::nullopt;
  }
  std::atomic<bool> short_file{false};
#ifdef MADV_POPULATE_READ
  // In pieces side by side: a file not in the system's cache yet is read from the disk
  // at several places at once. A kernel without the advice brings the pages in as they
  // are first read.
  side_by_side_pieces(size, [&](std::size_t, std::size_t start, std::size_t end) {
    start &= ~(guard_page - 1);
    if (::madvise(static_cast<char*>(at) + start, end - start, MADV_POPULATE_READ) != 0 && errno != EINVAL)
      short_file.store(true, std::memory_order_relaxed);
  });
#endif
  if (short_file.load() || guarded[range].lost.load()) {
    free_range(range);
    ::munmap(at, room);
    return std::nullopt;
  }
  return Mapping{static_cast<const char*>(at), size, room, range};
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

MappedText::MappedText(MappedText&& other) noexcept
    : read_(std::move(other.read_)), map_(std::exchange(other.map_, nullptr)), size_(std::exchange(other.size_, 0)),
      room_(std::exchange(other.room_, 0)), fd_(std::exchange(other.fd_, -1)), guard_(std::exchange(other.guard_, -1)) {}

MappedText& MappedText::operator=(MappedText&& other) noexcept {
  if (this != &other) {
    release();
    read_ = std::move(other.read_);
    map_ = std::exchange(other.map_, nullptr);
    size_ = std::exchange(other.size_, 0);
    room_ = std::exchange(other.room_, 0);
    fd_ = std::exchange(other.fd_, -1);
    guard_ = std::exchange(other.guard_, -1);
  }
  return *this;
}

MappedText::~MappedText() { release(); }

void MappedText::release() noexcept {
  if (!map_) return;
  free_range(guard_);
  ::munmap(const_cast<char*>(map_), room_);
  if (fd_ >= 0) ::close(fd_);
  map_ = nullptr;
  fd_ = guard_ = -1;
}

Result<void> MappedText::intact() const {
  if (!map_) return {};
  // A page lost past the end faulted; a file cut inside its last page did not, and
  // reads as zeros there.
  struct stat st {};
  if (guarded[guard_].lost.load(std::memory_order_acquire) || fd_ < 0 || ::fstat(fd_, &st) != 0 ||
      static_cast<std::uint64_t>(st.st_size) < size_)
    return std::unexpected(changed_size());
  return {};
}

std::jthread let_go_aside(MappedText text) {
  if (!text.mapped()) return {};
  try {
    return std::jthread([kept = std::move(text)]() mutable { kept = MappedText(); });
  } catch (const std::system_error&) {
    return {};  // let go here, with `text`
  }
}

Result<MappedText> read_regular_text_mapped(const fs::path& path, std::uint64_t max_bytes, const FileReadRules& rules) {
  OpenFile file;
  if (auto opened = open_regular(path, max_bytes, rules, file); !opened) return std::unexpected(std::move(opened.error()));
  if (auto mapping = map_open(file)) {
    MappedText mapped;
    mapped.map_ = mapping->at;
    mapped.size_ = mapping->size;
    mapped.room_ = mapping->room;
    mapped.guard_ = mapping->range;
    if (auto same = check_same_size(file, mapped.size_, rules); !same) return std::unexpected(std::move(same.error()));
    mapped.fd_ = std::exchange(file.fd, -1);
    return mapped;
  }
  std::string text;
  if (auto read = read_open(file, rules, text); !read) return std::unexpected(std::move(read.error()));
  return MappedText(std::move(text));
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
