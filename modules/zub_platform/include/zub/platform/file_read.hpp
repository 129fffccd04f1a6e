#pragma once
// Bounded whole-file reads for files a user, a game or a peer controls. Only regular
// files are read: a FIFO would block and a device such as /dev/zero has no end. The
// size the system gives is read in one allocation, and a file above the caller's
// limit, or one whose buffer cannot be allocated, is an error.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::platform {

// Where a read failed, for callers whose messages tell them apart.
enum class FileReadStep : std::uint8_t {
  open,    // the path could not be opened as a regular file
  size,    // it is larger than the limit
  memory,  // its buffer could not be allocated
  read,    // the system failed a read, or the size changed where that is refused
};

// How a read takes the file it finds at the path.
struct FileReadRules {
  bool follow_links = true;        // false: a link at the path itself is refused (the system's words)
  bool same_size = false;          // true: a file that grows or shrinks while it is read is refused
  FileReadStep* failed = nullptr;  // when given, set to the step that failed
};

// The whole file, or an error without a context line: "not a regular file",
// "the file is {} bytes, more than the limit of {} bytes", "not enough memory for
// {} bytes", "the file changed size while it was read", or the system's own text. A
// file that grows while it is read is cut at the size first seen; one that shrinks
// gives what was there (unless `same_size`).
Result<std::vector<std::uint8_t>> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                    const FileReadRules& rules = {});
// The same as bytes, with the same errors.
Result<std::vector<std::byte>> read_regular_file_bytes(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                       const FileReadRules& rules = {});
// The same as text, with the same errors.
Result<std::string> read_regular_text_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                           const FileReadRules& rules = {});

// A whole file's text in pages of its own, given back to the system when it goes. For a
// large file read once and dropped (a manifest parsed into records): the allocator's
// heap would take a buffer of that size once one of its size was freed, and taking and
// giving back a block that large makes it merge every small block freed before.
class PagedText {
 public:
  PagedText() = default;
  PagedText(PagedText&& other) noexcept;
  PagedText& operator=(PagedText&& other) noexcept;
  PagedText(const PagedText&) = delete;
  PagedText& operator=(const PagedText&) = delete;
  ~PagedText();

  std::string_view view() const { return {data_, size_}; }

 private:
  friend Result<PagedText> read_regular_text_paged(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                   const FileReadRules& rules);
  char* data_ = nullptr;
  std::size_t room_ = 0, size_ = 0;
};
// The same as read_regular_text_file, with the same errors.
Result<PagedText> read_regular_text_paged(const std::filesystem::path& path, std::uint64_t max_bytes,
                                          const FileReadRules& rules = {});

// A whole file's text, seen where the system already keeps the file when it is large
// rather than copied: for a large file read once and dropped (a scene of hundreds of
// megabytes), whose copy would take as many fresh pages, each zeroed by the system
// before the read writes it. A smaller file, or one the system will not map, is read
// into memory as read_regular_text_file reads it, and so is a text made elsewhere (a
// packed file's). A file that shrinks while it is seen reads as zeros past its new end,
// and `intact` then says so: ask it once the last use of the view is over, before
// trusting what was read or reporting what was wrong with it.
class MappedText {
 public:
  MappedText() = default;
  explicit MappedText(std::string text) : read_(std::move(text)) {}
  MappedText(MappedText&& other) noexcept;
  MappedText& operator=(MappedText&& other) noexcept;
  MappedText(const MappedText&) = delete;
  MappedText& operator=(const MappedText&) = delete;
  ~MappedText();

  std::string_view view() const { return map_ ? std::string_view(map_, size_) : std::string_view(read_); }
  bool mapped() const { return map_ != nullptr; }
  // "the file changed size while it was read" when the file shrank under the view.
  Result<void> intact() const;

 private:
  friend Result<MappedText> read_regular_text_mapped(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                     const FileReadRules& rules);
  void release() noexcept;
  std::string read_;
  const char* map_ = nullptr;
  std::size_t size_ = 0, room_ = 0;
  int fd_ = -1;     // the file, held open to tell whether it shrank
  int guard_ = -1;  // the guarded range this view holds
};
// Lets the text go on a thread of its own, which the returned thread joins when it
// goes: handing back the view of a file of hundreds of megabytes takes tens of
// milliseconds. A text read into memory, or one whose thread does not start, goes here.
std::jthread let_go_aside(MappedText text);
// The same errors as read_regular_text_file.
Result<MappedText> read_regular_text_mapped(const std::filesystem::path& path, std::uint64_t max_bytes,
                                            const FileReadRules& rules = {});

// The whole file handed to `take` in pieces of at most `piece_size` bytes, in order, so
// that memory stays flat however large it is; the count given. The errors
// read_regular_file gives, and whatever `take` returns.
Result<std::uint64_t> read_regular_file_pieces(
    const std::filesystem::path& path, std::uint64_t max_bytes, std::size_t piece_size,
    const std::function<Result<void>(std::span<const std::uint8_t>)>& take);

// A regular file held open for reads at any offset, from several threads at once, so
// that a large one is read a piece at a time where it is needed. Closed when destroyed.
class RegularFile {
 public:
  RegularFile() = default;
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  std::uint64_t size() const { return size_; }  // when it was opened
  // Fills `out` with the file's bytes from `at` on; the count read, fewer only at its end.
  Result<std::size_t> read_at(std::uint64_t at, std::span<std::uint8_t> out) const;

 private:
  friend Result<RegularFile> open_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                               const FileReadRules& rules);
  int fd_ = -1;
  std::uint64_t size_ = 0;
};
// The errors read_regular_file gives for a file it cannot open or that is too large.
Result<RegularFile> open_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                      const FileReadRules& rules = {});

// The first bytes of a regular file, for readers that show what fits and say when
// there is more.
struct FileStart {
  std::vector<std::uint8_t> bytes;  // at most the limit
  bool longer = false;              // the file holds more than the limit
};
// At most `limit` bytes from the start of the file and whether it holds more. The
// buffer is sized to the file, not to the limit: one that grows while it is read is
// read on in pieces, never more than limit + 1 bytes. Errors as read_regular_file's
// (without the limit's); `failed`, when given, is set to the step that failed.
Result<FileStart> read_regular_file_start(const std::filesystem::path& path, std::uint64_t limit,
                                          FileReadStep* failed = nullptr);

}  // namespace zub::platform
