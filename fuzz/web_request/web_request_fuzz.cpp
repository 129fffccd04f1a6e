// The web-play server on an arbitrary request, sent through a socket pair to a
// folder with one file. It answers with the 200 or the 404 head or nothing, and a
// path it maps to a file never leaves the folder.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.hpp"
#include "zub/editor/export/web_play.hpp"

using namespace zub::editor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path folder = [] {
    auto p = std::filesystem::temp_directory_path() / ("zub_fuzz_web_request_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    std::ofstream(p / "index.html") << "hi";
    return p;
  }();
  std::string_view text = zub::fuzz::as_text(data, size);
  if (auto file = web_request_file(text)) {
    std::filesystem::path p = std::filesystem::path(*file).lexically_normal();
    zub::fuzz::check(!p.empty() && p.is_relative() && *p.begin() != "..", "a request leaves the folder", *file);
  }
  // The answer with the end of the stream after the bytes, and without it.
  const auto answer_to = [&](bool ended) {
    std::string answer;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return answer;
    if (size <= 60000) (void)::send(pair[1], data, size, MSG_NOSIGNAL);
    if (ended) ::shutdown(pair[1], SHUT_WR);
    WebPlayLimits limits;
    limits.read_timeout_ms = 50;
    (void)serve_web_build(pair[0], folder, limits);
    char buf[4096];
    for (ssize_t n; (n = ::recv(pair[1], buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
    ::close(pair[1]);
    return answer;
  };
  const std::string answer = answer_to(true);
  zub::fuzz::check(answer.empty() || answer == web_not_found_response || answer.starts_with("HTTP/1.1 200 OK\r\n"),
                   "an answer of another shape", answer);
  // What the server sends a head it holds for whole is all in that head: the end of
  // the stream after it changes nothing.
  if (size <= 60000 && web_head_is_whole(text))
    zub::fuzz::check(answer_to(false) == answer, "a whole head was answered otherwise without the end of the stream",
                     text);
  return 0;
}
