#pragma once
// The threads that watch a running exporter: one reader per output pipe, which cuts
// the stream into lines, and the supervisor, which carries out a cancellation (input
// closed at once, the process group ended after more than 5 s).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zub/editor/channel.hpp"
#include "zub/platform/process.hpp"

namespace zub::editor {

// stream 0 is standard error, 1 standard output.
struct ExporterLine {
  std::uint8_t stream = 1;
  std::string text;
  bool continues = false;  // a piece of a longer line, which goes on in the next line
};

// A longer line is passed on in pieces of this size, so an exporter that never
// prints a line feed cannot fill the editor's memory.
inline constexpr std::size_t max_exporter_line_bytes = std::size_t{1} << 20;

// Cuts bytes into lines: each line without its "\n" (and one "\r" before it); a
// piece of max_exporter_line_bytes (or the size given) when no line feed comes before.
// A piece never ends inside a UTF-8 sequence, nor with the beginning of a secret: that
// part starts the next piece, so each secret shorter than a piece stays whole in one
// piece, where masking finds it. The text of a line is checked as UTF-8 by the reader.
class ExporterLineSplitter {
 public:
  explicit ExporterLineSplitter(std::vector<std::string> secrets = {},
                                std::size_t piece_bytes = max_exporter_line_bytes)
      : secrets_(std::move(secrets)), piece_bytes_(std::max<std::size_t>(piece_bytes, 4)) {}
  // Calls `line(text)`, or `line(text, continues)`, for each completed line or piece;
  // stops and returns false when `line` returns false.
  template <class F>
  bool feed(std::string_view bytes, F&& line);
  // The rest after the stream ended (passed unchanged, a trailing "\r" included).
  std::optional<std::string> finish();

 private:
  // Where the full piece in pending_ ends.
  std::size_t piece_end() const;

  std::vector<std::string> secrets_;
  std::size_t piece_bytes_;
  std::string pending_;
};

// Wakes the readers of one exporter once its process group has been killed: a pipe
// that some process outside the group still holds open would otherwise keep them,
// and the job, waiting for its end.
class OutputStop {
 public:
  OutputStop();
  ~OutputStop();
  OutputStop(const OutputStop&) = delete;
  OutputStop& operator=(const OutputStop&) = delete;
  void stop();
  // Readable once stopped; -1 when no pipe could be made (the readers then only read).
  int wait_fd() const { return read_; }

 private:
  std::mutex lock_;
  int read_ = -1;
  int write_ = -1;
};

struct ExporterReading {
  std::vector<std::string> secrets;   // the job's secrets, for ExporterLineSplitter
  std::shared_ptr<OutputStop> stop;  // none: read to the end of the stream
};

// Reads the pipe (owning it: closed on return) through an 8192-byte buffer until its
// end, a read error, a line that is not UTF-8, or a stop (after taking at most
// max_exporter_line_bytes more of what the pipe holds), and sends each line.
void read_exporter_stream(Sender<ExporterLine> lines, int fd, std::uint8_t stream, ExporterReading reading);
// The same without secrets or a stop: to the end of the stream.
void read_exporter_output(Sender<ExporterLine> lines, int fd, std::uint8_t stream);

struct SharedChild {
  std::mutex lock;
  platform::Process process;
  // Set by the runner once both readers have ended: with the exporter ended too,
  // nothing is left to watch.
  std::atomic<bool> output_closed{false};
};
struct InputSlot {
  std::mutex lock;
  int fd = -1;  // the write end of the exporter's standard input, or -1
  void close();
};

inline constexpr std::chrono::milliseconds supervisor_poll{100};
inline constexpr std::chrono::seconds cancel_grace{5};

// Polls every 100 ms until the exporter has ended and its output has closed, without
// waiting for the exporter, so its group id stays its own. Once the flag is set: the
// input is closed, and after more than 5 s the exporter's whole process group is
// killed, whether the exporter itself still runs or only something it started, and
// the readers are stopped.
void kill_process_tree(std::shared_ptr<SharedChild> child, std::shared_ptr<std::atomic<bool>> cancel,
                       std::shared_ptr<InputSlot> input, std::shared_ptr<OutputStop> stop = nullptr);

// Where a full piece of `text` may end without splitting a UTF-8 sequence: before an
// incomplete sequence at its end, else at its end.
std::size_t utf8_piece_end(std::string_view text);

template <class F>
bool ExporterLineSplitter::feed(std::string_view bytes, F&& line) {
  auto pass = [&](std::string text, bool continues) {
    if constexpr (std::is_invocable_v<F&, std::string, bool>) return line(std::move(text), continues);
    else return line(std::move(text));
  };
  while (!bytes.empty()) {
    std::string_view window = bytes.substr(0, piece_bytes_ - pending_.size());
    std::size_t lf = window.find('\n');
    if (lf != std::string_view::npos) {
      pending_.append(window.substr(0, lf));
      bytes.remove_prefix(lf + 1);
      if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
      std::string text = std::move(pending_);
      pending_.clear();
      if (!pass(std::move(text), false)) return false;
      continue;
    }
    pending_.append(window);
    bytes.remove_prefix(window.size());
    if (pending_.size() >= piece_bytes_) {
      std::size_t end = piece_end();
      std::string rest = pending_.substr(end);
      pending_.resize(end);
      std::string text = std::move(pending_);
      pending_ = std::move(rest);
      if (!pass(std::move(text), true)) return false;
    }
  }
  return true;
}

}  // namespace zub::editor
