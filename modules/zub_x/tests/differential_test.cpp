// Every x program of the source tree (fuzz seeds, benchmark scripts, test and
// sample scripts) run to its end, its transcript compared with the one kept
// under tests/data/differential: what it displayed, what it asked of the host,
// the error it ended with (message and line) and the steps it counted.
//
// ZUB_X_WRITE_TRANSCRIPTS=1 writes the transcripts instead of comparing; a
// program whose transcript differs between two runs (it draws random numbers
// from the clock's seed) gets none and is not compared.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "x_test_host.hpp"

namespace zub::x::test {
namespace {

namespace fs = std::filesystem;

const char* const kFolders[] = {
    "fuzz/x_run/seeds", "fuzz/x_parse/seeds", "bench/x/scripts", "modules/zub_x/tests/data",
    "modules/zub_script/tests/data", "samples",
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<fs::path> programs() {
  std::vector<fs::path> out;
  const fs::path root = ZUB_SOURCE_DIR;
  for (const char* folder : kFolders) {
    if (!fs::exists(root / folder)) continue;
    for (const auto& e : fs::recursive_directory_iterator(root / folder)) {
      if (!e.is_regular_file()) continue;
      auto ext = e.path().extension();
      if (ext == ".x" || ext == ".zx") out.push_back(fs::relative(e.path(), root));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string transcript(const std::string& source) {
  TestHost host;
  Interpreter interp{"program.x"};
  std::string t;
  auto program = parse_program(source);
  if (!program) {
    t = "parse error, line " + std::to_string(program.error().line) + ": " + program.error().message + "\n";
    return t;
  }
  auto r = interp.run_program(*program, host);
  for (const auto& l : host.lines) t += "display: " + l + "\n";
  for (const auto& c : host.calls) t += "call: " + c + "\n";
  if (!r)
    t += "error, " + r.error().file + " line " + std::to_string(r.error().line) + ": " + r.error().message + "\n";
  t += "steps: " + std::to_string(interp.steps()) + "\n";
  return t;
}

fs::path transcript_path(const fs::path& program) {
  std::string name = program.string();
  for (char& c : name)
    if (c == '/') c = '~';
  return fs::path(ZUB_TEST_DATA) / "differential" / (name + ".txt");
}

TEST(Differential, EveryProgramKeepsItsTranscript) {
  const bool write = std::getenv("ZUB_X_WRITE_TRANSCRIPTS") != nullptr;
  const fs::path root = ZUB_SOURCE_DIR;
  size_t compared = 0;
  for (const fs::path& p : programs()) {
    const std::string source = read_file(root / p);
    const std::string got = transcript(source);
    const fs::path expected = transcript_path(p);
    if (write) {
      if (transcript(source) != got) continue;
      fs::create_directories(expected.parent_path());
      std::ofstream(expected, std::ios::binary) << got;
      continue;
    }
    if (!fs::exists(expected)) continue;
    ++compared;
    EXPECT_EQ(got, read_file(expected)) << p;
  }
  if (!write) {
    EXPECT_GT(compared, 0u);
  }
}

}  // namespace
}  // namespace zub::x::test
