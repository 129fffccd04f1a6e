/*
 * Runs a loopback server that misbehaves in one chosen way, so that a client can be tried against
 * it. A background thread repeats step(): it polls the listener and the connections, collects each
 * request, calls answer() once per connection, and lets refill() queue more bytes when the last
 * ones have gone. The thread alone touches the connections while it runs; other threads see only
 * the atomics and values set before it started.
 */
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "zub/realtime/test_server.hpp"

namespace zub::realtime {

namespace {

constexpr std::size_t kRequestLimit = 16 * 1024;
constexpr std::size_t kStreamLimit = std::size_t(256) << 20;

// The SHA-1 digest is 20 bytes, which base64 turns into 28 characters, so the 64-byte buffer also
// holds the zero that EVP_EncodeBlock appends.
std::string websocket_accept(std::string_view key) {
  std::string text = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), digest, &n, EVP_sha1(), nullptr);
  unsigned char out[64];
  int len = EVP_EncodeBlock(out, digest, int(n));
  return std::string(reinterpret_cast<char*>(out), std::size_t(len));
}

std::string header_value(std::string_view request, std::string_view name) {
  // Case-insensitive search for "\r\nName:".
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
  };
  // Lowering ASCII letters keeps the length, so an offset found in req also fits the original
  // request, from which the value is cut with its case intact.
  std::string req = lower(request);
  std::string key = "\r\n" + lower(name) + ":";
  auto at = req.find(key);
  if (at == std::string::npos) return {};
  auto start = at + key.size();
  auto end = request.find("\r\n", start);
  std::string_view v = request.substr(start, end - start);
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  return std::string(v);
}

// One accepted socket. It stays in conns, with its descriptor open, until the destructor closes
// it, even after the client has gone.
struct Conn {
  int fd = -1;
  std::string request;
  bool answered = false;
  bool reading = true;
  std::string out;           // bytes waiting to be sent
  std::size_t streamed = 0;  // bytes of an endless body sent so far
  std::chrono::steady_clock::time_point last_ping{};
};

}  // namespace

struct HostilePeer::Impl {
  Hostility how;
  std::size_t message_bytes = 0;
  std::string head;
  int listener = -1;
  std::uint16_t port = 0;
  std::atomic<bool> stop{false};
  // Atomic because connections() reads it from another thread while step() counts.
  std::atomic<std::size_t> accepted{0};
  std::vector<Conn> conns;
  std::thread thread;

  // Queues the first bytes for a connection; step() does the sending. The cases that return here
  // never upgrade to a WebSocket, the others get a valid 101 reply and then their own
  // misbehaviour.
  void answer(Conn& c) {
    c.answered = true;
    switch (how) {
      case Hostility::SilentHandshake: return;
      case Hostility::HugeRefusal: {
        std::string body(message_bytes ? message_bytes : 8 << 20, '\xff');
        // A byte of 0xFF cannot occur in UTF-8, so the body is not valid text, though every
        // seventh byte is a plain letter.
        for (std::size_t i = 0; i < body.size(); i += 7) body[i] = 'x';
        c.out = fmt::format("HTTP/1.1 401 Unauthorized\r\nContent-Type: text/plain\r\nContent-Length: {}\r\n\r\n",
                            body.size()) +
                body;
        return;
      }
      case Hostility::StreamingReply:
        // There is no Content-Length and the JSON string is left open; refill() goes on with it.
        c.out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"token\": \"";
        return;
      case Hostility::EndlessAnswer: c.out = head; return;
      default: break;
    }
    c.out = fmt::format(
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: "
        "{}\r\nSec-WebSocket-Protocol: zub-realtime.v1\r\n\r\n",
        websocket_accept(header_value(c.request, "Sec-WebSocket-Key")));
    // Header of an unmasked, final binary frame in the shortest length form: 100 gives 82 64, 4096
    // gives 82 7E 10 00, and from 65536 on eight length bytes follow 7F.
    auto frame_header = [](std::uint64_t len) {
      std::string h = "\x82";
      if (len < 126) {
        h += char(len);
      } else if (len < 65536) {
        h += char(126);
        h += char(len >> 8);
        h += char(len & 0xFF);
      } else {
        h += char(127);
        for (int i = 7; i >= 0; --i) h += char((len >> (8 * i)) & 0xFF);
      }
      return h;
    };
    switch (how) {
      case Hostility::OneMessageOf:
        c.out += frame_header(message_bytes) + std::string(message_bytes, '\x8f');
        break;
      case Hostility::CloseKeepOpen:
        // A close frame with 5 bytes of payload: code 0x03E8 = 1000, then the reason. The literals
        // are split because the b of bye would otherwise be read as part of the hex escape.
        c.out += std::string("\x88\x05\x03\xe8") + "bye";
        c.reading = false;
        break;
      case Hostility::HugeFrameHeader:
        // Announces 4294967295 bytes of payload and sends none.
        c.out += frame_header(0xFFFFFFFFull);
        c.reading = false;
        break;
      case Hostility::StopsReading: c.reading = false; break;
      // The header promises 0x64 = 100 bytes, but only 10 follow.
      case Hostility::CutFrame: c.out += std::string("\x82\x64", 2) + std::string(10, '\x8f'); break;
      // This frame is complete, but its final bit is clear, so the message stays open while
      // refill() sends pings.
      case Hostility::CutMessage: c.out += std::string("\x02\x04", 2) + std::string(4, '\x8f'); break;
      default: break;
    }
  }

  // More of an endless body when the last part has gone.
  void refill(Conn& c) {
    // Waiting for an empty buffer keeps memory bounded when the client reads slowly. The limit is
    // tested before a part is added, so the total can pass it by one part.
    if (!c.answered || !c.out.empty() || c.streamed >= kStreamLimit) return;
    if (how == Hostility::CutMessage) {
      // A ping now and then: the stream is alive, the message is never finished.
      auto now = std::chrono::steady_clock::now();
      if (now - c.last_ping < std::chrono::milliseconds(20)) return;
      c.last_ping = now;
      // The explicit length keeps the zero byte, at which a plain literal would end.
      c.out = std::string("\x89\x00", 2);
    } else if (how == Hostility::StreamingReply || how == Hostility::EndlessAnswer) {
      c.out.assign(64 * 1024, 'a');
    } else if (how == Hostility::Flood) {
      // A whole frame each time: length code 126, then 0x1000 = 4096 bytes of payload.
      c.out = std::string("\x82\x7e\x10\x00", 4) + std::string(4096, '\x8f');
    } else {
      return;
    }
    c.streamed += c.out.size();
  }

  // One round of the loop. The 20 ms poll timeout also bounds how long the destructor waits for an
  // idle thread and lets refill() run without socket events.
  void step() {
    std::vector<pollfd> fds;
    fds.push_back({listener, POLLIN, 0});
    for (Conn& c : conns) {
      refill(c);
      short ev = 0;
      if (c.reading) ev |= POLLIN;
      if (!c.out.empty()) ev |= POLLOUT;
      fds.push_back({c.fd, ev, 0});
    }
    if (::poll(fds.data(), fds.size(), 20) <= 0) return;
    if (fds[0].revents & POLLIN) {
      int fd = ::accept(listener, nullptr, nullptr);
      if (fd >= 0) {
        Conn c;
        c.fd = fd;
        conns.push_back(std::move(c));
        ++accepted;
      }
    }
    // fds was built before the accept, so entry i still belongs to conns[i - 1]; a new connection
    // sits at the end and is first polled in the next round.
    for (std::size_t i = 1; i < fds.size(); ++i) {
      Conn& c = conns[i - 1];
      if (fds[i].revents & POLLIN) {
        char buf[4096];
        ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        // End of stream and errors both stop the reading only, so queued bytes can still go out.
        // Input after the answer is read and dropped.
        if (n <= 0) {
          c.reading = false;
        } else if (!c.answered) {
          c.request.append(buf, std::size_t(n));
          if (c.request.find("\r\n\r\n") != std::string::npos || c.request.size() > kRequestLimit) answer(c);
        }
      }
      if ((fds[i].revents & POLLOUT) && !c.out.empty()) {
        ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        // A partial send keeps the rest for the next round, and so does a full socket buffer; any
        // other error drops it.
        if (n > 0) c.out.erase(0, std::size_t(n));
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) c.out.clear();
      }
    }
  }
};

HostilePeer::HostilePeer(Hostility how, std::size_t message_bytes, std::string head)
    : impl_(std::make_unique<Impl>()) {
  impl_->how = how;
  impl_->message_bytes = message_bytes;
  impl_->head = std::move(head);
  impl_->listener = ::socket(AF_INET, SOCK_STREAM, 0);
  if (impl_->listener < 0) throw std::runtime_error("hostile peer: no socket");
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname() reads back below.
  at.sin_port = 0;
  socklen_t len = sizeof at;
  if (::bind(impl_->listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(impl_->listener, 16) != 0 ||
      ::getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&at), &len) != 0)
    throw std::runtime_error("hostile peer: cannot listen on 127.0.0.1");
  impl_->port = ntohs(at.sin_port);
  // Started last, when the socket listens and the port is known. The thread holds the bare Impl
  // pointer, which stays valid because the destructor joins before impl_ is released.
  impl_->thread = std::thread([impl = impl_.get()] {
    while (!impl->stop.load()) impl->step();
  });
}

HostilePeer::~HostilePeer() {
  // The order matters: step() uses the descriptors until the thread has been joined.
  impl_->stop = true;
  impl_->thread.join();
  for (Conn& c : impl_->conns) ::close(c.fd);
  ::close(impl_->listener);
}

std::uint16_t HostilePeer::port() const { return impl_->port; }
std::string HostilePeer::ws_url() const { return fmt::format("ws://127.0.0.1:{}/api/v1/realtime/connect", port()); }
std::string HostilePeer::http_url() const { return fmt::format("http://127.0.0.1:{}/token", port()); }
std::size_t HostilePeer::connections() const { return impl_->accepted.load(); }

}  // namespace zub::realtime
