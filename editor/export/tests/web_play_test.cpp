// The web-play server over real loopback connections: what it serves, what it
// refuses with the one 404 answer, its limits, and one server per folder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "export_test_support.hpp"
#include "zub/editor/export/web_play.hpp"

namespace zub::editor::testing {
namespace {

// A client connection; `receive_buffer` bytes of room for what comes, when given.
int connect_to(std::uint16_t port, int receive_buffer = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A file of `size` bytes that takes no disk.
void put_sparse(const fs::path& file, std::uint64_t size) {
  std::ofstream{file}.close();
  fs::resize_file(file, size);
}

// Sends the bytes and reads until the server closes (or 5 s pass).
std::string round_trip(std::uint16_t port, std::string_view request) {
  int fd = connect_to(port);
  if (fd < 0) return "(no connection)";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[4096];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

std::string get(std::uint16_t port, std::string_view target) {
  return round_trip(port, "GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n\r\n");
}

// A listening socket on a free loopback port, or -1.
int loopback_listener() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 128) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::uint16_t port_of(int listener) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

// A server on a free loopback port for one test, serving `site` with `limits`; it ends
// when the test does.
class ServedSite {
 public:
  ServedSite(const fs::path& site, const WebPlayLimits& limits)
      : listener_(loopback_listener()), limits_(limits) {
    if (listener_ < 0) return;
    port_ = port_of(listener_);
    server_ = std::thread([this, site] { serve_web_play(listener_, site, limits_); });
  }
  ~ServedSite() {
    if (listener_ < 0) return;
    ::shutdown(listener_, SHUT_RDWR);  // ends the accept loop
    server_.join();
    ::close(listener_);
  }
  ServedSite(const ServedSite&) = delete;
  ServedSite& operator=(const ServedSite&) = delete;

  bool listening() const { return listener_ >= 0; }
  std::uint16_t port() const { return port_; }

 private:
  int listener_;
  WebPlayLimits limits_;
  std::uint16_t port_ = 0;
  std::thread server_;
};

class WebPlay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new fs::path(fresh_folder("zub_web_play_test"));
    put(*root_ / "secret.txt", "secret");
    put(*root_ / "site/index.html", "<html>hi</html>");
    put(*root_ / "site/zub_web.wasm", "wasm");
    put(*root_ / "site/game.pack", "pack");
    put(*root_ / "site/.hidden", "hidden");
    put(*root_ / "site/a/b", "ab");
    fs::create_symlink(*root_ / "secret.txt", *root_ / "site/link.txt");
    fs::create_symlink("../secret.txt", *root_ / "site/up.txt");
    fs::create_symlink(*root_ / "secret.txt", *root_ / "site/a/deep.txt");
    fs::create_directory_symlink(*root_, *root_ / "site/all");
    fs::create_symlink("a/b", *root_ / "site/inside.txt");
    auto address = web_play_address(*root_ / "site");
    ASSERT_TRUE(address) << address.error().chain();
    ASSERT_TRUE(address->starts_with("http://127.0.0.1:"));
    ASSERT_TRUE(address->ends_with("/"));
    port_ = static_cast<std::uint16_t>(std::stoi(address->substr(17)));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*root_);
    delete root_;
  }
  static inline fs::path* root_ = nullptr;
  static inline std::uint16_t port_ = 0;
};

TEST_F(WebPlay, ServesFilesOfTheFolder) {
  EXPECT_EQ(get(port_, "/"),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 15\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\n<html>hi</html>");
  EXPECT_TRUE(get(port_, "/zub_web.wasm?v=3").starts_with("HTTP/1.1 200 OK\r\nContent-Type: application/wasm\r\n"));
  std::string pack = get(port_, "//game.pack");
  EXPECT_TRUE(pack.starts_with("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"));
  EXPECT_TRUE(pack.ends_with("\r\n\r\npack"));
  // A request line that holds only a method.
  EXPECT_TRUE(round_trip(port_, "GET\r\n\r\n").ends_with("<html>hi</html>"));
  EXPECT_TRUE(get(port_, "/a/b").ends_with("\r\n\r\nab"));
  EXPECT_TRUE(get(port_, "/inside.txt").ends_with("\r\n\r\nab"));  // a link that stays inside
}

TEST_F(WebPlay, RefusedPathsGetTheOneNotFoundAnswer) {
  ASSERT_EQ(web_not_found_response.size(), 64u);
  for (std::string_view target : {"/../secret.txt", "/%2e%2e/secret.txt", "/.hidden", "/a//b", "/a/", "/a\\..\\..\\x",
                                  "/c:/x", "/missing.txt", "/a", "/link.txt", "/up.txt", "/a/deep.txt",
                                  "/all/secret.txt"})
    EXPECT_EQ(get(port_, target), web_not_found_response) << target;
}

TEST_F(WebPlay, LongLinesAndManyHeadersGetNoAnswer) {
  EXPECT_EQ(round_trip(port_, "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n"), "");
  std::string headers = "GET / HTTP/1.1\r\n";
  for (int i = 0; i < 101; ++i) headers += "X-" + std::to_string(i) + ": 1\r\n";
  EXPECT_EQ(round_trip(port_, headers + "\r\n"), "");
  std::string hundred = "GET / HTTP/1.1\r\n";
  for (int i = 0; i < 100; ++i) hundred += "X-" + std::to_string(i) + ": 1\r\n";
  EXPECT_TRUE(round_trip(port_, hundred + "\r\n").starts_with("HTTP/1.1 200 OK"));
  EXPECT_EQ(round_trip(port_, "GET /\xff HTTP/1.1\r\n\r\n"), "");
}

TEST_F(WebPlay, IdleConnectionsDoNotHoldOthers) {
  std::vector<int> idle;
  for (int i = 0; i < 40; ++i) idle.push_back(connect_to(port_));
  // Past the limit the others wait in the queue; one that gets a slot is answered.
  for (int i = 0; i < 10; ++i) ::close(idle[i]);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(get(port_, "/").starts_with("HTTP/1.1 200 OK"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  for (std::size_t i = 10; i < idle.size(); ++i) ::close(idle[i]);
}

TEST_F(WebPlay, TimedOutReadsEndTheConnection) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  WebPlayLimits limits;
  limits.read_timeout_ms = 100;
  auto start = std::chrono::steady_clock::now();
  auto served = serve_web_build(pair[0], *root_ / "site", limits);
  EXPECT_FALSE(served);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  char c;
  EXPECT_EQ(::recv(pair[1], &c, 1, 0), 0);  // closed without an answer
  ::close(pair[1]);
}

// Clients that send their head a byte at a time, each byte well within the read
// time-out: the head as a whole has that long, so they lose their slots and the
// request waiting behind them is answered.
TEST_F(WebPlay, TricklingHeadsLoseTheirSlots) {
  WebPlayLimits limits;
  limits.read_timeout_ms = 400;
  limits.max_connections = 4;
  ServedSite served(*root_ / "site", limits);
  ASSERT_TRUE(served.listening());
  const std::uint16_t port = served.port();

  constexpr int trickled_bytes = 100;  // one every 100 ms: ten seconds for the whole head
  std::vector<int> sent(limits.max_connections, 0);
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    clients.emplace_back([&, i] {
      int fd = connect_to(port);
      if (fd < 0) return;
      std::string_view start = "GET / HTTP/1.1\r\n";
      ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
      for (; sent[i] < trickled_bytes; ++sent[i]) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char c;
        if (::recv(fd, &c, 1, MSG_DONTWAIT) == 0 || ::send(fd, "X", 1, MSG_NOSIGNAL) != 1) break;  // cut off
      }
      ::close(fd);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the trickling clients hold every slot
  EXPECT_TRUE(get(port, "/").starts_with("HTTP/1.1 200 OK"));
  for (std::thread& t : clients) t.join();
  for (int n : sent) EXPECT_LT(n, trickled_bytes);
}

// A request's whole answer, read until the server closes; none when it does not come
// within `limit`, far below the head time-out a connection in a slot would wait for.
std::optional<std::string> answered_within(std::uint16_t port, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int fd = connect_to(port);
  if (fd < 0) return std::nullopt;
  std::string_view request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) {
      ::close(fd);
      return std::nullopt;
    }
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Hostile clients that open connections and send nothing, or a part of a head, and
// wait: far more of them than there are slots, with the whole head time-out before
// them. None holds a slot, so a request that comes after them is answered at once.
TEST_F(WebPlay, IdleAndUnfinishedHeadsHoldNoSlot) {
  WebPlayLimits limits;
  limits.max_connections = 4;
  limits.max_waiting_heads = 64;
  ServedSite served(*root_ / "site", limits);
  ASSERT_TRUE(served.listening());
  const std::uint16_t port = served.port();

  const std::string_view sent_first[] = {
      "",                                          // idle
      "GET / HTTP/1.1\r\n",                        // the request line only
      "GET / HTTP/1.1\r\nHost: x",                 // half a header line
      "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\n",  // headers, no end
      "G",                                         // a byte
  };
  std::vector<int> hostile;
  for (int round = 0; round < 10; ++round)
    for (std::string_view first : sent_first) {
      const int fd = connect_to(port);
      ASSERT_GE(fd, 0);
      if (!first.empty()) ::send(fd, first.data(), first.size(), MSG_NOSIGNAL);
      hostile.push_back(fd);
    }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // all of them are in
  for (int i = 0; i < 3; ++i) {
    auto answer = answered_within(port, std::chrono::seconds(3));
    ASSERT_TRUE(answer) << "a request waited behind connections that sent no whole head";
    EXPECT_TRUE(answer->ends_with("<html>hi</html>")) << *answer;
  }
  // The heads still come: one finished now is answered.
  std::string_view rest = "\r\n\r\n";
  ::send(hostile[2], rest.data(), rest.size(), MSG_NOSIGNAL);
  std::string late;
  char buf[4096];
  for (pollfd p{hostile[2], POLLIN, 0}; ::poll(&p, 1, 3000) > 0;) {
    const ssize_t n = ::recv(hostile[2], buf, sizeof buf, 0);
    if (n <= 0) break;
    late.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_TRUE(late.ends_with("<html>hi</html>")) << late;
  for (int fd : hostile) ::close(fd);
}

// Past the number of heads that may wait, the oldest waiting connection is closed to
// make room: a flood of idle connections cannot keep a new request from being read.
TEST_F(WebPlay, AFloodOfIdleConnectionsClosesTheOldestFirst) {
  WebPlayLimits limits;
  limits.max_connections = 2;
  limits.max_waiting_heads = 8;
  ServedSite served(*root_ / "site", limits);
  ASSERT_TRUE(served.listening());
  const std::uint16_t port = served.port();
  std::vector<int> idle;
  for (int i = 0; i < 12; ++i) {
    idle.push_back(connect_to(port));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // in this order
  }
  auto answer = answered_within(port, std::chrono::seconds(3));
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->ends_with("<html>hi</html>"));
  // The first five made room (four for the idle ones past eight, one for the request).
  for (std::size_t i = 0; i < idle.size(); ++i) {
    pollfd p{idle[i], POLLIN, 0};
    char c;
    const bool closed = ::poll(&p, 1, i < 5 ? 2000 : 100) > 0 && ::recv(idle[i], &c, 1, MSG_DONTWAIT) == 0;
    EXPECT_EQ(closed, i < 5) << "connection " << i;
  }
  for (int fd : idle) ::close(fd);
}

// Clients that ask for a large file and read it 2 KiB at a time: each is cut off once
// it falls behind the least pace a response may go at, so the slots free and the
// request waiting behind them is answered.
TEST_F(WebPlay, SlowReadersLoseTheirSlots) {
  put_sparse(*root_ / "site/slow.pack", std::uint64_t{64} << 20);
  WebPlayLimits limits;
  limits.max_connections = 4;
  limits.send_grace_ms = 300;
  ServedSite served(*root_ / "site", limits);
  ASSERT_TRUE(served.listening());
  const std::uint16_t port = served.port();

  constexpr int max_reads = 100;  // 2 KiB every 100 ms: far below the pace, ten seconds in all
  std::vector<int> reads(limits.max_connections, 0);
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < reads.size(); ++i) {
    clients.emplace_back([&, i] {
      const int fd = connect_to(port, 4096);
      if (fd < 0) return;
      std::string_view request = "GET /slow.pack HTTP/1.1\r\n\r\n";
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
      char buffer[2048];
      for (; reads[i] < max_reads; ++reads[i]) {
        if (::recv(fd, buffer, sizeof buffer, 0) <= 0) break;  // cut off
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      ::close(fd);
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the slow readers hold every slot
  EXPECT_TRUE(get(port, "/").starts_with("HTTP/1.1 200 OK"));
  for (std::thread& t : clients) t.join();
  for (int n : reads) EXPECT_LT(n, max_reads);
  fs::remove(*root_ / "site/slow.pack");
}

std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A client that asks for a file and reads its answer at a pace of its own until it
// stops; whether the server closed the connection before that.
class PacedReader {
 public:
  PacedReader(std::uint16_t port, std::string_view target, double bytes_per_second)
      : thread_([this, port, target = std::string(target), bytes_per_second] { run(port, target, bytes_per_second); }) {}
  ~PacedReader() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool closed_by_server() const { return closed_by_server_; }
  std::uint64_t received() const { return received_; }

 private:
  void run(std::uint16_t port, const std::string& target, double rate) {
    const int fd = connect_to(port, 16 << 10);
    if (fd < 0) return;
    const std::string request = "GET " + target + " HTTP/1.1\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const auto start = std::chrono::steady_clock::now();
    char buffer[16 << 10];
    while (!stop_ && !closed_by_server_) {
      const double allowed = rate * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      while (double(received_) < allowed) {
        const auto want = std::min<std::size_t>(sizeof buffer, std::size_t(allowed - double(received_)) + 1);
        const ssize_t n = ::recv(fd, buffer, want, MSG_DONTWAIT);
        if (n > 0) received_ += std::uint64_t(n);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) closed_by_server_ = true;
        if (n <= 0) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
  }

  std::atomic<bool> stop_{false}, closed_by_server_{false};
  std::atomic<std::uint64_t> received_{0};
  std::thread thread_;
};

// Readers just above the least pace hold every slot, more of them than there are
// slots wait, and then a flood of heads that never read comes: a page is answered
// within 2 s all along, the readers keep going until the flood, and the server's
// descriptors stay within its bound.
TEST_F(WebPlay, ReadersJustAboveThePaceShareTheSlots) {
  put_sparse(*root_ / "site/paced.pack", std::uint64_t{256} << 20);
  WebPlayLimits limits;
  limits.max_connections = 4;
  limits.max_queued = 16;
  limits.max_waiting_heads = 16;
  limits.send_grace_ms = 500;
  limits.min_send_bytes_per_second = 256 << 10;
  const std::size_t before = open_descriptors();
  ServedSite served(*root_ / "site", limits);
  ASSERT_TRUE(served.listening());
  const std::uint16_t port = served.port();
  const double pace = 1.1 * double(limits.min_send_bytes_per_second);

  std::vector<std::unique_ptr<PacedReader>> readers;
  for (std::size_t i = 0; i < limits.max_connections; ++i)
    readers.push_back(std::make_unique<PacedReader>(port, "/paced.pack", pace));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // they hold every slot
  for (std::size_t i = 0; i < 2 * limits.max_connections; ++i)
    readers.push_back(std::make_unique<PacedReader>(port, "/paced.pack", pace));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // and twice as many wait
  for (int i = 0; i < 3; ++i) {
    auto answer = answered_within(port, std::chrono::seconds(2));
    ASSERT_TRUE(answer) << "a page waited behind readers at 1.1 times the pace";
    EXPECT_TRUE(answer->ends_with("<html>hi</html>"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  for (std::size_t i = 0; i < readers.size(); ++i) {
    EXPECT_FALSE(readers[i]->closed_by_server()) << "reader " << i << " was cut off";
    EXPECT_GT(readers[i]->received(), 0u) << "reader " << i;
  }

  // Far more whole heads than may wait, from clients that never read.
  std::vector<int> flood;
  for (int i = 0; i < 120; ++i) {
    const int fd = connect_to(port, 16 << 10);
    ASSERT_GE(fd, 0);
    std::string_view request = "GET /paced.pack HTTP/1.1\r\n\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    flood.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::size_t clients = flood.size() + readers.size();
  const std::size_t bound = 1 + limits.max_waiting_heads + 2 * (limits.max_queued + limits.max_connections);
  const std::size_t now_open = open_descriptors();
  EXPECT_LE(now_open - before - clients, bound) << now_open << " open, " << before << " before";
  auto answer = answered_within(port, std::chrono::seconds(2));
  ASSERT_TRUE(answer) << "a page waited behind a flood of heads";
  EXPECT_TRUE(answer->ends_with("<html>hi</html>"));
  for (int fd : flood) ::close(fd);
  readers.clear();
  fs::remove(*root_ / "site/paced.pack");
}

// A large file goes out in pieces: the server never holds it whole. The connection is
// answered in a child process, whose peak memory is its own.
TEST_F(WebPlay, LargeFilesAreSentInPieces) {
  constexpr std::uint64_t size = std::uint64_t{1} << 30;
  put_sparse(*root_ / "site/big.pack", size);
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pair[1]);
    ::_exit(serve_web_build(pair[0], *root_ / "site") ? 0 : 1);
  }
  ::close(pair[0]);
  std::string_view request = "GET /big.pack HTTP/1.1\r\n\r\n";
  ::send(pair[1], request.data(), request.size(), MSG_NOSIGNAL);
  std::string head;
  std::uint64_t body = 0;
  std::vector<char> buffer(1 << 20);
  while (true) {
    ssize_t n = ::recv(pair[1], buffer.data(), buffer.size(), 0);
    if (n <= 0) break;
    std::size_t at = 0;
    if (!head.ends_with("\r\n\r\n")) {
      while (at < std::size_t(n) && !head.ends_with("\r\n\r\n")) head += buffer[at++];
    }
    body += std::size_t(n) - at;
  }
  ::close(pair[1]);
  int status = 0;
  rusage usage{};
  ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(head.find("Content-Length: 1073741824\r\n"), std::string::npos) << head;
  EXPECT_EQ(body, size);
  EXPECT_LT(std::uint64_t(usage.ru_maxrss) * 1024, size / 2);  // kilobytes
  fs::remove(*root_ / "site/big.pack");
}

TEST_F(WebPlay, OneServerPerFolderOnTheLoopbackOnly) {
  auto again = web_play_address(*root_ / "site/../site");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "http://127.0.0.1:" + std::to_string(port_) + "/");
  EXPECT_FALSE(web_play_address(*root_ / "missing"));
  EXPECT_EQ(play_export(*root_ / "site", HookEntry{.id = "switch", .name = "Switch"}).error().chain(),
            "This build is for Switch, not this computer");
}

}  // namespace
}  // namespace zub::editor::testing
