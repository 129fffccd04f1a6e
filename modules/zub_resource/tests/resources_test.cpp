/*
 * Checks how resources are named, read, written and listed, from a project folder or from a pack
 * of files in memory, and what is refused. A path given as text is first resolved below the
 * project; then come the checks for links, file kind, size and UTF-8, and a failure at any of
 * these has its own message. Writes go to folders alone and replace a file whole. Later tests
 * cover images with the JPEG table check, and opening, creating and saving projects. Folder tests
 * work in temporary folders of their own, and expected errors are compared word for word because
 * callers show them.
 */
#include "zub/resource/resources.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_folder.hpp"
#include "zub/resource/file_read.hpp"
#include "zub/resource/jpeg_check.hpp"
#include "zub/resource/text_read.hpp"

namespace zub::resource {
namespace {
namespace fs = std::filesystem;
using testing::read_all;
using testing::TempFolder;

// Copies by the view's length, so zero bytes inside the data survive.
Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Names go into the pack exactly as given, with no clean-up, so a test can store one like "../odd"
// that a folder path would refuse. A name given twice keeps the later data.
Resources packed(std::initializer_list<std::pair<std::string, std::string>> files) {
  GamePack pack;
  for (const auto& [name, data] : files) pack.files[name] = bytes_of(data);
  return resources_from_pack(std::move(pack));
}

// The path is quoted as it stands after trimming, so callers pass the trimmed form.
std::string refusal(std::string_view text) { return fmt::format("resource path `{}` must stay inside the project", text); }

TEST(ResolveResourcePath, JoinsBelowTheProjectFolder) {
  Resources res{"proj", nullptr};
  struct Row {
    std::string_view path;
    fs::path expected;
  };
  // White space is trimmed at both ends, U+3000 included, then leading slashes, empty parts and
  // "." parts are dropped: " \t/scenes/a.zscene" ends as scenes/a.zscene. Only a part that is
  // exactly ".." counts as going up, so "..a" and "b.." are plain names, and "ab:" is too long for
  // a drive letter. Empty text and "/" name the project folder itself.
  const Row rows[] = {
      {"scenes/main.zscene", "proj/scenes/main.zscene"},
      {"./scenes/main.zscene", "proj/scenes/main.zscene"},
      {"//scenes/a.zscene", "proj/scenes/a.zscene"},
      {" \t/scenes/a.zscene\u3000 ", "proj/scenes/a.zscene"},
      {"scenes\\sub\\a.zscene", "proj/scenes/sub/a.zscene"},  // '\' separates on every platform
      {"a//b/", "proj/a/b"},
      {"ab:c.txt", "proj/ab:c.txt"},
      {"..a/b..", "proj/..a/b.."},
      {"", "proj"},
      {"/", "proj"},
  };
  for (const auto& r : rows) {
    auto got = resolve_resource_path(res, r.path);
    ASSERT_TRUE(got) << r.path << ": " << got.error().chain();
    EXPECT_EQ(*got, r.expected) << r.path;
  }
  // A default Resources has an empty root, so the path comes back relative, with nothing in front.
  auto in_current = resolve_resource_path(Resources{}, "a/b");
  ASSERT_TRUE(in_current);
  EXPECT_EQ(*in_current, fs::path("a/b"));
}

TEST(ResolveResourcePath, RefusesPathsThatLeaveTheProject) {
  Resources res{"proj", nullptr};
  struct Row {
    std::string_view path;
    std::string_view shown;  // trimmed, as the message quotes it
  };
  // The text alone decides, on whatever platform: a ".." part is refused even where it would end
  // inside, as in "a/..", and so are a single letter with a colon and a leading backslash. A
  // leading slash is merely dropped, which is why " /../x " is quoted as "../x".
  const Row rows[] = {
      {"../x.txt", "../x.txt"},
      {"scenes/../../x.txt", "scenes/../../x.txt"},
      {"a/..", "a/.."},
      {"..\\x.txt", "..\\x.txt"},
      {"a\\..\\..\\x", "a\\..\\..\\x"},
      {"C:/x.txt", "C:/x.txt"},
      {"C:x.txt", "C:x.txt"},
      {"c:\\x.txt", "c:\\x.txt"},
      {"\\x.txt", "\\x.txt"},
      {"\\\\server\\share\\x.txt", "\\\\server\\share\\x.txt"},
      {" /../x ", "../x"},
  };
  for (const auto& r : rows) {
    auto got = resolve_resource_path(res, r.path);
    ASSERT_FALSE(got) << r.path;
    EXPECT_EQ(got.error().message(), refusal(r.shown));
    EXPECT_EQ(got.error().cause(), nullptr);
  }
}

TEST(Resources, PackAnswersAloneWithNamesAsStored) {
  TempFolder dir;
  dir.write("on_disk.txt", "disk");
  Resources res = packed({{"scenes/main.zscene", "scene"}, {"../odd", "odd"}});
  res.root = dir.path();  // even with a real folder behind it, only the pack answers

  // A pack name is looked up after trimming white space and leading slashes and turning
  // backslashes into slashes. The literal with + 2 begins after its two backslashes, so it is the
  // plain name. "../odd" is found because the rule against leaving the project is not applied to
  // pack names.
  for (std::string_view found : {"scenes/main.zscene", "scenes\\main.zscene", "/scenes/main.zscene",
                                 "  scenes/main.zscene\n", "\\\\scenes/main.zscene" + 2, "../odd"}) {
    auto text = read_resource_text(res, found);
    ASSERT_TRUE(text) << found << ": " << text.error().chain();
    EXPECT_TRUE(resource_exists(res, found)) << found;
  }
  // Beyond that the name must match exactly: case counts, and "./" and double slashes are not
  // folded as they are for a folder. A leading backslash isn't dropped the way a leading slash is.
  // on_disk.txt exists in the folder behind the pack and must still be missing.
  for (std::string_view missing : {"Scenes/Main.zscene", "./scenes/main.zscene", "scenes//main.zscene",
                                   "on_disk.txt", "../x.txt", "C:x.txt", "\\scenes/main.zscene"}) {
    auto text = read_resource_bytes(res, missing);
    ASSERT_FALSE(text) << missing;
    EXPECT_EQ(text.error().message(), fmt::format("reading {}: not in the game files", missing));
    EXPECT_FALSE(resource_exists(res, missing)) << missing;
  }
  // Pack entries have no modified time, and the folder behind the pack isn't asked for one either.
  EXPECT_FALSE(resource_modified_time(res, "scenes/main.zscene"));
  EXPECT_FALSE(resource_modified_time(res, "on_disk.txt"));
}

TEST(Resources, IdentityTellsOneFileFromTwo) {
  TempFolder dir;
  dir.write("a/b.txt", "b");
  dir.write("a/c.txt", "c");
  // The target of a relative link counts from the folder the link is in, so this leads to a/b.txt.
  std::filesystem::create_symlink("b.txt", dir.path() / "a/link.txt");
  std::filesystem::create_hard_link(dir.path() / "a/b.txt", dir.path() / "hard.txt");
  std::filesystem::create_directory_symlink("a", dir.path() / "folder_link");
  struct Row {
    Resources res;
    std::string_view one, other;
    bool same;
  };
  // Different spellings, symbolic links and hard links of one file share an identity.
  // "folder_link/../hard.txt" would reach the same file on disk, but its ".." is refused as a
  // resource path, so it doesn't match. Two missing files stay distinct instead of both counting
  // as nothing. In a pack the cleaned-up name decides.
  const Row rows[] = {
      {Resources{dir.path(), nullptr}, "a/b.txt", "./a//b.txt", true},
      {Resources{dir.path(), nullptr}, "a/b.txt", "a\\b.txt", true},
      {Resources{dir.path(), nullptr}, "a/b.txt", "a/link.txt", true},
      {Resources{dir.path(), nullptr}, "a/b.txt", "hard.txt", true},
      {Resources{dir.path(), nullptr}, "a/link.txt", "folder_link/../hard.txt", false},
      {Resources{dir.path(), nullptr}, "a/link.txt", "folder_link/link.txt", true},
      {Resources{dir.path(), nullptr}, "a/b.txt", "a/c.txt", false},
      {Resources{dir.path(), nullptr}, "a/missing.txt", "a/other_missing.txt", false},
      {packed({{"a/b.txt", "b"}}), "a/b.txt", "/a\\b.txt", true},
      {packed({{"a/b.txt", "b"}}), "a/b.txt", "a/c.txt", false},
  };
  for (const auto& r : rows)
    EXPECT_EQ(resource_identity(r.res, r.one) == resource_identity(r.res, r.other), r.same) << r.one << " " << r.other;
}

TEST(Resources, PackRefusesEveryWrite) {
  TempFolder dir;
  Resources res = packed({{"a.txt", "a"}});
  res.root = dir.path();
  // Paths that a folder would refuse get the same read-only message, so the pack is checked before
  // the path.
  for (std::string_view path : {"a.txt", "new.txt", "../a.txt", "C:x"}) {
    auto r = write_resource(res, path, std::string_view("x"));
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().message(), fmt::format("can't write {}: the game's files are read-only", path));
  }
  // The root is a real, writable folder here, so a write that slipped past the pack would leave a
  // file in it.
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_EQ(read_resource_text(res, "a.txt").value(), "a");
}

TEST(Resources, TextIsCheckedAndKeptAsStored) {
  TempFolder dir;
  // A byte order mark and a CRLF line end, both of which must come back untouched.
  const std::string bom_text = "\xEF\xBB\xBFline\r\nnext";
  dir.write("bom.txt", bom_text);
  dir.write("bad.txt", "\xFFzz");
  Resources folder{dir.path(), nullptr};
  Resources pack = packed({{"bom.txt", bom_text}, {"bad.txt", "\xFFzz"}});

  for (const Resources* res : {&folder, &pack}) {
    auto text = read_resource_text(*res, "bom.txt");
    ASSERT_TRUE(text) << text.error().chain();
    EXPECT_EQ(*text, bom_text);
    // Reading bytes makes no check of the text, so the same file that fails as text is returned
    // whole.
    EXPECT_EQ(read_resource_bytes(*res, "bad.txt").value(), bytes_of("\xFFzz"));
  }
  // The two sources word this differently: a pack names the fault in the outer message, while a
  // folder says "reading" and puts the fault in the cause.
  auto from_pack = read_resource_text(pack, "bad.txt");
  ASSERT_FALSE(from_pack);
  EXPECT_EQ(from_pack.error().message(), "bad.txt is not UTF-8 text");
  ASSERT_NE(from_pack.error().cause(), nullptr);
  auto from_folder = read_resource_text(folder, "bad.txt");
  ASSERT_FALSE(from_folder);
  EXPECT_EQ(from_folder.error().message(), "reading bad.txt");
  ASSERT_NE(from_folder.error().cause(), nullptr);

  auto missing = read_resource_bytes(folder, "nope.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "reading nope.txt");
  ASSERT_NE(missing.error().cause(), nullptr);
  // A refused path is reported by itself, without "reading" in front, because no read was tried.
  auto outside = read_resource_text(folder, "../x");
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message(), refusal("../x"));
}

TEST(ReadRegularFileStart, GivesWhatFitsAndTellsWhetherThereIsMore) {
  TempFolder dir;
  dir.write("three.txt", "abc");
  dir.write("empty.txt", "");
  {
    // Creates an empty file. The block closes the stream before the file is resized below.
    std::ofstream big(dir.path() / "big.bin", std::ios::binary);
  }
  fs::resize_file(dir.path() / "big.bin", std::uint64_t{1} << 30);  // sparse: no disk space taken
  struct Row {
    const char* file;
    std::uint64_t limit;
    std::size_t bytes;
    bool longer;
  };
  // `longer` is true just when bytes remain beyond the limit: three bytes within 3 is complete,
  // within 2 it is not. A limit of 0 still tells an empty file from one with contents.
  const Row rows[] = {
      {"three.txt", 3, 3, false},
      {"three.txt", 2, 2, true},
      {"three.txt", 0, 0, true},
      {"empty.txt", 0, 0, false},
      // The buffer follows the file: a limit far beyond memory costs nothing.
      {"three.txt", std::uint64_t{1} << 50, 3, false},
      {"big.bin", 16, 16, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(fmt::format("{} within {}", r.file, r.limit));
    auto read = read_regular_file_start(dir.path() / r.file, r.limit);
    ASSERT_TRUE(read) << read.error().chain();
    EXPECT_EQ(read->bytes.size(), r.bytes);
    EXPECT_EQ(read->longer, r.longer);
  }
  auto three = read_regular_file_start(dir.path() / "three.txt", 8);
  ASSERT_TRUE(three);
  EXPECT_EQ(std::string(three->bytes.begin(), three->bytes.end()), "abc");

  // Opening a pipe that has no writer normally waits for one, so a read that merely tried would
  // hang this test instead of failing it.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  // Starts at the value that is not expected, so the check for `open` shows that the call really
  // set it.
  FileReadStep step = FileReadStep::read;
  auto pipe = read_regular_file_start(dir.path() / "pipe", 8, &step);
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error().chain(), "not a regular file");
  EXPECT_EQ(step, FileReadStep::open);
}

TEST(Resources, OnlyRegularFilesWithinTheLimitAreRead) {
  TempFolder dir;
  TempFolder outside;
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.glb").c_str(), 0600), 0);
  // A device that never runs out of bytes. The error speaks of the link, so where a link leads is
  // judged before what kind of file it reaches.
  fs::create_symlink("/dev/zero", dir.path() / "zero.bin");
  {
    std::ofstream big(dir.path() / "big.bin", std::ios::binary);
  }
  // One byte over, the smallest size that must be refused.
  fs::resize_file(dir.path() / "big.bin", max_resource_file_bytes + 1);  // sparse: no disk space taken
  fs::create_symlink(outside.write("shared.txt", "from elsewhere"), dir.path() / "shared.txt");
  Resources res{dir.path(), nullptr};
  struct Row {
    const char* path;
    std::string cause;
  };
  const Row rows[] = {
      {"pipe.glb", "not a regular file"},
      {"zero.bin", "the link points outside the project"},  // and to a device
      {"big.bin", fmt::format("the file is {} bytes, more than the limit of {} bytes", max_resource_file_bytes + 1,
                              max_resource_file_bytes)},
  };
  // Bytes and text go through the same checks, so both must give the same chain word for word.
  for (const auto& r : rows) {
    const std::string chain = fmt::format("reading {}: {}", r.path, r.cause);
    auto bytes = read_resource_bytes(res, r.path);
    ASSERT_FALSE(bytes) << r.path;
    EXPECT_EQ(bytes.error().chain(), chain);
    auto text = read_resource_text(res, r.path);
    ASSERT_FALSE(text) << r.path;
    EXPECT_EQ(text.error().chain(), chain);
  }
  // A link out of the project is not followed; one that stays inside it is.
  auto text = read_resource_text(res, "shared.txt");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().chain(), "reading shared.txt: the link points outside the project");
  dir.write("real.txt", "from here");
  fs::create_symlink("real.txt", dir.path() / "alias.txt");
  auto inside = read_resource_text(res, "alias.txt");
  ASSERT_TRUE(inside) << inside.error().chain();
  EXPECT_EQ(*inside, "from here");
}

// A text large enough to be read in pieces side by side comes back whole and in order.
TEST(Resources, LargeTextIsReadWhole) {
  TempFolder dir;
  // 96 MiB and an odd remainder, so the last piece is not a round size.
  std::string text((std::size_t{96} << 20) + 12345, ' ');
  // Neighbouring blocks of 4096 bytes differ: from one to the next the sum grows by 4096 * 7919 +
  // 1, which leaves 3 modulo 26. Blocks that were swapped or read twice would therefore show.
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + (i * 7919 + i / 4096) % 26);
  text.replace(text.size() / 3 - 1, 2, "\xC3\xA9");  // a two-byte character across the first piece's end
  dir.write("big.zscene", text);
  Resources res{dir.path(), nullptr};
  auto read = read_resource_text(res, "big.zscene");
  ASSERT_TRUE(read) << read.error().chain();
  // Compared inside EXPECT_TRUE so that a failure doesn't print two texts of 96 MiB, as EXPECT_EQ
  // would try to.
  EXPECT_TRUE(*read == text);
  // A limit one byte too small is refused outright, with both numbers in the message and no
  // shortened text. A limit equal to the size is enough, as the paged read below shows.
  auto direct = read_regular_text_file(dir.path() / "big.zscene", text.size() - 1);
  ASSERT_FALSE(direct);
  EXPECT_EQ(direct.error().chain(),
            fmt::format("the file is {} bytes, more than the limit of {} bytes", text.size(), text.size() - 1));
  auto paged = read_regular_text_paged(dir.path() / "big.zscene", text.size());
  ASSERT_TRUE(paged) << paged.error().chain();
  EXPECT_TRUE(paged->view() == text);
}

// A text used while it is checked gives, in order: the file having changed under it,
// then its not being UTF-8, then the use's own result; for a short text read whole and
// a large one seen where the system keeps it.
TEST(Resources, ATextUsedWhileCheckedSaysWhatWentWrongFirst) {
  TempFolder dir;
  // Large enough to be seen through a mapping; the short text is held in memory instead, which is
  // why the rows that cut the file are large ones.
  std::string large((std::size_t{40} << 20) + 7, ' ');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>('a' + (i * 31 + i / 4096) % 26);
  struct Row {
    const char* name;
    bool big;
    bool utf8;
    bool use_fails;
    bool cut;  // the file cut to half while it is used
    std::string error;  // empty: the use's result
  };
  // Rows with several faults at once fix the order in which they are reported. The "in: " in front
  // comes from the error function passed below and marks faults of the text; a failure of the use
  // itself comes back without it.
  const Row rows[] = {
      {"short, fine", false, true, false, false, ""},
      {"short, not UTF-8", false, false, false, false, "in: reading t.txt: stream did not contain valid UTF-8"},
      {"short, the use fails", false, true, true, false, "no good"},
      {"short, not UTF-8 and the use fails", false, false, true, false,
       "in: reading t.txt: stream did not contain valid UTF-8"},
      {"large, fine", true, true, false, false, ""},
      {"large, not UTF-8", true, false, false, false, "in: reading t.txt: stream did not contain valid UTF-8"},
      {"large, the use fails", true, true, true, false, "no good"},
      {"large, cut while used", true, true, false, true,
       "in: reading t.txt: the file changed size while it was read"},
      {"large, cut while used, not UTF-8 and the use fails", true, false, true, true,
       "in: reading t.txt: the file changed size while it was read"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = row.big ? large : std::string("a short text");
    // Overwrites one byte instead of adding one, so the size stays what the checks below expect.
    // Position 5 exists in the short text too.
    if (!row.utf8) text[5] = '\xFF';
    dir.write("t.txt", text);
    Resources res{dir.path(), nullptr};
    // Succeeds even when the text is not UTF-8; the fault comes to light in use_resource_text,
    // which checks while the text is being used.
    auto read = read_resource_text_unchecked(res, "t.txt");
    ASSERT_TRUE(read) << read.error().chain();
    EXPECT_EQ(read->text.mapped(), row.big);
    std::size_t hashed = 0;
    auto used = use_resource_text(
        "t.txt", *read,
        [&](std::string_view seen) -> Result<std::size_t> {
          // Shrinks the file while its text is in use. Touching a mapped page that lies beyond the
          // end of the file normally raises SIGBUS, yet the loop below must get through the whole
          // view, and the row must end in an ordinary error.
          if (row.cut) fs::resize_file(dir.path() / "t.txt", seen.size() / 2);
          std::size_t letters = 0;
          for (char c : seen) letters += c >= 'a' && c <= 'z';
          if (row.use_fails) return fail("no good");
          return letters;
        },
        [](Error e) { return std::move(e).context("in"); }, [&](std::string_view seen) { hashed = seen.size(); });
    // The last function passed sees the full length in each row, also when the result is an error.
    EXPECT_EQ(hashed, text.size());
    if (row.error.empty()) {
      ASSERT_TRUE(used) << used.error().chain();
      // The use counts letters, so the spaces are taken off: "a short text" has 12 characters and
      // 2 spaces, which gives 10.
      EXPECT_EQ(*used, text.size() - std::count(text.begin(), text.end(), ' '));
    } else {
      ASSERT_FALSE(used);
      EXPECT_EQ(used.error().chain(), row.error);
    }
  }
}

// The text in pages of its own reads as the text read does, and fails as it does.
TEST(Resources, PagedTextReadsAsTheTextRead) {
  TempFolder dir;
  dir.write("short.txt", "a line\n");
  dir.write("empty.txt", "");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe.txt").c_str(), 0600), 0);
  fs::create_directories(dir.path() / "folder.txt");
  for (const char* name : {"short.txt", "empty.txt", "pipe.txt", "folder.txt", "missing.txt"}) {
    SCOPED_TRACE(name);
    // short.txt has 7 bytes, so it fits the first limit and exceeds the second; both readers must
    // agree in either case.
    for (std::uint64_t limit : {std::uint64_t{64}, std::uint64_t{3}}) {
      auto text = read_regular_text_file(dir.path() / name, limit);
      auto paged = read_regular_text_paged(dir.path() / name, limit);
      // Has to stop the test on a mismatch, because the next lines take a value or an error from
      // both results.
      ASSERT_EQ(text.has_value(), paged.has_value()) << limit;
      if (text) EXPECT_EQ(*text, paged->view());
      else EXPECT_EQ(text.error().chain(), paged.error().chain());
    }
  }
  PagedText moved = std::move(*read_regular_text_paged(dir.path() / "short.txt", 64));
  PagedText kept;
  kept = std::move(moved);
  EXPECT_EQ(kept.view(), "a line\n");
  // A text that was moved from reads as empty. This is a promise of PagedText itself, since the
  // language alone leaves a moved-from object's contents open.
  EXPECT_EQ(moved.view(), "");
}

TEST(Resources, ExistsAndModifiedTimeInTheFolder) {
  TempFolder dir;
  dir.write("scenes/main.zscene", "{}");
  Resources res{dir.path(), nullptr};
  EXPECT_TRUE(resource_exists(res, "scenes/main.zscene"));
  EXPECT_TRUE(resource_exists(res, "./scenes\\main.zscene"));
  // Existing means being a file: a folder doesn't count, and neither does the project folder that
  // the empty path names. The modified time below is given for folders too.
  EXPECT_FALSE(resource_exists(res, "scenes"));
  EXPECT_FALSE(resource_exists(res, ""));
  // Goes up and comes back in by the folder's own name. The file is there, but the ".." is
  // refused, and a refused path answers false instead of giving an error.
  EXPECT_FALSE(resource_exists(res, "../" + dir.path().filename().string() + "/scenes/main.zscene"));
  EXPECT_TRUE(resource_modified_time(res, "scenes/main.zscene"));
  EXPECT_EQ(resource_modified_time(res, "/"), fs::last_write_time(dir.path()));
  EXPECT_FALSE(resource_modified_time(res, "missing.txt"));
  EXPECT_FALSE(resource_modified_time(res, "../x"));
}

TEST(WriteResource, CreatesFoldersAndReplacesWholeFiles) {
  TempFolder dir;
  Resources res{dir.path(), nullptr};
  // The first text is longer than the second on purpose: writing over the old bytes without
  // cutting them off would leave a tail behind "second".
  ASSERT_TRUE(write_resource(res, "new/sub/a.txt", std::string_view("first version, long")));
  ASSERT_TRUE(write_resource(res, "new\\sub\\a.txt", std::string_view("second")));
  EXPECT_EQ(read_all(dir.path() / "new/sub/a.txt"), "second");
  // Nothing but the file itself is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "new/sub"), fs::directory_iterator()), 1);
  EXPECT_EQ(list_resources(res), (std::vector<std::string>{"new/sub/a.txt"}));
}

TEST(WriteResource, ReplacesByRenameNotInPlace) {
  // A hard link keeps the old bytes only when the new ones went to another file that was renamed over.
  TempFolder dir;
  Resources res{dir.path(), nullptr};
  ASSERT_TRUE(write_resource(res, "a.txt", std::string_view("old")));
  // Both names now lead to one file on disk, so an edit in place would show under either name.
  fs::create_hard_link(dir.path() / "a.txt", dir.path() / "old-link.txt");
  ASSERT_TRUE(write_resource(res, "a.txt", std::string_view("new")));
  EXPECT_EQ(read_all(dir.path() / "a.txt"), "new");
  EXPECT_EQ(read_all(dir.path() / "old-link.txt"), "old");

  // Saving the project's settings must follow the same rule, checked in the same way with a second
  // name for zub.project.
  Project project{Resources{dir.path(), nullptr}, ProjectConfig{}};
  ASSERT_TRUE(save_project_config(project));
  fs::create_hard_link(dir.path() / "zub.project", dir.path() / "zub-link.project");
  project.config.project.title = "Renamed";
  ASSERT_TRUE(save_project_config(project));
  // The second name still holds the first save, which was a default record, while the new title
  // went to a new file.
  EXPECT_EQ(read_all(dir.path() / "zub-link.project"), format_project_config(ProjectConfig{}));
  EXPECT_EQ(read_all(dir.path() / "zub.project"), format_project_config(project.config));
}

// What is not a file (a pipe, also behind a link) is never replaced by one.
TEST(WriteResource, LeavesWhatIsNoFileInPlace) {
  const struct {
    const char* path;
    const char* made;  // what the path names: a pipe itself or a link to one
  } rows[] = {{"pipe", "pipe"}, {"scenes/main.zscene", "pipe"}, {"alias.zscene", "link"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    TempFolder dir;
    Resources res{dir.path(), nullptr};
    const fs::path target = dir.path() / r.path;
    fs::create_directories(target.parent_path());
    // In the link case the pipe is called `fifo` and the path under test is a link to it;
    // otherwise the path is the pipe itself.
    if (std::string_view(r.made) == "link") {
      ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0644), 0);
      fs::create_symlink("fifo", target);
    } else {
      ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
    }
    auto written = write_resource(res, r.path, std::string_view("text"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().chain(), fmt::format("writing {}: not a regular file, so it is not replaced", r.path));
    // is_fifo follows links, so this holds for both cases and fails if either the pipe or the link
    // was replaced by a file.
    EXPECT_TRUE(fs::is_fifo(target));
  }
}

TEST(WriteResource, FailedWriteKeepsTheOldFile) {
  TempFolder dir;
  Resources res{dir.path(), nullptr};
  ASSERT_TRUE(write_resource(res, "a.txt", std::string_view("old")));
  // A folder stands where the file should go, so the replacing step can't succeed.
  fs::create_directory(dir.path() / "folder");
  auto r = write_resource(res, "folder", std::string_view("x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "writing folder");
  ASSERT_NE(r.error().cause(), nullptr);
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);  // no stray temp file

  // A read-only file is not replaced behind its owner's back.
  fs::permissions(dir.path() / "a.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // A rename over a file needs write access to its folder, not to the file, so the system alone
  // wouldn't stop this. The part also runs as root, who may write to read-only files, so the
  // refusal has to come from the permission bits.
  auto locked = write_resource(res, "a.txt", std::string_view("new"));
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().message(), "writing a.txt");
  EXPECT_EQ(read_all(dir.path() / "a.txt"), "old");
  // Makes the file writable again, so that the failure in the next part is due to the folder
  // alone.
  fs::permissions(dir.path() / "a.txt", fs::perms::owner_write, fs::perm_options::add);

  // A read-only folder: the write fails before the old file is touched.
  if (::geteuid() != 0) {
    // Root isn't held back by folder permissions, so the part is left out for root.
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(write_resource(res, "a.txt", std::string_view("new")));
    // Given back before the checks go on, since the temporary folder can't be emptied without it.
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(read_all(dir.path() / "a.txt"), "old");
  }
}

TEST(WriteResource, RefusesToEscapeThroughLinks) {
  TempFolder outside, dir;
  dir.write("inside/real.txt", "real");
  fs::create_directory_symlink(outside.path(), dir.path() / "out");
  // The target doesn't exist, so a write that followed the link would create it outside. A check
  // that looks at existing targets alone would miss this one.
  fs::create_symlink(outside.path() / "victim.txt", dir.path() / "victim.txt");
  fs::create_symlink(dir.path() / "inside/real.txt", dir.path() / "alias.txt");
  Resources res{dir.path(), nullptr};

  // In the second path neither `new` nor `deeper` exists. The link has to be noticed before
  // missing folders are made, or they would appear in the outside folder, which is checked to be
  // empty below.
  for (std::string_view path : {"out/a.txt", "out/new/deeper/a.txt", "victim.txt"}) {
    auto r = write_resource(res, path, std::string_view("x"));
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().message(), fmt::format("can't write {}: it leads outside the project folder through a link", path));
  }
  EXPECT_TRUE(fs::is_empty(outside.path()));
  // A ".." is refused from the text alone, so these get the path refusal and not the message about
  // links.
  for (std::string_view path : {"../x.txt", "inside/../../x.txt"}) {
    auto r = write_resource(res, path, std::string_view("x"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), refusal(path));
  }

  // A link that stays inside writes through to its target and stays a link.
  ASSERT_TRUE(write_resource(res, "alias.txt", std::string_view("through")));
  EXPECT_EQ(read_all(dir.path() / "inside/real.txt"), "through");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "alias.txt"));

  // A project opened through a linked folder writes as usual.
  TempFolder holder;
  fs::create_directory_symlink(dir.path(), holder.path() / "proj");
  // Here the root itself is a link. The resolved target must be compared with the resolved root;
  // against the root as given, this write would seem to lead outside.
  Resources via_link{holder.path() / "proj", nullptr};
  ASSERT_TRUE(write_resource(via_link, "inside/b.txt", std::string_view("b")));
  EXPECT_EQ(read_all(dir.path() / "inside/b.txt"), "b");
}

TEST(ListResources, WalksTheFolderAndFilters) {
  TempFolder dir;
  for (auto name : {"a.zscene", "b.ZScene", ".zscene", "zscene", "scenes/a.zscene", "scenes-old/a.zscene",
                    "B.zscene", "archive.tar.gz", "notes/readme", "build", "deep/build/x.zscene",
                    "target/y.zscene", ".git/z.zscene", "sub/.hidden.zscene", "nested/zub.project",
                    "nested/n.zscene", "zub.project"})
    dir.write(name, "x");
  fs::create_directory_symlink(dir.path() / "scenes", dir.path() / "linked");
  fs::create_symlink(dir.path() / "a.zscene", dir.path() / "link.zscene");
  Resources res{dir.path(), nullptr};

  // Extensions match without regard to case, but names keep theirs. ".zscene" and "zscene" have no
  // extension. Hidden names, anything in `build` or `target`, links, and a subfolder with its own
  // zub.project are left out. The order is by bytes: capitals come first, and "scenes-old" stands
  // before "scenes/" because '-' is 0x2D and '/' is 0x2F.
  EXPECT_EQ(list_resources(res, "ZSCENE"), (std::vector<std::string>{"B.zscene", "a.zscene", "b.ZScene",
                                                                     "scenes-old/a.zscene", "scenes/a.zscene"}));
  EXPECT_EQ(list_resources(res, "gz"), (std::vector<std::string>{"archive.tar.gz"}));
  // Without a filter, names that have no extension appear too, and so does the project's own
  // zub.project. The plain file called `build` stays out, so that name is skipped for files as
  // well as folders.
  EXPECT_EQ(list_resources(res), (std::vector<std::string>{"B.zscene", "a.zscene", "archive.tar.gz", "b.ZScene",
                                                           "notes/readme", "scenes-old/a.zscene", "scenes/a.zscene",
                                                           "zscene", "zub.project"}));
  // A folder that doesn't exist gives an empty list, not an error.
  EXPECT_TRUE(list_resources(Resources{dir.path() / "missing", nullptr}).empty());
}

// Names keep their bytes: two names that are not UTF-8 and one with U+FFFD are three
// files, each read back through its own listed path.
TEST(ListResources, NamesThatAreNotUtf8KeepTheirBytes) {
  TempFolder dir;
  // EF BF BD is U+FFFD, the character commonly put in place of bytes that can't be decoded. A
  // conversion of that kind would give all three files one name. They stand in byte order, as the
  // listing returns them.
  const std::string names[] = {"sprites/bad\xEF\xBF\xBD.png", "sprites/bad\xFE.png", "sprites/bad\xFF.png"};
  // Each file holds its own name, so reading it back shows which of the three was opened.
  for (const std::string& name : names) dir.write(name, name);
  Resources res{dir.path(), nullptr};
  const std::vector<std::string> listed = list_resources(res, "png");
  ASSERT_EQ(listed, (std::vector<std::string>(std::begin(names), std::end(names))));
  for (const std::string& name : listed) EXPECT_EQ(read_resource_bytes(res, name).value(), bytes_of(name));
}

TEST(ListResources, PackNamesAsStored) {
  // "x/.." and ".zscene" have no extension and fall to the filter, but an unfiltered listing gives
  // all five names. The rules that skip hidden files in a folder don't apply to a pack.
  Resources res = packed({{"b.ZScene", ""}, {"a.zscene", ""}, {"x/..", ""}, {".zscene", ""}, {"c.txt", ""}});
  EXPECT_EQ(list_resources(res, "zscene"), (std::vector<std::string>{"a.zscene", "b.ZScene"}));
  EXPECT_EQ(list_resources(res).size(), 5u);
}

TEST(ProjectRelativePath, StripsTheFolder) {
  Resources res{"proj/game/", nullptr};
  EXPECT_EQ(project_relative_path(res, "proj/game/scenes/a.zscene"), "scenes/a.zscene");
  // "proj/gamex" begins with the same letters as the root but is a different folder, so whole
  // parts of the path are compared, not the text.
  EXPECT_EQ(project_relative_path(res, "proj/gamex/a.zscene"), std::nullopt);
  EXPECT_EQ(project_relative_path(res, "other/a"), std::nullopt);
  // With an empty root there is nothing to strip and the path comes back as it is.
  EXPECT_EQ(project_relative_path(Resources{}, "a/b"), "a/b");
}

TEST(Resources, EqualityIsFolderAndPackIdentity) {
  GamePack content;
  content.files["a"] = bytes_of("a");
  // Equal contents in two separate packs. Comparison goes by which pack object is shared and
  // doesn't look at the files.
  Resources one = resources_from_pack(content), same_content = resources_from_pack(content);
  Resources copy = one;
  EXPECT_EQ(one, copy);
  // Copying shares the pack instead of duplicating its files: the two owners are `one` and `copy`.
  EXPECT_EQ(copy.pack.use_count(), 2);
  EXPECT_NE(one, same_content);
  // Folders compare by their parts, so a closing slash or the kind of separator makes no
  // difference, while case and a leading slash do.
  EXPECT_EQ((Resources{"a/b", nullptr}), (Resources{"a/b/", nullptr}));
  EXPECT_NE((Resources{"a/b", nullptr}), (Resources{"a/B", nullptr}));
  EXPECT_EQ((Resources{"C:/game/x", nullptr}), (Resources{"C:\\game\\x", nullptr}));
  EXPECT_NE((Resources{"/game", nullptr}), (Resources{"game", nullptr}));
  EXPECT_NE((Resources{"a/b", nullptr}), one);

  // Copies on other threads read the same shared pack.
  std::thread t([copy] { EXPECT_EQ(read_resource_text(copy, "a").value(), "a"); });
  // Must come before the thread object goes away, since destroying one that is still joinable ends
  // the program.
  t.join();
}

TEST(ReadResourceImage, DecodesByContent) {
  // A 1x1 PNG named like a JPEG: the signature decides.
  const unsigned char png[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                               0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
                               0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08,
                               0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D,
                               0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  // The length is passed because the bytes contain zeros, at which a plain C string would end.
  Resources res = packed({{"red.jpg", std::string(reinterpret_cast<const char*>(png), sizeof png)},
                          {"junk.png", "not an image"}});
  auto image = read_resource_image(res, "red.jpg");
  ASSERT_TRUE(image) << image.error().chain();
  EXPECT_EQ(image->width, 1u);
  EXPECT_EQ(image->height, 1u);
  // One pixel comes out as four bytes: red, green, blue and full alpha.
  EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{255, 0, 0, 255}));

  auto junk = read_resource_image(res, "junk.png");
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error().message(), "decoding image junk.png");
  ASSERT_NE(junk.error().cause(), nullptr);
  // A file that can't be read keeps the reader's message; "decoding image" appears only once there
  // were bytes to decode.
  EXPECT_EQ(read_resource_image(res, "missing.png").error().message(), "reading missing.png: not in the game files");

  // Decoded by the one image decoder of every program, with its limits: a header
  // declaring more pixels than they allow is refused before any pixel is made.
  std::string huge(reinterpret_cast<const char*>(png), sizeof png);
  // A PNG stores its width in bytes 16 to 19 and its height in bytes 20 to 23, highest byte first.
  // 00 00 4E 20 is 20000, which is above the 16384 allowed per side.
  huge[16] = huge[17] = huge[20] = huge[21] = 0, huge[18] = huge[22] = 0x4E, huge[19] = huge[23] = 0x20;
  auto refused = read_resource_image(packed({{"huge.png", huge}}), "huge.png");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().chain(), "decoding image huge.png: image is 20000x20000, more than 16384 pixels per side");
}

// JPEG pieces for the Huffman table check: a table class and number, then 16 code counts.
std::string dht_table(int class_and_number, std::vector<int> counts) {
  // Builds one table: the class and number byte, 16 counts and one symbol for each code. Counts
  // that are left out become zero, so {1} gives 1 + 16 + 1 = 18 bytes. At most 16 counts may be
  // passed, or the subtraction below would wrap round.
  std::string t(1, char(class_and_number));
  int codes = 0;
  for (int c : counts) t += char(c), codes += c;
  t.append(16 - counts.size(), '\0');
  return t + std::string(std::size_t(codes), '\x01');
}
std::string segment(int marker, const std::string& body) {
  // A JPEG length covers its own two bytes but not the marker, and has its high byte first. For
  // dht({255, 2}) the body is 1 + 16 + 257 = 274 bytes, so the length is 276, written 01 14.
  std::size_t length = body.size() + 2;
  return std::string{'\xFF', char(marker), char(length >> 8), char(length & 255)} + body;
}
std::string dht(std::vector<int> counts) { return segment(0xC4, dht_table(0x00, std::move(counts))); }

TEST(CheckJpegHuffmanTables, FindsEveryTableTheDecoderReads) {
  // stb_image 2.27 writes past its table for more than 256 codes (a 100-byte file crashed it).
  const std::string soi = "\xFF\xD8", eoi = "\xFF\xD9";
  // A start of scan followed by coded bytes. FF 00 there stands for a data byte FF, and FF D0 is a
  // restart marker; neither ends the scan, so a search for tables has to pass over both. Pieces
  // that contain zero bytes are built with explicit lengths.
  const std::string scan = segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) + "\x12\xFF" + std::string(1, '\0') +
                           "\x34\xFF\xD0\x56";
  const std::string refused = "JPEG Huffman table of 257 codes (at most 256)";
  struct Row {
    const char* what;
    std::string bytes;
    std::string error;  // empty: passes
  };
  // A count is one byte and can't pass 255, so going over 256 takes two code lengths: 0 + 255 + 1
  // is still allowed, 0 + 255 + 2 is not. Tables must be found wherever the decoder would read
  // them. The same bytes pass where it wouldn't: inside application data, after the end of the
  // image, after a marker it stops at, or in a file that doesn't start as a JPEG.
  const Row rows[] = {
      {"256 codes", soi + dht({0, 255, 1}) + eoi, ""},
      {"257 codes", soi + dht({0, 255, 2}) + eoi, refused},
      {"the second table of a segment", soi + segment(0xC4, dht_table(0x00, {1}) + dht_table(0x13, {255, 2})) + eoi,
       refused},
      {"after entropy-coded bytes, stuffing and a restart", soi + scan + dht({255, 2}) + eoi, refused},
      {"after fill bytes", "\xFF\xFF\xD8\xFF" + dht({255, 2}), refused},
      {"after stray bytes", soi + "\x01\x02" + dht({255, 2}), refused},
      {"inside application data", soi + segment(0xE1, dht({255, 2})) + eoi, ""},
      {"after the end of the image", soi + eoi + dht({255, 2}), ""},
      {"after a code the decoder stops at", soi + "\xFF\xC3" + dht({255, 2}), ""},
      {"in a file that is no JPEG", "GIF89a" + dht({255, 2}), ""},
      {"cut short", soi + std::string("\xFF\xC4\x00", 3), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Bytes bytes = bytes_of(row.bytes);
    auto ok = check_jpeg_huffman_tables(bytes);
    EXPECT_EQ(ok ? "" : ok.error().message(), row.error);
  }

  // The image reader makes the same check, and its error appears as the cause under "decoding
  // image".
  Resources res = packed({{"bad.jpg", soi + dht({255, 2}) + eoi}});
  auto image = read_resource_image(res, "bad.jpg");
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error().chain(), "decoding image bad.jpg: " + refused);
}

TEST(Project, OpenCreateAndSave) {
  TempFolder dir;
  // The parent `games` doesn't exist yet, so creating a project makes the whole chain of folders
  // and writes zub.project there.
  auto created = create_project(dir.path() / "games/first", "First");
  ASSERT_TRUE(created) << created.error().chain();
  EXPECT_EQ(created->config.project.title, "First");
  EXPECT_FALSE(created->resources.holds_pack());

  // A project may be named by its folder or by its zub.project file, and both lead to the same
  // root.
  auto by_folder = open_project_folder(dir.path() / "games/first");
  auto by_file = open_project_folder(dir.path() / "games/first/zub.project");
  ASSERT_TRUE(by_folder) << by_folder.error().chain();
  ASSERT_TRUE(by_file) << by_file.error().chain();
  EXPECT_EQ(by_folder->resources, by_file->resources);
  EXPECT_EQ(by_folder->resources.root, dir.path() / "games/first");
  EXPECT_EQ(by_folder->config, created->config);

  // Changes a copy, so the project opened above stays as it was; reopening from disk then shows
  // what was really saved.
  Project p = *by_folder;
  p.config.display.width = 800;
  ASSERT_TRUE(save_project_config(p));
  EXPECT_EQ(open_project_folder(dir.path() / "games/first")->config.display.width, 800u);
  // Saving leaves zub.project alone in the folder, with no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "games/first"), fs::directory_iterator()), 1);

  auto empty = open_project_folder(fs::path());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "project path has no folder");
  // The message names the path as it was given, not the zub.project looked for in it.
  auto missing = open_project_folder(dir.path() / "none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "reading " + (dir.path() / "none").string());

  // Unlike write_resource, this function doesn't create missing parent folders, so the caller has
  // to make them first.
  auto no_parent = write_project_config_file(ProjectConfig{}, dir.path() / "absent/zub.project");
  ASSERT_FALSE(no_parent);
  EXPECT_EQ(no_parent.error().message(), "writing " + (dir.path() / "absent/zub.project").string());
}

}  // namespace
}  // namespace zub::resource
