/*
 * Checks the game pack reader and writer, both alone and against each other. PackBuilder lays out
 * pack bytes by hand, so the reader is tested without relying on the writer, and MemorySource
 * serves such bytes piecewise while counting reads and failing on request. The writer's tests fill
 * a temporary folder, pack it and usually read the result back to compare names and data. Error
 * texts are compared word for word, so a reworded message has to be changed here too.
 */
#include "zub/resource/game_pack.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "temp_folder.hpp"

namespace zub::resource {
namespace {
namespace fs = std::filesystem;
using testing::TempFolder;

// Builds pack bytes by hand: the magic, a count and the given {name, data} entries.
struct PackBuilder {
  Bytes bytes{'Z', 'U', 'B', 'P', 'A', 'C', 'K', '1'};
  // The count is written as given and never compared with the entries added later, which lets a
  // test declare more or fewer than follow.
  explicit PackBuilder(std::uint32_t count) { u32(count); }
  PackBuilder& u32(std::uint32_t v) {
    // Low byte first on any host: 10 becomes 0A 00 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  PackBuilder& raw(std::string_view s) {
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  PackBuilder& entry(std::string_view name, std::string_view data) {
    // Each entry is name length, name, data length, data. entry("a", "1") takes 4 + 1 + 4 + 1 = 10
    // bytes.
    return u32(static_cast<std::uint32_t>(name.size())).raw(name).u32(static_cast<std::uint32_t>(data.size())).raw(data);
  }
};

// A pack served from memory as a source, counting its reads; a read of the byte at
// `fail_at` fails.
struct MemorySource : PackSource {
  Bytes bytes;
  // The default is the largest 64-bit value, past the end of the bytes held, so nothing fails
  // until a test sets it.
  std::uint64_t fail_at = ~std::uint64_t{0};
  // Mutable because `read` is const in the interface and still has to count.
  mutable std::size_t reads = 0;
  explicit MemorySource(Bytes b) : bytes(std::move(b)) {}
  std::uint64_t size() const override { return bytes.size(); }
  Result<void> read(std::uint64_t at, std::span<std::uint8_t> out) const override {
    ++reads;
    // True when `fail_at` lies within the range asked for. Subtracting instead of adding `at` to
    // the size avoids wrapping. For 5 bytes at 10, a `fail_at` of 14 fails (4 < 5) and 15 does
    // not; an empty read never fails.
    if (at <= fail_at && fail_at - at < out.size()) return fail("the disk is gone");
    // The range must lie within `bytes`; the caller keeps to `size()`.
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
    return {};
  }
};

std::vector<std::string> names_of(const GamePack& pack) {
  std::vector<std::string> out;
  // Names come in the iteration order of `files`, and the tests compare them with lists in byte
  // order, where "B.txt" precedes "a.txt".
  for (const auto& [name, _] : pack.files) out.push_back(name);
  return out;
}

TEST(PackName, SafetyRule) {
  struct Row {
    std::string_view name;
    bool safe;
  };
  // Dots matter only when they make up a whole component: "..a/b" passes and "a/../b" does not. A
  // backslash or a colon is refused wherever it stands, even though Linux allows both in file
  // names.
  const Row rows[] = {
      {"a/b.c", true},   {"..a/b", true},    {"a", true},       {"scenes/main.zscene", true},
      {"", false},       {"/a", false},      {"a//b", false},   {"a/", false},
      {"./a", false},    {"a/./b", false},   {"a/../b", false}, {"..", false},
      {"C:x", false},    {"C:/x", false},    {"a\\b", false},   {"\\\\server\\share", false},
      {"a/b:c", false},
  };
  for (const auto& r : rows) EXPECT_EQ(pack_name_is_safe(r.name), r.safe) << r.name;
}

TEST(ReadGamePack, Errors) {
  struct Row {
    std::string_view what;
    Bytes bytes;
    std::string_view message;
  };
  // Truncation is met in several places. "count 3, two entries" ends exactly between entries, so
  // only the count shows that something is lacking, while the "runs past the end" rows declare 10
  // bytes with 3 left and 5 with 2 left. The huge count must end in the same message.
  const Row rows[] = {
      {"empty", {}, "not a Zub game pack"},
      {"wrong magic", Bytes{'Z', 'U', 'B', 'P', 'A', 'C', 'K', '2', 0, 0, 0, 0}, "not a Zub game pack"},
      {"magic only", Bytes{'Z', 'U', 'B', 'P', 'A', 'C', 'K', '1'}, "game pack is truncated"},
      {"count short", Bytes{'Z', 'U', 'B', 'P', 'A', 'C', 'K', '1', 1, 0}, "game pack is truncated"},
      {"count 3, two entries", PackBuilder(3).entry("a", "1").entry("b", "2").bytes, "game pack is truncated"},
      {"huge count", PackBuilder(0xFFFFFFFF).bytes, "game pack is truncated"},
      {"name runs past the end", PackBuilder(1).u32(10).raw("abc").bytes, "game pack is truncated"},
      {"data runs past the end", PackBuilder(1).u32(1).raw("a").u32(5).raw("ab").bytes, "game pack is truncated"},
      {"bad utf-8", PackBuilder(1).entry("\xFF" "a", "x").bytes, "game pack has a bad file name"},
      {"bad utf-8 before unsafe", PackBuilder(1).entry("..\xC0", "x").bytes, "game pack has a bad file name"},
      {"parent folder", PackBuilder(1).entry("a/../b", "x").bytes, "game pack has an unsafe file name: a/../b"},
      {"absolute", PackBuilder(1).entry("/etc/passwd", "x").bytes, "game pack has an unsafe file name: /etc/passwd"},
      {"drive", PackBuilder(1).entry("C:x", "x").bytes, "game pack has an unsafe file name: C:x"},
      {"backslash", PackBuilder(1).entry("a\\b", "x").bytes, "game pack has an unsafe file name: a\\b"},
      {"backslash parent", PackBuilder(1).entry("..\\x", "x").bytes, "game pack has an unsafe file name: ..\\x"},
      {"empty name", PackBuilder(1).entry("", "x").bytes, "game pack has an unsafe file name: "},
      {"unsafe before truncation", PackBuilder(1).entry("a//b", "").bytes, "game pack has an unsafe file name: a//b"},
      {"twice", PackBuilder(2).entry("a.txt", "same").entry("a.txt", "same").bytes, "game pack lists a.txt twice"},
  };
  for (const auto& r : rows) {
    auto pack = read_game_pack(r.bytes);
    ASSERT_FALSE(pack) << r.what;
    EXPECT_EQ(pack.error().message(), r.message) << r.what;
    // The same bytes through a source must fail with the same text, so the two ways of reading
    // cannot drift apart.
    auto from_source = read_game_pack_from(std::make_shared<MemorySource>(r.bytes));
    ASSERT_FALSE(from_source) << r.what;
    EXPECT_EQ(from_source.error().message(), r.message) << r.what;
  }
}

TEST(ReadGamePack, FromASourceTheSameFilesReadWhenAskedFor) {
  // 1 MiB. The row sizes and the bound on reads below are built around this figure, so it has to
  // follow the reader's window if that changes.
  const std::size_t window = std::size_t{1} << 20;
  struct Row {
    const char* what;
    std::vector<std::size_t> sizes;
  };
  // In the last row the header takes 12 bytes and the first entry's lengths and five-letter name
  // take 4 + 5 + 4. With window - 25 bytes of data the first file ends on the window's last byte,
  // and the second entry starts in the next one.
  const Row rows[] = {
      {"none", {}},
      {"one empty file", {0}},
      {"many small files over several windows", std::vector<std::size_t>(400, 7000)},
      {"a file larger than a window between small ones", {10, window + 3, 10, 2 * window, 1}},
      {"a file ending on a window's end", {window - 12 - 4 - 5 - 4, 3}},
  };
  for (const Row& row : rows) {
    PackBuilder b(static_cast<std::uint32_t>(row.sizes.size()));
    // Zero-padded names keep byte order equal to number order. The fill letter changes from file
    // to file, so data taken from a neighbour's offset would not compare equal.
    for (std::size_t i = 0; i < row.sizes.size(); ++i)
      b.entry(fmt::format("f{:04}", i), std::string(row.sizes[i], static_cast<char>('a' + i % 26)));
    auto held = read_game_pack(b.bytes);
    ASSERT_TRUE(held) << row.what;
    // For the 400 files of 7000 bytes the pack holds 12 + 400 * 7013 = 2,805,212 bytes, so the
    // bound below allows 2 + 4 + 2 = 8 reads, far fewer than one for each file.
    auto source = std::make_shared<MemorySource>(b.bytes);
    auto pack = read_game_pack_from(source);
    ASSERT_TRUE(pack) << row.what << ": " << pack.error().chain();
    // Names and lengths only: a few windows, never a large file's bytes.
    EXPECT_LE(source->reads, b.bytes.size() / window + row.sizes.size() / 100 + 2) << row.what;
    ASSERT_EQ(names_of(*pack), names_of(*held)) << row.what;
    for (const auto& [name, file] : held->files) {
      const PackFile& read = pack->files.at(name);
      EXPECT_EQ(read.size(), file.size()) << row.what << " " << name;
      // Comparing the contents has to fetch them through the source, which must therefore still
      // give the bytes that the names were read from.
      EXPECT_TRUE(read == Bytes(file.begin(), file.end())) << row.what << " " << name;
    }
  }
  // A read that fails is that failure, when the names are read and when a file is.
  PackBuilder b(2);
  b.entry("a", std::string(3 * window, 'x')).entry("b", "y");
  auto source = std::make_shared<MemorySource>(b.bytes);
  // The pack's last byte is the single data byte of `b`. It is fetched together with the entry's
  // name, so opening the pack already fails.
  source->fail_at = b.bytes.size() - 1;
  auto pack = read_game_pack_from(source);
  ASSERT_FALSE(pack);
  EXPECT_EQ(pack.error().chain(), "the disk is gone");
  // This byte lies inside the 3 MiB of `a`, which opening skips over. The pack opens, and the
  // failure appears only when `a` itself is read.
  source->fail_at = 2 * window;
  pack = read_game_pack_from(source);
  ASSERT_TRUE(pack) << pack.error().chain();
  Bytes room(3 * window);
  auto read = pack->files.at("a").read(room);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().chain(), "the disk is gone");
}

TEST(ReadGamePack, UnsafeNameReportedBeforeItsDataIsChecked) {
  // The data length field is missing entirely.
  auto pack = read_game_pack(PackBuilder(1).u32(5).raw("../x.").bytes);
  ASSERT_FALSE(pack);
  // A reader that looked for the data length before judging the name would report truncation here.
  EXPECT_EQ(pack.error().message(), "game pack has an unsafe file name: ../x.");
}

TEST(ReadGamePack, ExtraEntriesAndTrailingBytesAreIgnored) {
  // The count of 2 decides where reading stops, so "c" and the bytes after it are never looked at.
  auto pack = read_game_pack(PackBuilder(2).entry("a", "1").entry("b", "22").entry("c", "3").raw("junk").bytes);
  ASSERT_TRUE(pack) << pack.error().chain();
  EXPECT_EQ(names_of(*pack), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(pack->files.at("b"), (Bytes{'2', '2'}));
}

TEST(WriteGamePack, EmptyFolderGivesTwelveBytes) {
  TempFolder dir;
  auto bytes = write_game_pack(dir.path(), {});
  ASSERT_TRUE(bytes) << bytes.error().chain();
  // The twelve bytes are the 8 of the magic and a count of zero.
  EXPECT_EQ(*bytes, PackBuilder(0).bytes);
  auto pack = read_game_pack(*bytes);
  ASSERT_TRUE(pack);
  EXPECT_TRUE(pack->files.empty());
}

TEST(WriteGamePack, APackOverItsLimitIsRefusedAndOneAtItIsWritten) {
  TempFolder dir;
  dir.write("a.txt", "12345");
  dir.write("b/c.txt", "678");
  // The 8 in each bracket is the entry's two 4-byte lengths, followed by name and data: 12 + 18 +
  // 18 = 48.
  const std::uint64_t whole = 12 + (8 + 5 + 5) + (8 + 7 + 3);  // framing, names and data
  // The number beside the name is added to the pack's own size before the limit is applied: 2000 +
  // 48 = 2048 is over 2047, while 1999 + 48 = 2047 just fits. A size equal to the limit is
  // allowed.
  const struct {
    PackInto into;
    std::string_view refusal;  // empty: written
  } rows[] = {
      {{"the game pack", 0, {whole, ""}}, {}},
      {{"the game pack", 0, {whole - 1, ""}}, "the game pack would be 48 bytes (48 bytes), over the limit of 47 bytes (47 bytes)"},
      // The file it goes into is named with its own size and limit, framing included.
      {{"game.zubseal", 2000, {2047, "of a test"}},
       "game.zubseal would be 2048 bytes (2 KiB), over the limit of 2047 bytes (2.00 KiB) of a test"},
      {{"game.zubseal", 1999, {2047, "of a test"}}, {}},
  };
  for (const auto& row : rows) {
    auto bytes = write_game_pack(dir.path(), {}, row.into);
    if (row.refusal.empty()) {
      ASSERT_TRUE(bytes) << bytes.error().chain();
      EXPECT_EQ(bytes->size(), whole);
    } else {
      ASSERT_FALSE(bytes) << row.into.limit.bytes;
      EXPECT_EQ(bytes.error().chain(), row.refusal);
    }
  }
}

// A file over what one entry can hold is refused by its own name and size before any
// file is read, and no pack is made.
TEST(WriteGamePack, AFileOverFourGibibytesIsRefusedByName) {
  TempFolder dir;
  dir.write("small.txt", "x");
  const fs::path huge = dir.path() / "assets/huge.bin";
  fs::create_directories(huge.parent_path());
  std::ofstream{huge}.close();
  // An entry's length field has 4 bytes and holds at most 4294967295, so this size is the first
  // that does not fit.
  fs::resize_file(huge, std::uint64_t{4} << 30);  // sparse: no disk is used
  auto bytes = write_game_pack(dir.path(), {});
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().chain(), huge.string() +
                                       " is 4294967296 bytes (4 GiB), over the limit of 4294967295 bytes (4.00 GiB) of "
                                       "one file in a game pack");
}

TEST(SizeText, WholeUnitsAndTwoPlaces) {
  // Two decimals show that a size is not a whole number of units. That is why 2047 bytes read as
  // "2.00 KiB" in the limit test above and 2048 as "2 KiB".
  const std::pair<std::uint64_t, std::string_view> rows[] = {
      {0, "0 bytes"},          {1023, "1023 bytes"},       {1024, "1 KiB"},
      {1536, "1.50 KiB"},      {std::uint64_t{2} << 30, "2 GiB"}, {(std::uint64_t{22} << 30) / 10, "2.20 GiB"},
      {std::uint64_t{1} << 40, "1 TiB"},
  };
  for (auto [bytes, text] : rows) EXPECT_EQ(binary_size_text(bytes), text) << bytes;
}

TEST(WriteGamePack, RoundTripSortedAndFiltered) {
  TempFolder dir;
  // The last value is given with its length because it starts with a zero byte, which would
  // otherwise end the text at once.
  const std::pair<std::string_view, std::string_view> kept[] = {
      {"zub.project", "[project]\n"}, {"a.txt", "a"},           {"B.txt", "B"},
      {"a/b", "ab"},                  {"Build/x.txt", "x"},     {"exports/y.txt", "y"},
      {"deep/er/file.bin", std::string_view("\0\1\2", 3)},
  };
  for (auto [name, data] : kept) dir.write(name, data);
  // Names starting with a dot are skipped at any depth, and so are `build` and `export`. The match
  // is on the whole name and its case, so "Build" and "exports" in the list above are kept.
  for (auto name : {".git/HEAD", ".hidden.txt", "build/out.o", "target/t", "export/e", "deep/build", "deep/.x/y",
                    "deep/export/z"})
    dir.write(name, "skipped");

  auto bytes = write_game_pack(dir.path(), {});
  ASSERT_TRUE(bytes) << bytes.error().chain();
  auto pack = read_game_pack(*bytes);
  ASSERT_TRUE(pack) << pack.error().chain();
  EXPECT_EQ(names_of(*pack), (std::vector<std::string>{"B.txt", "Build/x.txt", "a.txt", "a/b", "deep/er/file.bin",
                                                       "exports/y.txt", "zub.project"}));
  for (auto [name, data] : kept) EXPECT_EQ(pack->files.at(std::string(name)), Bytes(data.begin(), data.end())) << name;

  // The writer puts entries in byte order: "B.txt" first, "a.txt" before "a/b".
  std::string text(bytes->begin(), bytes->end());
  // Positions in the raw bytes show the writer's own order; the names read back could have been
  // sorted by the reader.
  EXPECT_LT(text.find("B.txt"), text.find("a.txt"));
  EXPECT_LT(text.find("a.txt"), text.find("a/b"));
}

TEST(WriteGamePack, ExcludedPathsAreLeftOut) {
  TempFolder dir;
  dir.write("main.zscene", "m");
  dir.write("assets/tree.zmodel", "t");
  dir.write("assets/out/game/old.pack", "o");
  dir.write("secret.key", "k");
  // An excluded path may be a folder, a file or something that does not exist; the last is no
  // error.
  const fs::path excluded[] = {dir.path() / "assets/out", dir.path() / "secret.key", dir.path() / "missing"};
  auto bytes = write_game_pack(dir.path(), excluded);
  ASSERT_TRUE(bytes) << bytes.error().chain();
  auto pack = read_game_pack(*bytes);
  ASSERT_TRUE(pack);
  // The folder that holds the output folder still brings its other files.
  EXPECT_EQ(names_of(*pack), (std::vector<std::string>{"assets/tree.zmodel", "main.zscene"}));
}

// A link to nothing, or links that loop, have nothing to give a game: they are left
// out like a FIFO, and the rest is packed.
TEST(WriteGamePack, LinksToNothingAreLeftOut) {
  TempFolder dir;
  dir.write("a.txt", "a");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  fs::create_directories(dir.path() / "sub");
  fs::create_symlink("missing.png", dir.path() / "sub/near");
  // This link names itself, so resolving it can only fail.
  fs::create_symlink("loop", dir.path() / "loop");
  auto bytes = write_game_pack(dir.path(), {});
  ASSERT_TRUE(bytes) << bytes.error().chain();
  auto pack = read_game_pack(*bytes);
  ASSERT_TRUE(pack);
  EXPECT_EQ(names_of(*pack), std::vector<std::string>{"a.txt"});
  fs::remove(dir.path() / "loop");
}

// Names are text in a pack: two names that are not UTF-8 would become one.
TEST(WriteGamePack, NamesThatAreNotTextAreRefused) {
  TempFolder dir;
  dir.write("a\xff.txt", "one");
  dir.write("a\xfe.txt", "two");
  auto bytes = write_game_pack(dir.path(), {});
  ASSERT_FALSE(bytes);
  // The byte itself is shown, so the two names read apart.
  const std::string said = bytes.error().chain();
  // Folder order is not fixed, so either name may be the first one refused.
  EXPECT_TRUE(said.find("/a\\xFF.txt has a name that is not UTF-8 text") != std::string::npos ||
              said.find("/a\\xFE.txt has a name that is not UTF-8 text") != std::string::npos)
      << said;
}

TEST(WriteGamePack, SpecialFilesAreLeftOut) {
  TempFolder dir;
  dir.write("a.txt", "a");
  TempFolder outside;
  fs::create_symlink(outside.write("b.txt", "b"), dir.path() / "b.txt");
  // Neither of these could simply be read like a file: opening a FIFO that has no writer blocks,
  // and /dev/zero never ends.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.path() / "zero");
  auto bytes = write_game_pack(dir.path(), {});
  ASSERT_TRUE(bytes) << bytes.error().chain();
  auto pack = read_game_pack(*bytes);
  ASSERT_TRUE(pack);
  // b.txt links to a file outside the project: it stays out of the game.
  EXPECT_EQ(names_of(*pack), std::vector<std::string>{"a.txt"});
}

TEST(WriteGamePack, FolderLinkLoopEnds) {
  TempFolder dir;
  dir.write("a/x.txt", "x");
  // The link leads back to its own folder. Following it without a check would give a/again/x.txt,
  // a/again/again/x.txt and so on.
  fs::create_directory_symlink(dir.path() / "a", dir.path() / "a/again");
  auto bytes = write_game_pack(dir.path(), {});
  ASSERT_TRUE(bytes) << bytes.error().chain();
  auto pack = read_game_pack(*bytes);
  ASSERT_TRUE(pack);
  EXPECT_EQ(names_of(*pack), (std::vector<std::string>{"a/x.txt"}));
}

TEST(WriteGamePack, NamesTheReaderWouldRefuseAreRefused) {
  // On Linux these are ordinary file names; in a pack they would not open anywhere.
  for (std::string_view name : {"a\\b.txt", "c:d.txt"}) {
    TempFolder dir;
    dir.write("ok.txt", "ok");
    dir.write(name, "x");
    auto bytes = write_game_pack(dir.path(), {});
    ASSERT_FALSE(bytes) << name;
    // The writer names the full path on disk, so the file can be found and renamed; the reader's
    // errors name only the entry.
    EXPECT_EQ(bytes.error().message(), "bad file name " + (dir.path() / name).string());
  }
}

}  // namespace
}  // namespace zub::resource
