/*
 * Checks how text is accepted from bytes and from files. The first test gives is_utf8 valid and
 * malformed sequences; the second makes real files in a temporary folder and expects
 * read_text_file to return either the whole text or an error that begins with the path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "zub/render/text_file.hpp"

using namespace zub::render;
namespace fs = std::filesystem;

TEST(Utf8, AcceptsWellFormedTextOnly) {
  struct Row {
    std::string text;
    bool ok;
  };
  const Row rows[] = {
      {"", true},
      {"v 1 2 3\n", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"\xC3", false},              // cut short
      {"\xE2\x82", false},          // cut short
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\x80", false},              // stray continuation
      {"\xFF", false},
  };
  for (const Row& row : rows) EXPECT_EQ(is_utf8(row.text), row.ok) << testing::PrintToString(row.text);
}

TEST(ReadTextFile, ReadsTextAndNamesThePathOnFailure) {
  // The process id keeps test runs that happen at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("zub_render_text_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path good = dir / "model.obj";
  const fs::path bad = dir / "latin1.obj";
  std::ofstream(good, std::ios::binary) << "o cube\nv 0 0 0\n";
  // In UTF-8 the byte E9 opens a three-byte sequence, which a newline cannot continue, so this
  // text is malformed.
  std::ofstream(bad, std::ios::binary) << "o caf\xE9\n";

  auto read = read_text_file(good);
  ASSERT_TRUE(read) << read.error().chain();
  EXPECT_EQ(*read, "o cube\nv 0 0 0\n");

  // Opening a pipe that has no writer can block, and /dev/zero never ends. Both must fail promptly
  // or the test would hang.
  const fs::path fifo = dir / "pipe.obj";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero.obj");
  for (const fs::path& path : {bad, dir / "missing.obj", dir, fifo, dir / "zero.obj"}) {
    auto failed = read_text_file(path);
    ASSERT_FALSE(failed) << path;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(failed.error().chain().rfind("reading " + path.string() + ": ", 0), 0u) << failed.error().chain();
  }
  fs::remove_all(dir);
}
