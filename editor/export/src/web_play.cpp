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
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>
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
  // `received` is what was read of it already.
  Connection(int fd, const WebPlayLimits& limits, std::string received = {})
      : fd_(fd), limits_(limits),
        head_deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.read_timeout_ms)),
        buffer_(std::move(received)) {}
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
      if (at_ == buffer_.size()) {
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
    char piece[8192];
    ssize_t n = ::recv(fd_, piece, sizeof piece, 0);
    if (n < 0) return std::unexpected(errno_error());
    at_ = 0;
    buffer_.assign(piece, static_cast<std::size_t>(n));
    return buffer_.size();
  }

  int fd_;
  WebPlayLimits limits_;
  std::chrono::steady_clock::time_point head_deadline_;
  std::optional<std::chrono::steady_clock::time_point> send_started_;
  std::uint64_t sent_ = 0;
  bool cut_off_ = false;
  std::string buffer_;
  std::size_t at_ = 0;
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

namespace {

// Answers the request whose head (or its start) was read already.
Result<void> serve_request(int socket, const fs::path& folder, const WebPlayLimits& limits, std::string received) {
  timeval send_timeout{limits.write_timeout_ms / 1000, (limits.write_timeout_ms % 1000) * 1000};
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &send_timeout, sizeof send_timeout);
  // What waits in the buffer counts as sent: a small one keeps the pace honest.
  const int send_buffer = 256 << 10;
  ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  Connection connection(socket, limits, std::move(received));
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

// A connection whose head is still coming: it holds no slot.
struct WaitingHead {
  int fd = -1;
  std::string received;
  std::chrono::steady_clock::time_point deadline;
};

// The serving slots, and the connections with a whole head that wait for one.
struct Slots {
  std::mutex lock;
  std::size_t running = 0;
  std::deque<std::pair<int, std::string>> ready;
};

// A slot's thread: its request, then the ones that came meanwhile, until none waits.
void serve_in_slot(std::shared_ptr<Slots> slots, fs::path folder, WebPlayLimits limits, int fd, std::string head) {
  while (true) {
    (void)serve_request(fd, folder, limits, std::move(head));
    std::lock_guard hold(slots->lock);
    if (slots->ready.empty()) {
      --slots->running;
      return;
    }
    std::tie(fd, head) = std::move(slots->ready.front());
    slots->ready.pop_front();
  }
}

// Into a free slot, else behind the others that wait for one. Without a thread for it
// the connection is closed; later ones may get one.
void hand_to_slot(const std::shared_ptr<Slots>& slots, const fs::path& folder, const WebPlayLimits& limits, int fd,
                  std::string head) {
  {
    std::lock_guard hold(slots->lock);
    if (slots->running >= limits.max_connections) {
      slots->ready.emplace_back(fd, std::move(head));
      return;
    }
    ++slots->running;
  }
  try {
    std::thread(serve_in_slot, slots, folder, limits, fd, std::move(head)).detach();
  } catch (const std::system_error&) {
    std::lock_guard hold(slots->lock);
    --slots->running;
    ::close(fd);
  }
}

}  // namespace

bool web_head_is_whole(std::string_view bytes) {
  std::size_t end = bytes.find('\n');
  while (end != std::string_view::npos) {
    const std::size_t start = end + 1;
    end = bytes.find('\n', start);
    if (end != std::string_view::npos && trim_white_space(bytes.substr(start, end - start)).empty()) return true;
  }
  return false;
}

Result<void> serve_web_build(int socket, const fs::path& folder, const WebPlayLimits& limits) {
  return serve_request(socket, folder, limits, {});
}

void serve_web_play(int listener, fs::path folder, WebPlayLimits limits) {
  // Heads are read here, all of them together, and only a whole head takes a slot:
  // idle and trickling clients hold no slot a request could use.
  auto slots = std::make_shared<Slots>();
  std::vector<WaitingHead> waiting;  // oldest first
  const std::size_t most_head_bytes = limits.max_line_bytes * (limits.max_headers + 2);
  std::vector<pollfd> polled;
  while (true) {
    using clock = std::chrono::steady_clock;
    polled.assign(1, pollfd{listener, POLLIN, 0});
    // Until the first deadline of a waiting head, or a new connection.
    std::optional<clock::time_point> first;
    for (const WaitingHead& w : waiting) {
      polled.push_back(pollfd{w.fd, POLLIN, 0});
      first = first ? std::min(*first, w.deadline) : w.deadline;
    }
    int wait_ms = -1;
    if (first)
      wait_ms = int(std::clamp<std::int64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(*first - clock::now()).count() + 1, 0, 60'000));
    if (::poll(polled.data(), polled.size(), wait_ms) < 0 && errno != EINTR) break;

    // What arrived of each head; a whole one goes to a slot, a broken or late one is closed.
    std::vector<WaitingHead> still;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      WaitingHead& w = waiting[i];
      bool whole = false, gone = false;
      if (polled[i + 1].revents != 0) {
        char piece[8192];
        const ssize_t n = ::recv(w.fd, piece, sizeof piece, MSG_DONTWAIT);
        if (n > 0) {
          w.received.append(piece, static_cast<std::size_t>(n));
          whole = web_head_is_whole(w.received);
          gone = !whole && w.received.size() > most_head_bytes;
        } else if (n == 0) {
          whole = true;  // the client said all it will: the request is read as it is
        } else {
          gone = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        }
      }
      if (!whole && !gone && clock::now() >= w.deadline) gone = true;
      if (whole) {
        hand_to_slot(slots, folder, limits, w.fd, std::move(w.received));
      } else if (gone) {
        ::close(w.fd);
      } else {
        still.push_back(std::move(w));
      }
    }
    waiting = std::move(still);

    if (polled[0].revents != 0) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE) {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } else if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN && errno != EWOULDBLOCK) {
          break;
        }
      } else {
        waiting.push_back(WaitingHead{fd, {}, clock::now() + std::chrono::milliseconds(limits.read_timeout_ms)});
        // The oldest waiting head makes room for a new one.
        if (waiting.size() > limits.max_waiting_heads) {
          ::close(waiting.front().fd);
          waiting.erase(waiting.begin());
        }
      }
    }
  }
  for (const WaitingHead& w : waiting) ::close(w.fd);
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
