#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zub/core/app.hpp"

namespace zub::core {
namespace {

namespace fs = std::filesystem;

// stderr as a file, so the sink made on the first record is the one for files and pipes.
struct StderrFile {
  fs::path path = fs::temp_directory_path() / ("zub_log_test_" + std::to_string(::getpid()));
  StderrFile() {
    std::fflush(stderr);
    EXPECT_NE(std::freopen(path.c_str(), "w", stderr), nullptr);
  }
  ~StderrFile() {
    std::error_code ec;
    fs::remove(path, ec);
  }
  std::string text() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// The messages, in order, of the lines written so far.
std::vector<std::string> written(const StderrFile& err) {
  std::vector<std::string> out;
  std::istringstream in(err.text());
  for (std::string line; std::getline(in, line);)
    if (auto at = line.find("zub_core: ["); at != std::string::npos) out.push_back(line.substr(at + 10));
  return out;
}

TEST(Log, AFrameWritesItsLinesTogetherInOrderAndAnErrorAtOnce) {
  StderrFile err;
  App app;
  auto push = [&](ConsoleLevel level, std::string text) {
    app.world.resource_mut<Console>()->push(level, "t", std::move(text));
  };

  push(console_level::info, "before");
  EXPECT_EQ(written(err), (std::vector<std::string>{"[t] before"}));

  std::vector<std::vector<std::string>> seen;
  std::size_t step = 0;
  app.add_system(Stage::Update, "say", [&](World&) {
    if (step == 0) {
      push(console_level::warning, "one");
      push(console_level::info, "two");
      seen.push_back(written(err));
      push(console_level::error, "three");
      seen.push_back(written(err));
      push(console_level::warning, "four");
    } else {
      // More than is kept at once: written while the frame runs, none lost.
      for (int i = 0; i < 2000; ++i) push(console_level::warning, std::string(60, 'x') + std::to_string(i));
      seen.push_back(written(err));
    }
  }, true);
  run_frame(app, 1.0f / 60.0f);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::vector<std::string>{"[t] before"}));
  EXPECT_EQ(seen[1], (std::vector<std::string>{"[t] before", "[t] one", "[t] two", "[t] three"}));
  EXPECT_EQ(written(err), (std::vector<std::string>{"[t] before", "[t] one", "[t] two", "[t] three", "[t] four"}));
  const std::string level_of_one = err.text().substr(err.text().find("[t] one") - 22, 22);
  EXPECT_NE(level_of_one.find("warning zub_core: "), std::string::npos) << level_of_one;

  step = 1;
  run_frame(app, 1.0f / 60.0f);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_GT(seen[2].size(), 5u);
  EXPECT_LT(seen[2].size(), 5u + 2000u);
  const std::vector<std::string> all = written(err);
  ASSERT_EQ(all.size(), 5u + 2000u);
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(all[5 + i], "[t] " + std::string(60, 'x') + std::to_string(i));
}

}  // namespace
}  // namespace zub::core
