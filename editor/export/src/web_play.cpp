#include "zub/editor/export/web_play.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "zub/core/text.hpp"
#include "zub/core/thread.hpp"
#include "zub/editor/error_context.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/process.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

// A served file is read whole; anything larger than this is not a web build's file.
constexpr std::uintmax_t max_served_bytes = std::uintmax_t{1} << 31;

Error errno_error() { return io_error(std::error_code(errno, std::generic_category())); }

class Connection {
 public:
  Connection(int fd, const WebPlayLimits& limits) : fd_(fd), limits_(limits) {}
  ~Connection() { ::close(fd_); }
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

  Result<void> write(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(errno_error());
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

 private:
  Result<std::size_t> fill() {
    pollfd p{fd_, POLLIN, 0};
    int ready = ::poll(&p, 1, limits_.read_timeout_ms);
    if (ready == 0) return fail("the request timed out");
    if (ready < 0) return std::unexpected(errno_error());
    ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
    if (n < 0) return std::unexpected(errno_error());
    at_ = 0;
    held_ = static_cast<std::size_t>(n);
    return held_;
  }

  int fd_;
  WebPlayLimits limits_;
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

Result<std::string> read_served_file(const fs::path& path) {
  std::error_code ec;
  auto status = fs::status(path, ec);
  if (ec || status.type() != fs::file_type::regular) return fail("not a file");
  auto size = fs::file_size(path, ec);
  if (ec || size > max_served_bytes) return fail("too large");
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return fail("unreadable");
  return bytes;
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
  std::optional<std::string> body;
  if (file) {
    if (auto read = read_served_file(folder / *file)) body = std::move(*read);
  }
  if (!body) return connection.write(web_not_found_response);
  std::string head = fmt::format(
      "HTTP/1.1 200 OK\r\nContent-Type: {}\r\nContent-Length: {}\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n",
      web_content_type(*file), body->size());
  if (auto w = connection.write(head); !w) return w;
  return connection.write(*body);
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

void open_in_explorer(const fs::path& path) {
  (void)platform::spawn_detached(platform::Command{.program = "xdg-open",
                                                   .args = {path.string()},
                                                   .in = platform::Stdio::null,
                                                   .out = platform::Stdio::null,
                                                   .err = platform::Stdio::null});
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
    (void)open_url(*address);
    return {};
  }
  return fail("This build is for {}, not this computer", target.name);
}

}  // namespace zub::editor
