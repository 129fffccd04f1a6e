// The output readers and the supervisor of a running exporter.

#include "zub/editor/hook_host/job_threads.hpp"

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "zub/core/text.hpp"
#include "zub/hook/protocol.hpp"

namespace zub::editor {

std::size_t utf8_piece_end(std::string_view text) {
  if (text.empty()) return 0;
  // The start of the last sequence: back over at most three continuation bytes.
  std::size_t start = text.size() - 1;
  while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  auto lead = static_cast<unsigned char>(text[start]);
  std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (start + length > text.size() && start > 0) return start;
  return text.size();
}

std::size_t ExporterLineSplitter::piece_end() const {
  const std::size_t end = utf8_piece_end(pending_);
  const std::string_view known = std::string_view(pending_).substr(0, end);
  // Move the cut back to the start of any secret it would split: one whose bytes
  // run on past it, whole or to the end of what has arrived. Moving it can split
  // another (overlapping) one, so this goes on until the cut stays.
  std::size_t cut = end;
  for (bool moved = true; moved && cut > 0;) {
    moved = false;
    for (const std::string& secret : secrets_) {
      if (secret.size() < hook::min_masked_secret_bytes) continue;  // never masked, nothing to keep whole
      for (std::size_t at = cut > secret.size() - 1 ? cut - (secret.size() - 1) : 0; at < cut; ++at) {
        const std::size_t n = std::min(secret.size(), known.size() - at);
        if (known.substr(at, n) == std::string_view(secret).substr(0, n)) {
          cut = at;
          moved = true;
          break;
        }
      }
    }
  }
  // A secret that fills the whole piece can't be kept whole; the piece is cut all the same.
  return cut > 0 ? cut : end;
}

std::optional<std::string> ExporterLineSplitter::finish() {
  if (pending_.empty()) return std::nullopt;
  std::string rest = std::move(pending_);
  pending_.clear();
  return rest;
}

OutputStop::OutputStop() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) == 0) {
    read_ = fds[0];
    write_ = fds[1];
  }
}

OutputStop::~OutputStop() {
  if (read_ >= 0) ::close(read_);
  if (write_ >= 0) ::close(write_);
}

void OutputStop::stop() {
  // The read end then reports the end of its stream to every reader that polls it.
  std::lock_guard hold(lock_);
  if (write_ >= 0) ::close(write_);
  write_ = -1;
}

void read_exporter_output(Sender<ExporterLine> lines, int fd, std::uint8_t stream) {
  read_exporter_stream(std::move(lines), fd, stream, {});
}

void read_exporter_stream(Sender<ExporterLine> lines, int fd, std::uint8_t stream, ExporterReading reading) {
  ExporterLineSplitter splitter(std::move(reading.secrets));
  // A line that is not UTF-8 ends the reading of this stream; a runner that has
  // stopped listening only loses the line, and reading goes on so the exporter
  // never blocks on a full pipe.
  auto pass = [&](std::string text, bool continues) {
    if (!is_valid_utf8(text)) return false;
    lines.send(ExporterLine{stream, std::move(text), continues});
    return true;
  };
  pollfd watch[2] = {{fd, POLLIN, 0}, {reading.stop ? reading.stop->wait_fd() : -1, POLLIN, 0}};
  char buffer[8192];
  bool valid = true;
  bool stopped = false;
  std::size_t after_stop = 0;
  while (valid) {
    if (!stopped) {
      int ready = ::poll(watch, watch[1].fd >= 0 ? 2 : 1, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) break;
      if (watch[0].revents == 0 && watch[1].revents != 0) {
        // Stopped: what the pipe already holds is taken, then reading ends even
        // when a process outside the killed group keeps the pipe open.
        stopped = true;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        continue;
      }
    }
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (stopped && (after_stop += static_cast<std::size_t>(n)) > max_exporter_line_bytes) break;
    valid = splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n)), pass);
  }
  if (valid)
    if (auto rest = splitter.finish()) pass(std::move(*rest), false);
  ::close(fd);
}

void InputSlot::close() {
  std::lock_guard hold(lock);
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void kill_process_tree(std::shared_ptr<SharedChild> child, std::shared_ptr<std::atomic<bool>> cancel,
                       std::shared_ptr<InputSlot> input, std::shared_ptr<OutputStop> stop) {
  std::optional<std::chrono::steady_clock::time_point> cancelled_at;
  while (true) {
    std::this_thread::sleep_for(supervisor_poll);
    {
      // A look that fails counts as a running exporter, unless its output has
      // closed too: then there is nothing left to end.
      std::lock_guard hold(child->lock);
      auto ended = child->process.has_ended();
      if ((!ended || *ended) && child->output_closed.load()) return;
    }
    if (!cancel->load()) continue;
    if (!cancelled_at) {
      input->close();
      cancelled_at = std::chrono::steady_clock::now();
      continue;
    }
    if (std::chrono::steady_clock::now() - *cancelled_at <= cancel_grace) continue;
    // The exporter's process group stands for its process tree: SIGKILL to all of
    // it, the exporter included while it runs. The exporter is not waited for yet,
    // so the group's id is still its own even when only its children are left.
    {
      std::lock_guard hold(child->lock);
      child->process.kill_group();
    }
    if (stop) stop->stop();
    return;
  }
}

}  // namespace zub::editor
