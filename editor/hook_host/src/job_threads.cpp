// The output readers and the supervisor of a running exporter.

#include "zub/editor/hook_host/job_threads.hpp"

#include <cerrno>
#include <thread>

#include <unistd.h>

#include "zub/core/text.hpp"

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

std::optional<std::string> ExporterLineSplitter::finish() {
  if (pending_.empty()) return std::nullopt;
  std::string rest = std::move(pending_);
  pending_.clear();
  return rest;
}

void read_exporter_output(Sender<ExporterLine> lines, int fd, std::uint8_t stream) {
  ExporterLineSplitter splitter;
  // A line that is not UTF-8 ends the reading of this stream; a runner that has
  // stopped listening only loses the line, and reading goes on so the exporter
  // never blocks on a full pipe.
  auto pass = [&](std::string text) {
    if (!is_valid_utf8(text)) return false;
    lines.send(ExporterLine{stream, std::move(text)});
    return true;
  };
  char buffer[8192];
  bool valid = true;
  while (valid) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    valid = splitter.feed(std::string_view(buffer, static_cast<std::size_t>(n)), pass);
  }
  if (valid)
    if (auto rest = splitter.finish()) pass(std::move(*rest));
  ::close(fd);
}

void InputSlot::close() {
  std::lock_guard hold(lock);
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void kill_process_tree(std::shared_ptr<SharedChild> child, std::shared_ptr<std::atomic<bool>> cancel,
                       std::shared_ptr<InputSlot> input) {
  std::optional<std::chrono::steady_clock::time_point> cancelled_at;
  while (true) {
    std::this_thread::sleep_for(supervisor_poll);
    {
      std::lock_guard hold(child->lock);
      auto ended = child->process.try_wait();
      if (ended && *ended) return;
    }
    if (!cancel->load()) continue;
    if (!cancelled_at) {
      input->close();
      cancelled_at = std::chrono::steady_clock::now();
      continue;
    }
    if (std::chrono::steady_clock::now() - *cancelled_at <= cancel_grace) continue;
    // The exporter's process group stands for its process tree: SIGKILL to all of
    // it, the exporter itself included. A failure is ignored.
    std::lock_guard hold(child->lock);
    (void)child->process.kill();
    return;
  }
}

}  // namespace zub::editor
