#include "zub/editor/export/web_play.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "zub/core/text.hpp"
#include "zub/core/thread.hpp"
#include "zub/editor/error_context.hpp"
#include "zub/editor/export/export_game.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/process.hpp"
#include "zub/platform/real_path.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

// Anything larger than this is not a web build's file.
constexpr std::uintmax_t max_served_bytes = std::uintmax_t{1} << 31;

Error errno_error() { return io_error(std::error_code(errno, std::generic_category())); }

class Connection {
 public:
  // The whole head must arrive within the read time-out, however it trickles in.
  Connection(int fd, const WebPlayLimits& limits)
      : fd_(fd), limits_(limits),
        head_deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.read_timeout_ms)) {}
  ~Connection() {
    if (cut_off_) {
      // A reset, so what waits in the buffer for a client that is cut off goes too.
      const linger now{1, 0};
      ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
    ::close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The next line with its line feed, or the rest at the end of the stream; an error
  // for a line longer than the limit, a read that times out, or bad UTF-8.
  Result<std::string> line() {
    std::string out;
    while (true) {
      if (at_ == held_) {
        auto got = fill();
        if (!got) return std::unexpected(got.error());
        if (*got == 0) break;
      }
      char c = buffer_[at_++];
      out += c;
      if (c == '\n') break;
      if (out.size() >= limits_.max_line_bytes) return fail("the request line is too long");
    }
    if (!is_valid_utf8(out)) return fail("the request is not UTF-8 text");
    return out;
  }

  // Sends the bytes at the response's pace: by each moment, the grace time plus one
  // second for every `min_send_bytes_per_second` sent so far must cover the time since
  // the response began, or the client is cut off.
  Result<void> write(std::string_view bytes) {
    using namespace std::chrono;
    const auto now = steady_clock::now;
    if (!send_started_) send_started_ = now();
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) {
        sent_ += static_cast<std::uint64_t>(n);
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(errno_error());
      const auto rate = std::max<std::uint64_t>(limits_.min_send_bytes_per_second, 1);
      const auto due = *send_started_ + milliseconds(limits_.send_grace_ms) +
                       duration_cast<steady_clock::duration>(duration<double>(double(sent_) / double(rate)));
      const auto left = std::min(duration_cast<milliseconds>(due - now()), milliseconds(limits_.write_timeout_ms));
      if (left.count() <= 0) {
        cut_off_ = true;
        return fail("the client reads too slowly");
      }
      pollfd p{fd_, POLLOUT, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()) + 1);
      if (ready < 0 && errno != EINTR) return std::unexpected(errno_error());
      if (ready == 0 && left.count() >= limits_.write_timeout_ms) {
        cut_off_ = true;
        return fail("the client stopped reading");
      }
    }
    return {};
  }

 private:
  Result<std::size_t> fill() {
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(head_deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) return fail("the request timed out");
      pollfd p{fd_, POLLIN, 0};
      int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)) + 1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return std::unexpected(errno_error());
      if (ready > 0) break;
    }
    ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
    if (n < 0) return std::unexpected(errno_error());
    at_ = 0;
    held_ = static_cast<std::size_t>(n);
    return held_;
  }

  int fd_;
  WebPlayLimits limits_;
  std::chrono::steady_clock::time_point head_deadline_;
  std::optional<std::chrono::steady_clock::time_point> send_started_;
  std::uint64_t sent_ = 0;
  bool cut_off_ = false;
  char buffer_[8192];
  std::size_t at_ = 0;
  std::size_t held_ = 0;
};

struct Servers {
  std::mutex lock;
  std::map<fs::path, std::uint16_t> ports;
};

Servers& web_play_servers() {
  static Servers servers;
  return servers;
}

// An open file below the served folder; closed when it goes.
struct ServedFile {
  int fd = -1;
  std::uint64_t size = 0;
  ServedFile() = default;
  ServedFile(ServedFile&& o) noexcept : fd(std::exchange(o.fd, -1)), size(o.size) {}
  ServedFile(const ServedFile&) = delete;
  ~ServedFile() {
    if (fd >= 0) ::close(fd);
  }
};

// The regular file `name` below `folder`, when it is there, no link takes it out of
// the folder, and it is not larger than a web build's file can be.
std::optional<ServedFile> open_served_file(const fs::path& folder, const std::string& name) {
  auto real = platform::real_path_inside(folder / name, folder);
  if (!real) return std::nullopt;
  ServedFile file;
  file.fd = ::open(real->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (file.fd < 0) return std::nullopt;
  struct stat st{};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || std::uintmax_t(st.st_size) > max_served_bytes)
    return std::nullopt;
  file.size = static_cast<std::uint64_t>(st.st_size);
  return file;
}

}  // namespace

std::optional<std::string> web_request_file(std::string_view target) {
  if (std::size_t cut = target.find_first_of("?#"); cut != std::string_view::npos) target = target.substr(0, cut);
  while (!target.empty() && target.front() == '/') target.remove_prefix(1);
  if (target.empty()) return std::string("index.html");
  std::string_view rest = target;
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    if (segment.empty() || segment.front() == '.' || segment.find_first_of("\\:") != std::string_view::npos)
      return std::nullopt;
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  return std::string(target);
}

std::string_view web_content_type(std::string_view file) {
  std::string_view last = file.substr(file.rfind('/') + 1);
  std::size_t dot = last.rfind('.');
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : last.substr(dot + 1);
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "js") return "text/javascript; charset=utf-8";
  if (ext == "wasm") return "application/wasm";
  if (ext == "png") return "image/png";
  if (ext == "txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

Result<void> serve_web_build(int socket, const fs::path& folder, const WebPlayLimits& limits) {
  timeval send_timeout{limits.write_timeout_ms / 1000, (limits.write_timeout_ms % 1000) * 1000};
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
  // What waits in the buffer counts as sent: a small one keeps the pace honest.
  const int send_buffer = 256 << 10;
  ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  Connection connection(socket, limits);
  auto request = connection.line();
  if (!request) return std::unexpected(request.error());
  for (std::size_t headers = 0;; ++headers) {
    auto header = connection.line();
    if (!header) return std::unexpected(header.error());
    if (trim_white_space(*header).empty()) break;
    if (headers + 1 > limits.max_headers) return fail("too many request headers");
  }
  std::string_view line = *request;
  std::string_view target = "/";
  {
    std::size_t first = line.find_first_not_of(" \t\r\n");
    std::size_t end_method = first == std::string_view::npos ? first : line.find_first_of(" \t\r\n", first);
    std::size_t start = end_method == std::string_view::npos ? end_method : line.find_first_not_of(" \t\r\n", end_method);
    if (start != std::string_view::npos) {
      std::size_t stop = line.find_first_of(" \t\r\n", start);
      target = line.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start);
    }
  }
  auto file = web_request_file(target);
  std::optional<ServedFile> body = file ? open_served_file(folder, *file) : std::nullopt;
  if (!body) return connection.write(web_not_found_response);
  std::string head = fmt::format(
      "HTTP/1.1 200 OK\r\nContent-Type: {}\r\nContent-Length: {}\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n",
      web_content_type(*file), body->size);
  if (auto w = connection.write(head); !w) return w;
  // In pieces: a game pack may be large and many pages load at once.
  char piece[std::size_t{1} << 16];
  for (std::uint64_t left = body->size; left > 0;) {
    ssize_t n = ::read(body->fd, piece, static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof piece)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno_error());
    if (n == 0) return fail("the file got shorter while it was sent");
    if (auto w = connection.write({piece, static_cast<std::size_t>(n)}); !w) return w;
    left -= static_cast<std::uint64_t>(n);
  }
  return {};
}

void serve_web_play(int listener, fs::path folder, WebPlayLimits limits) {
  struct Slots {
    std::mutex lock;
    std::condition_variable freed;
    std::size_t running = 0;
  };
  auto slots = std::make_shared<Slots>();
  while (true) {
    {
      // Clients past the limit wait in the listen queue until a connection ends.
      std::unique_lock hold(slots->lock);
      slots->freed.wait(hold, [&] { return slots->running < limits.max_connections; });
    }
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
        if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      return;
    }
    {
      std::lock_guard hold(slots->lock);
      ++slots->running;
    }
    try {
      std::thread([fd, folder, limits, slots] {
        (void)serve_web_build(fd, folder, limits);
        std::lock_guard hold(slots->lock);
        --slots->running;
        slots->freed.notify_one();
      }).detach();
    } catch (const std::system_error&) {
      // Without threads this server cannot answer anyone: it stops.
      ::close(fd);
      ::close(listener);
      return;
    }
  }
}

Result<std::string> web_play_address(const fs::path& folder) {
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  if (ec) return std::unexpected(io_error(ec));
  Servers& servers = web_play_servers();
  std::lock_guard hold(servers.lock);
  if (auto found = servers.ports.find(canonical); found != servers.ports.end())
    return fmt::format("http://127.0.0.1:{}/", found->second);
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return std::unexpected(errno_error());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    Error error = errno_error();
    ::close(listener);
    return std::unexpected(std::move(error));
  }
  std::uint16_t port = ntohs(address.sin_port);
  auto started = core::spawn_named_thread("zub-web-preview", [listener, canonical] { serve_web_play(listener, canonical); });
  if (!started) {
    ::close(listener);
    return std::unexpected(started.error());
  }
  servers.ports[canonical] = port;
  return fmt::format("http://127.0.0.1:{}/", port);
}

Result<void> open_url(std::string_view url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return fail("only web addresses can be opened");
  return platform::spawn_detached(platform::Command{.program = "xdg-open",
                                                    .args = {std::string(url)},
                                                    .in = platform::Stdio::null,
                                                    .out = platform::Stdio::null,
                                                    .err = platform::Stdio::null});
}

Result<void> open_in_explorer(const fs::path& path) {
  auto started = platform::spawn_detached(platform::Command{.program = "xdg-open",
                                                            .args = {path.string()},
                                                            .in = platform::Stdio::null,
                                                            .out = platform::Stdio::null,
                                                            .err = platform::Stdio::null});
  if (!started)
    return fail("Couldn't open {}: xdg-open could not be started ({}). Install xdg-utils, or open the folder "
                "yourself.",
                display_path(path), started.error().chain());
  return {};
}

Result<void> play_export(const fs::path& folder, const HookEntry& target) {
  if (target.id == "linux") {
    std::string name = utf8_lossy(folder.filename().native());
    if (name.empty()) return fail("bad export folder");
    return platform::spawn_detached(platform::Command{.program = folder / name, .working_dir = folder,
                                                      .in = platform::Stdio::null});
  }
  if (target.id == "web") {
    auto address = web_play_address(folder);
    if (!address) return std::unexpected(address.error());
    // The server runs either way: without a browser the user is told where it is.
    if (auto opened = open_url(*address); !opened)
      return fail("Couldn't open a browser: xdg-open could not be started ({}). The game is served at {}: open "
                  "that address in a browser.",
                  opened.error().chain(), *address);
    return {};
  }
  return fail("This build is for {}, not this computer", target.name);
}

}  // namespace zub::editor
