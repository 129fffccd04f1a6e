// zub-x: runs one x script outside the engine. DISPLAY lines go to standard
// output; a script error goes to standard error as "file:line:col: message"
// and the exit code is 1. TAKE of a file looks next to the script.
//
//   zub-x path/to/script.zx

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "zub/platform/file_read.hpp"
#include "zub/x/error.hpp"
#include "zub/x/host.hpp"
#include "zub/x/interpreter.hpp"
#include "zub/x/parser.hpp"
#include "zub/x/value.hpp"

namespace {

// DISPLAY as plain lines on standard output, flushed per line so the output
// interleaves with errors in the order the script made them.
class ConsoleHost : public zub::x::StandaloneHost {
 public:
  using StandaloneHost::StandaloneHost;
  void display(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
};

int report(zub::x::XError error, const std::string& file) {
  if (error.file.empty()) error.file = file;
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", zub::x::fmt_x_error(error).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]).empty() || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: zub-x SCRIPT.zx\n");
    return 2;
  }
  zub::x::x_keep_freed_memory();
  const std::string path = argv[1];
  // Not through a stream of the C++ library: it would set up its locales first, a
  // good part of a short script's start.
  auto read = zub::platform::read_regular_text_file(path, zub::x::StandaloneHost::max_source_bytes);
  if (!read) {
    std::fprintf(stderr, "zub-x: cannot read %s\n", path.c_str());
    return 1;
  }
  const std::string text = std::move(*read);

  auto program = zub::x::parse_program(text);
  if (!program) return report(std::move(program.error()), path);

  std::string folder = std::filesystem::path(path).parent_path().string();
  ConsoleHost host(folder);
  zub::x::Interpreter interpreter(path);
  auto ran = interpreter.run_program(*program, host);
  if (!ran) return report(interpreter.attach_file(std::move(ran.error())), path);
  return 0;
}
