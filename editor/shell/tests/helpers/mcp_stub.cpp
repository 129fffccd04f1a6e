// A stand-in MCP server for the tests: takes the server's options, records what
// it was given, and then behaves as --mode says:
//   listen  accepts TCP clients on --tcp; a client that sends the token line gets "ok"
//   exit:N  exits at once with status N
//   silent  never listens, runs until killed
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include <boost/asio.hpp>
#include <unistd.h>

namespace asio = boost::asio;
using asio::ip::tcp;

int main(int argc, char** argv) {
  std::string mode = "listen", address, root, record;
  std::string args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--mode") mode = next();
    else if (a == "--record") record = next();
    else {
      args += a + "\n";
      if (a == "--tcp") address = next(), args += address + "\n";
      else if (a == "--project-root") root = next(), args += root + "\n";
    }
  }
  const char* token_env = std::getenv("ZUB_MCP_TOKEN");
  std::string token = token_env ? token_env : "";
  if (!record.empty()) {
    std::ofstream(record + ".pid") << getpid() << "\n";
    char cwd[4096] = "";
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    std::ofstream f(record + ".tmp");
    f << "token=" << token << "\ncwd=" << cwd << "\n" << args;
    f.close();
    std::rename((record + ".tmp").c_str(), record.c_str());
  }
  if (mode.rfind("exit:", 0) == 0) return std::atoi(mode.c_str() + 5);
  if (mode == "silent") {
    while (true) pause();
  }

  auto colon = address.rfind(':');
  if (colon == std::string::npos) return 2;
  asio::io_context io;
  tcp::endpoint ep(asio::ip::make_address(address.substr(0, colon)),
                   static_cast<unsigned short>(std::stoi(address.substr(colon + 1))));
  tcp::acceptor acceptor(io);
  boost::system::error_code bind_error;
  acceptor.open(ep.protocol(), bind_error);
  if (!bind_error) acceptor.set_option(tcp::acceptor::reuse_address(true), bind_error);
  if (!bind_error) acceptor.bind(ep, bind_error);
  if (!bind_error) acceptor.listen(asio::socket_base::max_listen_connections, bind_error);
  if (bind_error) {
    std::fprintf(stderr, "mcp stub: cannot listen on %s: %s\n", address.c_str(), bind_error.message().c_str());
    return 4;
  }
  while (true) {
    tcp::socket s(io);
    boost::system::error_code ec;
    acceptor.accept(s, ec);
    if (ec) continue;
    std::thread([s = std::move(s), token]() mutable {
      asio::streambuf buf;
      boost::system::error_code ec;
      asio::read_until(s, buf, '\n', ec);
      if (ec) return;
      std::string line(asio::buffers_begin(buf.data()), asio::buffers_end(buf.data()));
      line = line.substr(0, line.find('\n'));
      // The server's side of the contract: nothing for a client without the token.
      if (!token.empty() && line == token) asio::write(s, asio::buffer(std::string("ok\n")), ec);
    }).detach();
  }
}
