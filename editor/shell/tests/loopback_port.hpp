#pragma once
// Test support: loopback ports for the MCP server's tests, whose port follows the
// project folder's name.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "zub/editor/shell/mcp_server.hpp"

namespace zub::editor::testing {

inline sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A socket bound to 127.0.0.1:port with the options the stub binds with, or -1.
inline int bound_on_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a = loopback(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  ::close(fd);
  return -1;
}

// Holds 127.0.0.1:port without listening: with no SO_REUSEADDR no other socket can bind
// the port meanwhile, and a connection to it is refused.
class HeldPort {
 public:
  explicit HeldPort(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a = loopback(port);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  ~HeldPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Whether a listener could take 127.0.0.1:port now.
inline bool port_free(std::uint16_t port) {
  int fd = bound_on_loopback(port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// A new folder `name` (or name1, name2, ...) under `parent` whose MCP port is free now:
// another test of the run may hold a port, as a listener or as the local end of a
// connection, and the server started there would then fail to listen.
inline std::filesystem::path folder_with_free_mcp_port(const std::filesystem::path& parent, const std::string& name) {
  for (int i = 0;; ++i) {
    std::filesystem::path folder = parent / (i == 0 ? name : name + std::to_string(i));
    std::filesystem::create_directories(folder);
    if (i == 50 || port_free(mcp_port(std::string_view(std::filesystem::canonical(folder).string())))) return folder;
    std::filesystem::remove(folder);
  }
}

}  // namespace zub::editor::testing
