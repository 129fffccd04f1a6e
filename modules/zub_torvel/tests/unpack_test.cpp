/*
 * Runs archives built in memory through the unpacker and compares the outcome, as "ok" or the full
 * error text, with what is expected. The cases cover refused names and entry types, what lands on
 * disk, damaged input, the size and count limits, memory use and the manifest at the package root.
 * Each test works in a temporary folder of its own, and each unpack needs a destination name not
 * used before in that test, because an existing destination is itself refused.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>

#include "package_writer.hpp"
#include "zub/torvel/package.hpp"

using namespace zub;
using namespace zub::torvel;
namespace fs = std::filesystem;

namespace {

class Unpack : public ::testing::Test {
 protected:
  void SetUp() override {
    // Test name and process id together keep parallel runs apart. The removal below clears what an
    // interrupted run with the same id may have left.
    dir_ = fs::temp_directory_path() / ("zub_unpack_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                        "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Turning the result into a string lets one comparison cover both success and the exact error
  // chain, and a mismatch prints the message.
  std::string unpack(std::string_view package, std::string_view into = "out") {
    auto r = unpack_package(test::bytes_of(package), dir_ / into);
    return r ? "ok" : r.error().chain();
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

TEST_F(Unpack, RefusedEntries) {
  const std::string dots = "must not use . or .. or a drive", rel = "must be a relative path with / separators",
                    git = "a package may not carry a .git folder";
  // Each row pairs one entry with its whole error. The rows for the .git folder include other
  // letter cases, a trailing dot and space, and the short name GIT~1, since some file systems
  // resolve those to the same folder.
  const std::pair<test::TarItem, std::string> rows[] = {
      {test::file("./x", "a"), "package entry ./x: " + dots},
      {test::folder("./"), "package entry ./: " + dots},
      {test::file("a//b", "a"), "package entry a//b: " + dots},
      {test::file("a/../../b", "a"), "package entry a/../../b: " + dots},
      {test::file("C:x", "a"), "package entry C:x: " + dots},
      // On this host a leading "/" is a root: the rule's first message.
      {test::file("/etc/x", "a"), "package entry /etc/x: " + rel},
      {test::file("C:/x", "a"), "package entry C:/x: " + rel},
      {test::file("a\\b", "a"), "package entry a\\\\b: " + rel},  // shown as data
      {test::file("", "a"), "package entry : " + rel},
      {test::file(".git/config", "[core]\nfsmonitor = \"touch /tmp/x\"\n"), "package entry .git/config: " + git},
      {test::folder(".git/"), "package entry .git/: " + git},
      {test::file("sub/.GIT/hooks/pre-commit", "x"), "package entry sub/.GIT/hooks/pre-commit: " + git},
      {test::file("a/b/.Git", "x"), "package entry a/b/.Git: " + git},
      {test::file(".git. /config", "x"), "package entry .git. /config: " + git},
      {test::file("GIT~1/config", "x"), "package entry GIT~1/config: " + git},
      {test::entry_of_type("link", '2'), "package entry link is a Symlink; only files and folders are allowed"},
      {test::entry_of_type("hard", '1'), "package entry hard is a Link; only files and folders are allowed"},
      {test::entry_of_type("tty", '3'), "package entry tty is a Char; only files and folders are allowed"},
      {test::entry_of_type("disk", '4'), "package entry disk is a Block; only files and folders are allowed"},
      {test::entry_of_type("pipe", '6'), "package entry pipe is a Fifo; only files and folders are allowed"},
      {test::entry_of_type("sparse", 'S'), "package entry sparse is a GNUSparse; only files and folders are allowed"},
      {test::entry_of_type("pax_global_header", 'g', "52 comment=0123456789012345678901234567890123456789\n"),
       "package entry pax_global_header is a XGlobalHeader; only files and folders are allowed"},
      {test::entry_of_type("odd", 'Z'), "package entry odd is a Other(90); only files and folders are allowed"},
  };
  int i = 0;
  for (const auto& [item, expected] : rows) {
    // A good file goes first, so the refusal has to come from the second entry, after unpacking
    // has begun.
    std::vector<test::TarItem> items = {test::file("first.txt", "1"), item};
    // The counter gives each row a new folder; reusing one would yield "already exists" in place
    // of the expected error.
    EXPECT_EQ(unpack(test::write_tar_gz(items), "out" + std::to_string(i++)), expected) << item.path;
  }
  // A symlink's target is never made.
  std::vector<test::TarItem> link = {test::entry_of_type("l", '2')};
  link[0].link = "/etc/passwd";
  EXPECT_NE(unpack(test::write_tar_gz(link), "link"), "ok");
  // symlink_status looks at the link itself. A plain exists would follow it and report on the
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "link" / "l")));
}

// The counterpart of the refusals: names that share a prefix, suffix or short-name pattern with
// .git must still pass. Here git~2 is accepted while GIT~1 is refused above.
TEST_F(Unpack, NamesThatOnlyLookLikeTheGitFolderUnpack) {
  const std::vector<test::TarItem> items = {test::file(".gitignore", "build/"), test::file(".github/workflows/ci.yml", "x"),
                                            test::file(".gitattributes", "x"), test::file("repo.git/x", "x"),
                                            test::file("git/x", "x"), test::file(".gitx/x", "x"),
                                            test::file("git~2/x", "x")};
  ASSERT_EQ(unpack(test::write_tar_gz(items)), "ok");
  for (const test::TarItem& item : items) EXPECT_TRUE(fs::is_regular_file(dir_ / "out" / item.path)) << item.path;
}

TEST_F(Unpack, FilesAndFolders) {
  // At 129 bytes this exceeds the 100-byte name field, so the writer puts a long-name record
  // before the entry.
  std::string long_name = std::string(120, 'n') + "/deep.txt";
  // No entries exist for a/ or a/b/, so the unpacker has to make parent folders itself. The name
  // "twice" appears two times to show that the later content wins.
  std::vector<test::TarItem> items = {test::folder("docs/"), test::file("a/b/c.txt", "abc"), test::file("twice", "one"),
                                      test::file("twice", "two"), test::file(long_name, "long"), test::file("p", "pax")};
  items.back().pax_path = true;
  items.back().path = "pax/named.txt";
  ASSERT_EQ(unpack(test::write_tar_gz(items)), "ok");
  fs::path out = dir_ / "out";
  EXPECT_TRUE(fs::is_directory(out / "docs"));
  EXPECT_EQ(read(out / "a/b/c.txt"), "abc");
  EXPECT_EQ(read(out / "twice"), "two");
  EXPECT_EQ(read(out / long_name), "long");
  EXPECT_EQ(read(out / "pax/named.txt"), "pax");
  EXPECT_FALSE(fs::exists(out / "pax-name-replaced"));

  // The destination must not exist yet.
  EXPECT_EQ(unpack(test::write_tar_gz(items)), (dir_ / "out").string() + " already exists");
  // A file where a folder was made fails with the file system's error.
  std::vector<test::TarItem> clash = {test::folder("x/"), test::file("x", "file")};
  // Only failure is checked, as the wording comes from the file system.
  EXPECT_NE(unpack(test::write_tar_gz(clash), "clash"), "ok");
}

TEST_F(Unpack, DamagedArchives) {
  std::string tar = test::write_tar(std::vector<test::TarItem>{test::file("a.txt", std::string(3000, 'a'))});
  std::string bad_sum = tar;
  // One letter of the name changes and the stored checksum does not, so the sum is off by one.
  bad_sum[0] = 'b';
  EXPECT_EQ(unpack("not gzip at all", "g"), "gzip: incorrect header check");
  EXPECT_EQ(unpack(test::gzip(bad_sum), "c"), "damaged tar header: the checksum of entry 1 does not match");
  // The cut leaves the 512-byte header and 488 of the 3000 data bytes. The gzip stream around it
  // is complete, so the error has to come from the tar layer; the case below cuts the gzip stream
  // instead.
  EXPECT_EQ(unpack(test::gzip(tar.substr(0, 1000)), "t"), "the archive is truncated");
  std::string gz = test::gzip(tar);
  EXPECT_EQ(unpack(gz.substr(0, gz.size() / 2), "z"), "gzip: the stream is truncated");
  std::string bad_name = tar;
  // The byte 0xFF cannot occur in valid UTF-8.
  bad_name[0] = '\xff';
  // The checksum follows the name so that only the name is wrong.
  unsigned sum = 0;
  // Same procedure as in the writer: blank the field, sum the block, then store six octal digits.
  // Without it the checksum error would hide the name error.
  std::memset(bad_name.data() + 148, ' ', 8);
  for (int i = 0; i < 512; ++i) sum += static_cast<unsigned char>(bad_name[i]);
  std::string field = fmt::format("{:06o}", sum);
  // Seven bytes take in the string's closing NUL; the eighth stays a space.
  std::memcpy(bad_name.data() + 148, field.c_str(), 7);
  EXPECT_EQ(unpack(test::gzip(bad_name), "u"), "the name of archive entry 1 is not valid UTF-8");
}

TEST_F(Unpack, Limits) {
  // 20,000 entries pass; the 20,001st fails whatever it is. (One folder again and again:
  // the count is of entries, and the disk is spared 20,000 folders.)
  std::vector<test::TarItem> many(20'000, test::folder("d/"));
  EXPECT_EQ(unpack(test::write_tar_gz(many), "many"), "ok");
  // The name "./bad" would be refused by itself, so getting the count message shows that the count
  // is checked before the path.
  many.push_back(test::file("./bad", ""));
  EXPECT_EQ(unpack(test::write_tar_gz(many), "more"), "package has more than 20000 files");

  // Stated sizes over 1024 MiB fail before any content is read.
  std::vector<test::TarItem> big = {test::file("big", "")};
  big[0].stated_size = max_unpacked_bytes + 1;
  EXPECT_EQ(unpack(test::gzip(test::write_tar(big, false)), "big"), "package unpacks to more than 1024 MB");
  std::vector<test::TarItem> two = {test::file("a", std::string(1000, 'a')), test::file("b", "")};
  // Neither entry is over the limit alone. 1000 bytes plus the limit less 999 come to one byte too
  // many, which shows that sizes are added up across entries.
  two[1].stated_size = max_unpacked_bytes - 1000 + 1;
  EXPECT_EQ(unpack(test::gzip(test::write_tar(two, false)), "two"), "package unpacks to more than 1024 MB");

  // Exactly 256 MiB of package passes (what follows the gzip member is not read); one
  // byte more fails before the destination is looked at.
  std::string exact = test::write_tar_gz({test::file("torvel.txt", "x")});
  // Zeros appended after the gzip member bring the package to the exact limit without changing
  // what it unpacks to.
  exact.resize(max_packed_bytes, '\0');
  EXPECT_EQ(unpack(exact, "exact"), "ok");
  exact.push_back('\0');
  EXPECT_EQ(unpack(exact, "exact"), "package is larger than 256 MB");
}

// Peak memory of this process so far, in KiB.
long peak_kib() {
  // On Linux ru_maxrss is in KiB and is a high-water mark that does not fall, so a difference of
  // two readings shows only growth past the earlier peak.
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  return use.ru_maxrss;
}

TEST_F(Unpack, AStatedSizeIsNotAllocatedBeforeTheContentArrives) {
  // A 1 GiB entry (within the unpacked limit) of which the archive holds nothing.
  std::vector<test::TarItem> huge = {test::file("huge.bin", "")};
  huge[0].stated_size = std::uint64_t{1} << 30;
  const std::string package = test::gzip(test::write_tar(huge, false), 9);
  // The tar is a single header block, mostly zeros, which explains how a claim of 1 GiB fits in
  // under 100 bytes.
  ASSERT_LT(package.size(), 100u);
  // Taken once the package is built, so that the writer's own memory is not counted against the
  // reader.
  const long before = peak_kib();
  EXPECT_EQ(unpack(package), "the archive is truncated");
  // A second pass skips gzip and the disk and asks the tar reader for the content as one buffer,
  // the call most tempted to reserve the stated size.
  const std::string tar = test::write_tar(huge, false);
  MemoryArchive raw(test::bytes_of(tar));
  TarReader reader(raw);
  ASSERT_TRUE(reader.next());
  auto content = reader.read_content();
  ASSERT_FALSE(content);
  EXPECT_EQ(content.error().message(), "the archive is truncated");
  // The bound of 64 MiB leaves room for ordinary buffers but is far below the 1 GiB the header
  // states.
  EXPECT_LT(peak_kib() - before, 64 * 1024) << "KiB more at the peak";

  // Content that does arrive is all there, in pieces or whole.
  std::vector<test::TarItem> real = {test::file("big.bin", std::string((3u << 20) + 5, 'z'))};
  // Five bytes past 3 MiB leave the last tar block mostly padding, so the file size also shows
  // that the 507 padding bytes are not written out.
  ASSERT_EQ(unpack(test::write_tar_gz(real), "real"), "ok");
  EXPECT_EQ(fs::file_size(dir_ / "real/big.bin"), (3u << 20) + 5);
}

TEST_F(Unpack, TheTorvelManifestAtTheRoot) {
  std::string good = test::write_tar_gz({test::file("torvel.toml", test::torvel_toml("acme.fx", "1.2.0"))});
  auto manifest = unpack_torvel_package(test::bytes_of(good), dir_ / "t");
  ASSERT_TRUE(manifest) << manifest.error().chain();
  EXPECT_EQ(manifest->torvel.id, "acme.fx");
  // A torvel.toml in a subfolder does not count as the root one.
  auto none = unpack_torvel_package(test::bytes_of(test::write_tar_gz({test::file("sub/torvel.toml", "")})), dir_ / "n");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "the package has no valid torvel.toml at its root");
  // The reason has to stay attached as the cause, since the message itself does not say what went
  // wrong.
  ASSERT_NE(none.error().cause(), nullptr);
}

}  // namespace
