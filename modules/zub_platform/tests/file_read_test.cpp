#include "zub/platform/file_read.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "scratch_files.hpp"

namespace zub::platform {
namespace {

namespace fs = std::filesystem;

// What each way of reading a whole file gives for the same path and rules: the text,
// or the error with the step that failed; the four must agree.
struct Read {
  std::optional<std::string> text;
  std::string error;
  FileReadStep step = FileReadStep::open;
};
Read read_all_four(const fs::path& path, std::uint64_t limit, FileReadRules rules) {
  FileReadStep step{};
  rules.failed = &step;
  auto text = read_regular_text_file(path, limit, rules);
  auto bytes = read_regular_file(path, limit, rules);
  auto raw = read_regular_file_bytes(path, limit, rules);
  auto paged = read_regular_text_paged(path, limit, rules);
  EXPECT_EQ(text.has_value(), bytes.has_value()) << path;
  EXPECT_EQ(text.has_value(), raw.has_value()) << path;
  EXPECT_EQ(text.has_value(), paged.has_value()) << path;
  if (!text) {
    EXPECT_EQ(text.error().chain(), bytes.error().chain());
    EXPECT_EQ(text.error().chain(), raw.error().chain());
    EXPECT_EQ(text.error().chain(), paged.error().chain());
    return {std::nullopt, text.error().chain(), step};
  }
  EXPECT_EQ(*text, std::string(bytes->begin(), bytes->end()));
  EXPECT_EQ(*text, std::string(reinterpret_cast<const char*>(raw->data()), raw->size()));
  EXPECT_EQ(*text, paged->view());
  return {*text, {}, step};
}

TEST(FileRead, WholeFilesWithinTheRules) {
  const fs::path dir = test_support::fresh_folder("zub_file_read");
  test_support::put(dir / "five.txt", "12345");
  fs::create_symlink(dir / "five.txt", dir / "link.txt");
  ::mkfifo((dir / "pipe").c_str(), 0600);
  // The system says 0 bytes and gives more: it grew since it was measured.
  const fs::path grown = "/proc/self/status";
  const std::string limit_error = "the file is 5 bytes, more than the limit of 4 bytes";
  struct Row {
    const char* name;
    fs::path path;
    std::uint64_t limit;
    FileReadRules rules;
    std::optional<std::string> text;  // none: it fails with `error` at `step`
    std::string error;
    FileReadStep step = FileReadStep::open;
  };
  const Row rows[] = {
      {"a file at its limit", dir / "five.txt", 5, {}, "12345"},
      {"a file over its limit", dir / "five.txt", 4, {}, std::nullopt, limit_error, FileReadStep::size},
      {"a link, followed", dir / "link.txt", 5, {}, "12345"},
      {"a link, not followed", dir / "link.txt", 5, {.follow_links = false}, std::nullopt,
       "Too many levels of symbolic links"},
      {"the same size, kept", dir / "five.txt", 5, {.same_size = true}, "12345"},
      {"a file that grew, cut where it was measured", grown, 1 << 20, {}, ""},
      {"a file that grew, refused", grown, 1 << 20, {.same_size = true}, std::nullopt,
       "the file changed size while it was read", FileReadStep::read},
      {"a FIFO", dir / "pipe", 5, {}, std::nullopt, "not a regular file"},
      {"a folder", dir, 5, {}, std::nullopt, "Is a directory"},
      {"nothing there", dir / "none", 5, {}, std::nullopt, "No such file or directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Read got = read_all_four(row.path, row.limit, row.rules);
    EXPECT_EQ(got.text, row.text);
    if (!row.text) {
      EXPECT_EQ(got.error, row.error);
      EXPECT_EQ(got.step, row.step);
    }
  }
  fs::remove_all(dir);
}

// A file large enough to be read in pieces side by side comes back whole and in order.
TEST(FileRead, ALargeFileReadInPiecesIsWhole) {
  const fs::path dir = test_support::fresh_folder("zub_file_read_large");
  std::string text(std::size_t{100} << 20, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);
  test_support::put(dir / "large.bin", text);
  const Read got = read_all_four(dir / "large.bin", text.size(), {.same_size = true});
  ASSERT_TRUE(got.text) << got.error;
  EXPECT_TRUE(*got.text == text);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zub::platform
