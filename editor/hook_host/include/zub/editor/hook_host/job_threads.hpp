#pragma once
// The threads that watch a running exporter: one reader per output pipe, which cuts
// the stream into lines, and the supervisor, which carries out a cancellation (input
// closed at once, the process group ended after more than 5 s).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "zub/editor/channel.hpp"
#include "zub/platform/process.hpp"

namespace zub::editor {

// stream 0 is standard error, 1 standard output.
struct ExporterLine {
  std::uint8_t stream = 1;
  std::string text;
};

// A longer line is passed on in pieces of this size, so an exporter that never
// prints a line feed cannot fill the editor's memory.
inline constexpr std::size_t max_exporter_line_bytes = std::size_t{1} << 20;

// Cuts bytes into lines: each line without its "\n" (and one "\r" before it); a
// piece of max_exporter_line_bytes when no line feed comes before. The text of a
// line is checked as UTF-8 by the reader.
class ExporterLineSplitter {
 public:
  // Calls `line(text)` for each completed line; stops and returns false when `line`
  // returns false.
  template <class F>
  bool feed(std::string_view bytes, F&& line);
  // The rest after the stream ended (passed unchanged, a trailing "\r" included).
  std::optional<std::string> finish();

 private:
  std::string pending_;
};

// Reads the pipe (owning it: closed on return) through an 8192-byte buffer until its
// end, a read error or a line that is not UTF-8, and sends each line.
void read_exporter_output(Sender<ExporterLine> lines, int fd, std::uint8_t stream);

struct SharedChild {
  std::mutex lock;
  platform::Process process;
};
struct InputSlot {
  std::mutex lock;
  int fd = -1;  // the write end of the exporter's standard input, or -1
  void close();
};

inline constexpr std::chrono::milliseconds supervisor_poll{100};
inline constexpr std::chrono::seconds cancel_grace{5};

// Polls every 100 ms until the exporter has ended. Once the flag is set: the input
// is closed, and after more than 5 s the exporter's whole process group is killed.
void kill_process_tree(std::shared_ptr<SharedChild> child, std::shared_ptr<std::atomic<bool>> cancel,
                       std::shared_ptr<InputSlot> input);

// Where a full piece of `text` may end without splitting a UTF-8 sequence: before an
// incomplete sequence at its end, else at its end.
std::size_t utf8_piece_end(std::string_view text);

template <class F>
bool ExporterLineSplitter::feed(std::string_view bytes, F&& line) {
  while (!bytes.empty()) {
    std::string_view window = bytes.substr(0, max_exporter_line_bytes - pending_.size());
    std::size_t lf = window.find('\n');
    if (lf != std::string_view::npos) {
      pending_.append(window.substr(0, lf));
      bytes.remove_prefix(lf + 1);
      if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
      std::string text = std::move(pending_);
      pending_.clear();
      if (!line(std::move(text))) return false;
      continue;
    }
    pending_.append(window);
    bytes.remove_prefix(window.size());
    if (pending_.size() >= max_exporter_line_bytes) {
      std::size_t end = utf8_piece_end(pending_);
      std::string rest = pending_.substr(end);
      pending_.resize(end);
      std::string text = std::move(pending_);
      pending_ = std::move(rest);
      if (!line(std::move(text))) return false;
    }
  }
  return true;
}

}  // namespace zub::editor
