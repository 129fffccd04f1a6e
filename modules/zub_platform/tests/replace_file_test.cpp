// Rewriting a file through a fresh sibling: the bits it ends with, and a failure that
// leaves the file and its folder as they were.

#include "zub/platform/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "scratch_files.hpp"

namespace {
namespace fs = std::filesystem;
using zub::platform::replace_file;
using zub::test_support::fresh_folder;
using zub::test_support::put;
using zub::test_support::slurp;

unsigned bits_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

std::size_t entries(const fs::path& folder) {
  return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ReplaceFile, KeepsTheReplacedFilesBitsOrSetsTheOnesAsked) {
  const fs::path dir = fresh_folder("zub_replace_file");
  const fs::path file = dir / "settings.toml";
  put(file, "old");
  ::chmod(file.c_str(), 0640);
  ASSERT_TRUE(replace_file(file, "new"));
  EXPECT_EQ(slurp(file), "new");
  EXPECT_EQ(bits_of(file), 0640u);
  ASSERT_TRUE(replace_file(file, "secret", 0600));
  EXPECT_EQ(bits_of(file), 0600u);
  EXPECT_EQ(entries(dir), 1u) << "no sibling is left";
  fs::remove_all(dir);
}

TEST(ReplaceFile, AFailedRenameLeavesNoSibling) {
  const fs::path dir = fresh_folder("zub_replace_file");
  fs::create_directories(dir / "taken" / "inside");  // a non-empty folder cannot be renamed over
  auto ok = replace_file(dir / "taken", "text");
  ASSERT_FALSE(ok);
  EXPECT_FALSE(ok.error().message().empty());
  EXPECT_TRUE(fs::is_directory(dir / "taken" / "inside"));
  EXPECT_EQ(entries(dir), 1u);
  EXPECT_FALSE(replace_file(dir / "missing" / "file", "text")) << "the folder must exist";
  fs::remove_all(dir);
}

// Written in pieces, the file is the pieces joined; a failure on the way leaves the old
// file and no sibling.
TEST(ReplaceFile, PiecesMadeWhileWritten) {
  using zub::platform::PutBytes;
  using zub::platform::replace_file_in_pieces;
  const fs::path dir = fresh_folder("zub_replace_file");
  const fs::path file = dir / "scene.zscene";
  put(file, "old");
  auto piece = [](const PutBytes& give, std::string_view text) { return give(std::as_bytes(std::span(text))); };
  const std::string long_piece(20u << 20, 'x');  // beyond the step at which the disk is told to start
  ASSERT_TRUE(replace_file_in_pieces(file, [&](const PutBytes& give) -> zub::Result<void> {
    if (auto a = piece(give, "{\"a\": 1"); !a) return a;
    if (auto b = piece(give, long_piece); !b) return b;
    return piece(give, "}");
  }));
  EXPECT_EQ(slurp(file), "{\"a\": 1" + long_piece + "}");
  auto failed = replace_file_in_pieces(file, [&](const PutBytes& give) -> zub::Result<void> {
    if (auto a = piece(give, "half"); !a) return a;
    return zub::fail("record 7 cannot be written");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().chain(), "record 7 cannot be written");
  EXPECT_EQ(slurp(file), "{\"a\": 1" + long_piece + "}");
  EXPECT_EQ(entries(dir), 1u);
  fs::remove_all(dir);
}

// The stamp a write gives tells every later change of the file from none, however soon
// it comes and whatever it keeps (the size, the modification time).
TEST(ReplaceFile, TheStampOfAWriteTellsAnyLaterChange) {
  using zub::platform::file_stamp;
  using zub::platform::PutBytes;
  const fs::path dir = fresh_folder("zub_replace_file");
  const fs::path file = dir / "notes.x";
  struct Change {
    const char* name;
    std::function<void()> apply;
    bool changed;
  } changes[] = {
      {"untouched", [] {}, false},
      {"rewritten in place with as many bytes at once", [&] { put(file, "other text"); }, true},
      {"rewritten in place, its modification time set back",
       [&] {
         struct stat st {};
         ::stat(file.c_str(), &st);
         put(file, "other text");
         const timespec times[2] = {st.st_atim, st.st_mtim};
         ::utimensat(AT_FDCWD, file.c_str(), times, 0);
       },
       true},
      {"replaced by the same bytes",
       [&] {
         put(dir / "copy", "first text");
         fs::rename(dir / "copy", file);
       },
       true},
      {"its permissions changed", [&] { ::chmod(file.c_str(), 0600); }, true},
      {"removed", [&] { fs::remove(file); }, true},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // The clock moves on between the last byte and the rename, as writing a large file takes.
    auto written = zub::platform::replace_file_in_pieces(file, [](const PutBytes& give) -> zub::Result<void> {
      auto given = give(std::as_bytes(std::span(std::string_view("first text"))));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return given;
    });
    ASSERT_TRUE(written);
    ASSERT_TRUE(*written) << "the write is told apart from later ones";
    EXPECT_EQ(file_stamp(file), **written);
    change.apply();
    EXPECT_EQ(file_stamp(file) != **written, change.changed);
  }
  // A file made after the clock was read is timed no earlier than it.
  auto clock = zub::platform::file_clock_now(file);
  ASSERT_TRUE(clock);
  put(dir / "later", "x");
  EXPECT_GE(file_stamp(dir / "later")->changed_ns, *clock);
  EXPECT_FALSE(file_stamp(dir)) << "a folder has no stamp";
  fs::remove_all(dir);
}

// Every name the system allows can be rewritten: a long one's sibling takes a cut name,
// never inside a character, and is still known as a sibling.
TEST(ReplaceFile, NamesUpToTheSystemsLimit) {
  const fs::path dir = fresh_folder("zub_replace_long");
  const std::string e_acute = "\xc3\xa9";
  const std::string names[] = {"a", std::string(233, 'n'), std::string(234, 'n'), std::string(254, 'n'),
                               std::string(255, 'n'), std::string(228, 'n') + e_acute + std::string(25, 'n')};
  EXPECT_EQ(zub::platform::longest_replaceable_name(), 255u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    const fs::path file = dir / name;
    put(file, "old");
    std::string sibling;
    auto written = zub::platform::replace_file_in_pieces(file, [&](const zub::platform::PutBytes& give) {
      for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != name) sibling = e.path().filename().string();
      return give(std::as_bytes(std::span(std::string_view("new"))));
    });
    ASSERT_TRUE(written) << written.error().chain();
    EXPECT_EQ(slurp(file), "new");
    EXPECT_LE(sibling.size(), 255u);
    EXPECT_TRUE(zub::platform::is_replace_sibling(sibling)) << sibling;
    EXPECT_EQ(sibling.find(e_acute.substr(0, 1) + "."), std::string::npos) << "a character cut in two";
    EXPECT_EQ(entries(dir), 1u) << "only the file is left";
    fs::remove(file);
  }
  fs::remove_all(dir);
}

TEST(ReplaceFile, SiblingNames) {
  const std::pair<const char*, bool> rows[] = {
      {".torvels.lock.0123456789abcdef.tmp", true}, {".a.fedcba9876543210.tmp", true},
      {"torvels.lock.tmp", false},                  {".torvels.lock.tmp", false},
      {".a.0123456789ABCDEF.tmp", false},           {".a.0123456789abcde.tmp", false},
      {"..0123456789abcdef.tmp", false},            {".a.0123456789abcdef", false},
  };
  for (auto [name, sibling] : rows) EXPECT_EQ(zub::platform::is_replace_sibling(name), sibling) << name;
}

}  // namespace
