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
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "zub/core/text.hpp"
#include "zub/core/thread.hpp"
#include "zub/editor/error_context.hpp"
#include "zub/editor/export/export_game.hpp"
#include "zub/platform/file_read.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/process.hpp"
#include "zub/platform/real_path.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

Error errno_error() { return io_error(std::error_code(errno, std::generic_category())); }

// A descriptor of ours, closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Servers {
  std::mutex lock;
  std::map<fs::path, std::uint16_t> ports;
};

Servers& web_play_servers() {
  static Servers servers;
  return servers;
}

// An open file below the served folder.
using ServedFile = platform::RegularFile;

// The regular file `name` below `folder`, when it is there, no link takes it out of
// the folder, and it is not larger than a web build's file can be.
std::optional<ServedFile> open_served_file(const fs::path& folder, const std::string& name) {
  auto real = platform::real_path_inside(folder / name, folder);
  if (!real) return std::nullopt;
  auto file = platform::open_regular_file(*real, web_play_max_file_bytes, {.follow_links = false});
  if (!file) return std::nullopt;
  return std::move(*file);
}

// What a head may hold before it is whole: longer ones break a line or header limit.
std::size_t head_bytes_limit(const WebPlayLimits& limits) { return limits.max_line_bytes * (limits.max_headers + 2); }

// The request target of a head (its start, when the client ended the stream before the
// head was whole), or an error for a head that gets no answer: a line over the limit,
// too many headers, or bytes that are not UTF-8.
Result<std::string> request_target(std::string_view head, const WebPlayLimits& limits) {
  std::size_t at = 0;
  auto next_line = [&]() -> Result<std::string_view> {
    const std::size_t nl = head.find('\n', at);
    const std::size_t end = nl == std::string_view::npos ? head.size() : nl + 1;
    const std::string_view line = head.substr(at, end - at);
    at = end;
    if (line.size() - (line.ends_with('\n') ? 1 : 0) >= limits.max_line_bytes) return fail("the request line is too long");
    if (!is_valid_utf8(line)) return fail("the request is not UTF-8 text");
    return line;
  };
  auto request = next_line();
  if (!request) return std::unexpected(request.error());
  for (std::size_t headers = 0;; ++headers) {
    auto header = next_line();
    if (!header) return std::unexpected(header.error());
    if (trim_white_space(*header).empty()) break;
    if (headers + 1 > limits.max_headers) return fail("too many request headers");
  }
  // The second white-space-separated token; "/" when there is none.
  const std::string_view line = *request, space = " \t\r\n";
  const std::size_t method = line.find_first_not_of(space);
  const std::size_t after_method = method == std::string_view::npos ? method : line.find_first_of(space, method);
  const std::size_t start = after_method == std::string_view::npos ? after_method : line.find_first_not_of(space, after_method);
  if (start == std::string_view::npos) return std::string("/");
  const std::size_t stop = line.find_first_of(space, start);
  return std::string(line.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start));
}

// One response on its way: its head, then the file's bytes, sent as fast as the
// client takes them. Its time is counted while it holds a slot: the pace of its
// deadline, and the write time-out since bytes last went out.
class Response {
 public:
  enum class Step { more, blocked, done, failed };

  Response(Descriptor socket, std::string head, std::optional<ServedFile> body, Clock::time_point accepted,
           const WebPlayLimits& limits)
      : socket_(std::move(socket)), head_(std::move(head)), limits_(limits), accepted_(accepted) {
    if (body) body_ = std::move(*body);
    // What waits in the buffer counts as sent: a small one keeps the pace honest.
    const int send_buffer = 256 << 10;
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
  }
  ~Response() {
    if (cut_off_) {
      // A reset, so what waits in the buffer for a client that is cut off goes too.
      const linger now{1, 0};
      ::setsockopt(socket_.get(), SOL_SOCKET, SO_LINGER, &now, sizeof now);
    }
  }
  Response(const Response&) = delete;
  Response& operator=(const Response&) = delete;

  int socket() const { return socket_.get(); }
  Clock::time_point accepted() const { return accepted_; }

  void take_slot(Clock::time_point now) {
    stint_ = now;
    last_sent_ = now;
  }
  void leave_slot(Clock::time_point now) { used_ += now - stint_; }
  Clock::time_point share_ends() const { return stint_ + milliseconds(limits_.slot_share_ms); }

  // Until then it keeps its slot without sending more: then it has fallen behind its
  // pace or sent nothing for the write time-out.
  Clock::time_point cut_off_at() const {
    using namespace std::chrono;
    const auto rate = std::max<std::uint64_t>(limits_.min_send_bytes_per_second, 1);
    const auto earned = milliseconds(limits_.send_grace_ms) +
                        duration_cast<Clock::duration>(duration<double>(double(sent_) / double(rate)));
    return std::min(stint_ + (earned - used_), last_sent_ + milliseconds(limits_.write_timeout_ms));
  }

  // Sends what the socket takes now, at most `most` bytes, through `buffer`.
  Step send_some(std::span<char> buffer, std::uint64_t most, Clock::time_point now) {
    for (std::uint64_t sent_now = 0; sent_now < most;) {
      std::string_view out;
      if (head_at_ < head_.size()) {
        out = std::string_view(head_).substr(head_at_);
      } else if (offset_ < body_.size()) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), body_.size() - offset_));
        auto n = body_.read_at(offset_, std::span(reinterpret_cast<std::uint8_t*>(buffer.data()), want));
        if (!n) return failed(std::move(n.error()));
        if (*n == 0) return failed(Error("the file got shorter while it was sent"));
        out = std::string_view(buffer.data(), *n);
      } else {
        return Step::done;
      }
      const ssize_t n = ::send(socket_.get(), out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Step::blocked;
      if (n < 0) return failed(errno_error());
      (head_at_ < head_.size() ? head_at_ : offset_) += static_cast<std::size_t>(n);
      sent_ += static_cast<std::uint64_t>(n);
      sent_now += static_cast<std::uint64_t>(n);
      last_sent_ = now;
    }
    return head_at_ == head_.size() && offset_ == body_.size() ? Step::done : Step::more;
  }

  // Ends a response that kept its slot past `cut_off_at`; why it was cut off.
  Error cut_off(Clock::time_point now) {
    cut_off_ = true;
    if (now >= last_sent_ + milliseconds(limits_.write_timeout_ms)) return Error("the client stopped reading");
    return Error("the client reads too slowly");
  }

  Error take_error() { return std::move(error_); }

 private:
  Step failed(Error e) {
    error_ = std::move(e);
    return Step::failed;
  }

  Descriptor socket_;
  std::string head_;
  std::size_t head_at_ = 0;
  ServedFile body_;
  std::uint64_t offset_ = 0, sent_ = 0;
  WebPlayLimits limits_;
  Clock::time_point accepted_, stint_{}, last_sent_{};
  Clock::duration used_{};
  bool cut_off_ = false;
  Error error_;
};

// The response to a whole head: the file it names, the 404 answer, or none for a
// head that gets no answer (its error).
Result<std::unique_ptr<Response>> respond_to(Descriptor socket, std::string_view head, Clock::time_point accepted,
                                             const fs::path& folder, const WebPlayLimits& limits) {
  auto target = request_target(head, limits);
  if (!target) return std::unexpected(target.error());
  auto file = web_request_file(*target);
  std::optional<ServedFile> body = file ? open_served_file(folder, *file) : std::nullopt;
  std::string answer =
      body ? fmt::format("HTTP/1.1 200 OK\r\nContent-Type: {}\r\nContent-Length: {}\r\nCache-Control: no-store\r\n"
                         "Connection: close\r\n\r\n",
                         web_content_type(*file), body->size())
           : std::string(web_not_found_response);
  return std::make_unique<Response>(std::move(socket), std::move(answer), std::move(body), accepted, limits);
}

// A piece of a file goes through this much memory at a time.
constexpr std::size_t send_piece_bytes = std::size_t{1} << 18;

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
  Descriptor connection(socket);
  std::string head;
  const auto head_deadline = Clock::now() + milliseconds(limits.read_timeout_ms);
  while (!web_head_is_whole(head)) {
    const auto left = std::chrono::duration_cast<milliseconds>(head_deadline - Clock::now());
    if (left.count() <= 0) return fail("the request timed out");
    pollfd p{socket, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)) + 1);
    if (ready < 0 && errno != EINTR) return std::unexpected(errno_error());
    if (ready <= 0) continue;
    char piece[8192];
    const ssize_t n = ::recv(socket, piece, sizeof piece, MSG_DONTWAIT);
    if (n == 0) break;  // the client said all it will: the request is read as it is
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (n < 0) return std::unexpected(errno_error());
    head.append(piece, static_cast<std::size_t>(n));
    if (!web_head_is_whole(head) && head.size() > head_bytes_limit(limits)) return fail("the request is too long");
  }
  auto response = respond_to(std::move(connection), head, Clock::now(), folder, limits);
  if (!response) return std::unexpected(response.error());
  Response& r = **response;
  std::vector<char> buffer(send_piece_bytes);
  r.take_slot(Clock::now());
  while (true) {
    auto now = Clock::now();
    const Response::Step step = r.send_some(buffer, std::numeric_limits<std::uint64_t>::max(), now);
    if (step == Response::Step::done) return {};
    if (step == Response::Step::failed) return std::unexpected(r.take_error());
    now = Clock::now();
    const auto left = std::chrono::duration_cast<milliseconds>(r.cut_off_at() - now);
    if (left.count() <= 0) return std::unexpected(r.cut_off(now));
    pollfd p{r.socket(), POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)) + 1) < 0 && errno != EINTR)
      return std::unexpected(errno_error());
  }
}

namespace {

// A connection whose head is still coming: it holds no slot.
struct WaitingHead {
  Descriptor socket;
  std::string received;
  Clock::time_point accepted, deadline;
};

// A connection waiting for a slot: its whole head, or the response that gave its slot up.
struct Turn {
  Descriptor socket;
  std::string head;
  std::unique_ptr<Response> paused;
  Clock::time_point accepted;
};

// The connections that wait for a slot. New requests go first, so a page is answered
// at once while long responses take turns; past the bound the connection that came
// first is closed, as for waiting heads.
class Queue {
 public:
  explicit Queue(std::size_t bound) : bound_(std::max<std::size_t>(bound, 1)) {}
  bool empty() const { return turns_.empty(); }
  std::size_t size() const { return turns_.size(); }

  void add_new(Turn turn) {
    turns_.push_back(std::move(turn));
    if (turns_.size() <= bound_) return;
    auto first = std::min_element(turns_.begin(), turns_.end(),
                                  [](const Turn& a, const Turn& b) { return a.accepted < b.accepted; });
    turns_.erase(first);
  }
  // A response that gave its slot up for one of those waiting.
  void add_paused(std::unique_ptr<Response> response, Clock::time_point accepted) {
    turns_.push_back(Turn{{}, {}, std::move(response), accepted});
  }
  Turn next() {
    auto fresh = std::find_if(turns_.begin(), turns_.end(), [](const Turn& t) { return !t.paused; });
    auto at = fresh != turns_.end() ? fresh : turns_.begin();
    Turn turn = std::move(*at);
    turns_.erase(at);
    return turn;
  }

 private:
  std::size_t bound_;
  std::deque<Turn> turns_;
};

}  // namespace

void serve_web_play(int listener, fs::path folder, WebPlayLimits limits) {
  // One thread for every connection. Heads are read together, and only a whole head
  // waits for a slot, so idle and trickling clients hold none; responses share the
  // slots in turns while others wait. Its descriptors: the listener, the waiting heads,
  // the queue and the slots (a socket and a file each), all bounded.
  ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK);
  std::deque<WaitingHead> waiting;  // oldest first
  Queue queued(limits.max_queued);
  std::vector<std::unique_ptr<Response>> slots;
  std::vector<char> buffer(send_piece_bytes);
  std::vector<pollfd> polled;
  const std::size_t most_slots = std::max<std::size_t>(limits.max_connections, 1);
  const std::size_t most_head = head_bytes_limit(limits);

  while (true) {
    Clock::time_point now = Clock::now();
    // While some wait, the responses whose share is over make way for as many of them
    // as find no free slot, those longest in a slot first.
    const std::size_t free = most_slots - std::min(most_slots, slots.size());
    std::size_t make_way = queued.size() > free ? queued.size() - free : 0;
    std::sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) { return a->share_ends() < b->share_ends(); });
    while (make_way > 0 && !slots.empty() && slots.front()->share_ends() <= now) {
      slots.front()->leave_slot(now);
      const Clock::time_point accepted = slots.front()->accepted();
      queued.add_paused(std::move(slots.front()), accepted);
      slots.erase(slots.begin());
      --make_way;
    }
    while (slots.size() < most_slots && !queued.empty()) {
      Turn turn = queued.next();
      std::unique_ptr<Response> response = std::move(turn.paused);
      if (!response) {
        auto answer = respond_to(std::move(turn.socket), turn.head, turn.accepted, folder, limits);
        if (!answer) continue;  // closed without an answer
        response = std::move(*answer);
      }
      response->take_slot(now);
      slots.push_back(std::move(response));
    }

    // Until the next head's deadline, a slot's cut-off or end of share, or news.
    polled.assign(1, pollfd{listener, POLLIN, 0});
    std::optional<Clock::time_point> first;
    auto wake_at = [&](Clock::time_point t) { first = first ? std::min(*first, t) : t; };
    for (const WaitingHead& w : waiting) {
      polled.push_back(pollfd{w.socket.get(), POLLIN, 0});
      wake_at(w.deadline);
    }
    for (const auto& r : slots) {
      polled.push_back(pollfd{r->socket(), POLLOUT, 0});
      wake_at(r->cut_off_at());
      if (!queued.empty()) wake_at(r->share_ends());
    }
    int wait_ms = -1;
    if (first)
      wait_ms = int(std::clamp<std::int64_t>(std::chrono::duration_cast<milliseconds>(*first - now).count() + 1, 0, 60'000));
    if (::poll(polled.data(), polled.size(), wait_ms) < 0 && errno != EINTR) break;
    now = Clock::now();

    // The slots: what each socket takes; a finished, failed or late response ends.
    std::vector<std::unique_ptr<Response>> kept;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      Response& r = *slots[i];
      const short events = polled[1 + waiting.size() + i].revents;
      const Response::Step step =
          events != 0 ? r.send_some(buffer, std::uint64_t{4} * send_piece_bytes, now) : Response::Step::blocked;
      if (step == Response::Step::done || step == Response::Step::failed) continue;
      if (now >= r.cut_off_at()) {
        (void)r.cut_off(now);
        continue;
      }
      kept.push_back(std::move(slots[i]));
    }
    slots = std::move(kept);

    // What arrived of each head; a whole one waits for a slot, a broken or late one is closed.
    std::deque<WaitingHead> still;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      WaitingHead& w = waiting[i];
      bool whole = false, gone = false;
      if (polled[i + 1].revents != 0) {
        char piece[8192];
        const ssize_t n = ::recv(w.socket.get(), piece, sizeof piece, MSG_DONTWAIT);
        if (n > 0) {
          w.received.append(piece, static_cast<std::size_t>(n));
          whole = web_head_is_whole(w.received);
          gone = !whole && w.received.size() > most_head;
        } else if (n == 0) {
          whole = true;  // the client said all it will: the request is read as it is
        } else {
          gone = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        }
      }
      if (!whole && !gone && now >= w.deadline) gone = true;
      if (whole) queued.add_new(Turn{std::move(w.socket), std::move(w.received), {}, w.accepted});
      else if (!gone) still.push_back(std::move(w));
    }
    waiting = std::move(still);

    if (polled[0].revents != 0) {
      for (int accepted = 0; accepted < 64; ++accepted) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
          waiting.push_back(WaitingHead{Descriptor(fd), {}, now, now + milliseconds(limits.read_timeout_ms)});
          // The oldest waiting head makes room for a new one.
          if (waiting.size() > std::max<std::size_t>(limits.max_waiting_heads, 1)) waiting.pop_front();
          continue;
        }
        if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(milliseconds(50));
        else if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN && errno != EWOULDBLOCK) return;
        break;
      }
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
