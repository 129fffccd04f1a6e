#include "zub/platform/file_read.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <string>

#include "scratch_files.hpp"

namespace zub::platform {
namespace {

namespace fs = std::filesystem;

// What each way of reading a whole file gives for the same path and rules: the text,
// or the error with the step that failed; all must agree.
struct Read {
  std::optional<std::string> text;
  std::string error;
  FileReadStep step = FileReadStep::open;
  bool mapped = false;
};
Read read_all_ways(const fs::path& path, std::uint64_t limit, FileReadRules rules) {
  FileReadStep step{};
  rules.failed = &step;
  auto text = read_regular_text_file(path, limit, rules);
  auto bytes = read_regular_file(path, limit, rules);
  auto raw = read_regular_file_bytes(path, limit, rules);
  auto paged = read_regular_text_paged(path, limit, rules);
  auto mapped = read_regular_text_mapped(path, limit, rules);
  EXPECT_EQ(text.has_value(), mapped.has_value()) << path;
  EXPECT_EQ(text.has_value(), bytes.has_value()) << path;
  EXPECT_EQ(text.has_value(), raw.has_value()) << path;
  EXPECT_EQ(text.has_value(), paged.has_value()) << path;
  if (!text) {
    EXPECT_EQ(text.error().chain(), bytes.error().chain());
    EXPECT_EQ(text.error().chain(), raw.error().chain());
    EXPECT_EQ(text.error().chain(), paged.error().chain());
    EXPECT_EQ(text.error().chain(), mapped.error().chain());
    return {std::nullopt, text.error().chain(), step};
  }
  EXPECT_EQ(*text, std::string(bytes->begin(), bytes->end()));
  EXPECT_EQ(*text, std::string(reinterpret_cast<const char*>(raw->data()), raw->size()));
  EXPECT_EQ(*text, paged->view());
  EXPECT_EQ(*text, mapped->view());
  EXPECT_TRUE(mapped->intact());
  return {*text, {}, step, mapped->mapped()};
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
    const Read got = read_all_ways(row.path, row.limit, row.rules);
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
  const Read got = read_all_ways(dir / "large.bin", text.size(), {.same_size = true});
  ASSERT_TRUE(got.text) << got.error;
  EXPECT_TRUE(*got.text == text);
  EXPECT_TRUE(got.mapped);
  fs::remove_all(dir);
}

// A large file seen where the system keeps it, cut short while it is read: what is past
// its new end reads as zeros, whole pages lost or not, and the view says the file changed.
TEST(FileRead, AMappedFileCutShortSaysSo) {
  const fs::path dir = test_support::fresh_folder("zub_file_read_mapped");
  const std::size_t size = (std::size_t{40} << 20) + 123;
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 13 + i / 4093) % 26);
  const long page = ::sysconf(_SC_PAGESIZE);
  struct Row {
    const char* name;
    std::size_t cut_to;  // == size: left as it is
  };
  const Row rows[] = {
      {"left whole", size},
      {"cut to nothing", 0},
      {"cut at a page", std::size_t{16} << 20},
      {"cut inside a page", (std::size_t{16} << 20) + 77},
      {"cut inside its last page", size - 50},
      {"one page less", size - static_cast<std::size_t>(page)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test_support::put(dir / "scene.txt", text);
    auto seen = read_regular_text_mapped(dir / "scene.txt", size);
    ASSERT_TRUE(seen) << seen.error().chain();
    ASSERT_TRUE(seen->mapped());
    ASSERT_EQ(seen->view().size(), size);
    if (row.cut_to != size) fs::resize_file(dir / "scene.txt", row.cut_to);
    // Every byte read, as a parser reading on would.
    const std::string_view view = seen->view();
    std::size_t kept = 0, zeros = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (view[i] == text[i]) ++kept;
      else if (view[i] == '\0') ++zeros;
    }
    EXPECT_EQ(kept + zeros, size);
    EXPECT_GE(kept, row.cut_to);
    if (row.cut_to == size) EXPECT_TRUE(seen->intact());
    else {
      ASSERT_FALSE(seen->intact());
      EXPECT_EQ(seen->intact().error().chain(), "the file changed size while it was read");
    }
  }
  fs::remove_all(dir);
}

// A view let go aside is handed back by the time its thread is joined; a text read into
// memory is let go at once.
TEST(FileRead, AViewLetGoAsideIsGoneOnceItsThreadEnds) {
  const fs::path dir = test_support::fresh_folder("zub_file_read_let_go");
  test_support::put(dir / "big.txt", std::string(std::size_t{33} << 20, 'x'));
  test_support::put(dir / "small.txt", "small");
  auto mapped_now = [&] {
    std::ifstream maps("/proc/self/maps");
    const std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return all.find((dir / "big.txt").string()) != std::string::npos;
  };
  auto big = read_regular_text_mapped(dir / "big.txt", std::size_t{64} << 20);
  ASSERT_TRUE(big && big->mapped());
  EXPECT_TRUE(mapped_now());
  { const std::jthread going = let_go_aside(std::move(*big)); }
  EXPECT_FALSE(mapped_now());
  auto small = read_regular_text_mapped(dir / "small.txt", 64);
  ASSERT_TRUE(small && !small->mapped());
  EXPECT_FALSE(let_go_aside(std::move(*small)).joinable());
  fs::remove_all(dir);
}

// Only the views' own pages are taken over: any other SIGBUS still ends the process.
TEST(FileReadDeathTest, OtherBusErrorsStillEndTheProcess) {
  // Forked as it stands, so that the folder made here is the child's too and is
  // removed here once the child has died.
  GTEST_FLAG_SET(death_test_style, "fast");
  const fs::path dir = test_support::fresh_folder("zub_file_read_bus");
  test_support::put(dir / "big.txt", std::string(std::size_t{33} << 20, 'x'));
  test_support::put(dir / "other.txt", std::string(1 << 16, 'y'));
  EXPECT_EXIT(
      {
        auto seen = read_regular_text_mapped(dir / "big.txt", std::size_t{64} << 20);
        if (!seen || !seen->mapped()) std::exit(3);
        const int fd = ::open((dir / "other.txt").c_str(), O_RDWR);
        auto* other = static_cast<volatile char*>(::mmap(nullptr, 1 << 16, PROT_READ, MAP_SHARED, fd, 0));
        ::ftruncate(fd, 0);
        std::exit(other[1 << 15] == 'y' ? 4 : 5);
      },
      testing::KilledBySignal(SIGBUS), "");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zub::platform
