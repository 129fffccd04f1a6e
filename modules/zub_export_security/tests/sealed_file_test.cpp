// A sealed package written straight into its file, and opened from it as the player does.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cstring>
#include <gtest/gtest.h>

#include "scratch_files.hpp"
#include "zub/export_security/sealed_package.hpp"
#include "zub/resource/game_pack.hpp"
#include "zub/resource/resources.hpp"

namespace zub::export_security {
namespace {
namespace fs = std::filesystem;
using test_support::fresh_folder;
using test_support::put;
using test_support::slurp;

PublisherKey key_of(std::uint8_t fill) {
  std::array<std::uint8_t, 32> seed;
  seed.fill(fill);
  return *PublisherKey::from_seed(seed);
}

// Each test gets a new project with a small project file, a scene and a 3 MiB data file, and
// removes it afterwards. world_at relies on data/world.bin being the pack's first file, so a file
// packed before it would shift its offsets.
class SealedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fresh_folder("zub_sealed_file_test");
    project_ = root_ / "game";
    put(project_ / "zub.project", "[project]\ntitle = \"G\"\n");
    put(project_ / "scenes/main.zscene", "{}");
    std::string big(3 << 20, '\0');  // more than one piece of the stream
    // Multiplication binds before the shift, and the cast keeps the low 8 bits: index 0 gives 0,
    // index 1 gives byte value 187. Neighbouring bytes differ widely, so data read from a wrong
    // place is unlikely to match.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 2654435761u >> 13);
    put(project_ / "data/world.bin", big);
  }
  void TearDown() override { fs::remove_all(root_); }
  SealOptions options(ProtectionLevel level) const { return {project_, "G", "linux", "0123456789abcdef", level}; }
  fs::path root_, project_;
};

TEST_F(SealedFile, OpensAsTheGamePackOfItsProjectAtBothLevels) {
  const auto key = key_of(1);
  // Many small files, so that the pack's names are read over several windows of it.
  for (int i = 0; i < 300; ++i) put(project_ / fmt::format("small/{:03}.txt", i), std::string(i * 29 % 7000, 'a' + i % 26));
  const auto pack = resource::write_game_pack(project_, {});
  ASSERT_TRUE(pack) << pack.error().chain();
  for (ProtectionLevel level : {ProtectionLevel::Signed, ProtectionLevel::Encrypted}) {
    SCOPED_TRACE(protection_name(level));
    const fs::path file = root_ / fmt::format("{}.zubseal", protection_name(level));
    auto content_key = write_sealed_package_file(options(level), {}, key, file);
    ASSERT_TRUE(content_key) << content_key.error().chain();
    EXPECT_EQ(content_key->has_value(), level == ProtectionLevel::Encrypted);
    const std::string text = slurp(file);
    Bytes bytes(text.begin(), text.end());
    const auto mode = static_cast<std::uint8_t>(level);
    auto copied = open_sealed_game(bytes, key.public_key(), mode, *content_key);
    ASSERT_TRUE(copied) << copied.error().message();
    // Compared byte for byte, so write_game_pack must give the same output for the same project
    // each time.
    EXPECT_EQ(*copied, *pack);
    // File for file the pack itself, read from the package's file as it is asked for.
    auto opened = open_sealed_game_file(file, key.public_key(), mode, *content_key);
    ASSERT_TRUE(opened) << opened.error().chain();
    auto expected = resource::read_game_pack(*pack);
    ASSERT_TRUE(expected);
    ASSERT_EQ(opened->files.size(), expected->files.size());
    for (const auto& [name, data] : expected->files) {
      auto it = opened->files.find(name);
      ASSERT_NE(it, opened->files.end()) << name;
      EXPECT_TRUE(it->second == Bytes(data.begin(), data.end())) << name;
    }
    // The same package as the one made in memory, but for the random nonce.
    if (level == ProtectionLevel::Signed) {
      // Ed25519 signatures are deterministic, so the same key and project give the same bytes both
      // times.
      auto sealed = write_sealed_package(options(level), {}, key);
      ASSERT_TRUE(sealed);
      EXPECT_EQ(sealed->bytes, bytes);
    }
  }
}

TEST_F(SealedFile, WritesOnlyAFileOfItsOwn) {
  const auto key = key_of(1);
  put(root_ / "outside.txt", "keep");
  fs::create_symlink(root_ / "outside.txt", root_ / "link.zubseal");
  put(root_ / "there.zubseal", "theirs");
  // One name is a link to a file that exists, the other a plain file; neither may be followed,
  // truncated or replaced.
  for (const char* name : {"link.zubseal", "there.zubseal"}) {
    EXPECT_FALSE(write_sealed_package_file(options(ProtectionLevel::Signed), {}, key, root_ / name)) << name;
  }
  EXPECT_EQ(slurp(root_ / "outside.txt"), "keep");
  EXPECT_EQ(slurp(root_ / "there.zubseal"), "theirs");
  // A failure once the file is made leaves nothing behind.
  fs::remove_all(project_);
  EXPECT_FALSE(write_sealed_package_file(options(ProtectionLevel::Encrypted), {}, key, root_ / "new.zubseal"));
  // symlink_status doesn't follow links, so a leftover link would count as existing too.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "new.zubseal")));
}

// Where the pack's first file, data/world.bin, starts in a package: after the header,
// the pack's magic and count, and the file's name and length fields.
std::size_t world_at(const Bytes& package) {
  std::uint32_t m = 0;
  // The metadata length m sits at 44 and is read in the machine's own byte order. Metadata starts
  // at 48 and an 8-byte payload length follows it, so the pack starts at 56 + m. Within the pack
  // come 12 bytes of magic and count, a 4-byte name length, the 14-byte name and a 4-byte data
  // length: with m = 100 the file starts at 190.
  std::memcpy(&m, package.data() + 44, 4);
  return 56 + m + 12 + 4 + std::string_view("data/world.bin").size() + 4;
}

// Sends the same altered packages through both openers and wants the same refusal, so an error
// reworded in one has to be reworded in the other.
TEST_F(SealedFile, TheFileOpeningRefusesAsTheCopyingOneDoes) {
  const auto key = key_of(1), other = key_of(2);
  for (ProtectionLevel level : {ProtectionLevel::Signed, ProtectionLevel::Encrypted}) {
    SCOPED_TRACE(protection_name(level));
    const auto mode = static_cast<std::uint8_t>(level);
    const fs::path file = root_ / fmt::format("{}.zubseal", protection_name(level));
    auto content_key = write_sealed_package_file(options(level), {}, key, file);
    ASSERT_TRUE(content_key);
    const std::string text = slurp(file);
    const Bytes good(text.begin(), text.end());
    const std::optional<ContentKey> right = *content_key;
    std::optional<ContentKey> wrong = ContentKey{};
    // Flipping a bit of the right key's first byte makes sure the two differ; the signed level has
    // no right key to differ from.
    if (right) (*wrong)[0] = static_cast<std::uint8_t>((*right)[0] ^ 1);
    auto flipped = [&](std::size_t at) {
      Bytes b = good;
      b[at] ^= 1;
      return b;
    };
    // The rows count from world, which lies 34 bytes into the pack: world - 34 - 8 is the first
    // byte of the payload length, world - 30 the pack's fifth byte, and world + (3 << 19) the
    // middle of the 3 MiB file. From the end, n - 65 is the last byte before the 64-byte
    // signature. The level row's 3 - mode swaps modes 1 and 2.
    const std::size_t world = world_at(good), n = good.size();
    const struct {
      const char* what;
      Bytes package;
      PublicKey public_key;
      std::uint8_t mode;
      std::optional<ContentKey> content;
      bool key_only = false;  // opens in the signed level, which takes no key
    } rows[] = {
        {"another publisher", good, other.public_key(), mode, right},
        {"another level", good, key.public_key(), static_cast<std::uint8_t>(3 - mode), right},
        {"a changed magic", flipped(0), key.public_key(), mode, right},
        {"a changed nonce", flipped(30), key.public_key(), mode, right},
        {"a changed metadata byte", flipped(50), key.public_key(), mode, right},
        {"a changed payload length", flipped(world - 34 - 8), key.public_key(), mode, right},
        {"a changed pack byte", flipped(world - 30), key.public_key(), mode, right},
        {"a changed byte of the first file", flipped(world), key.public_key(), mode, right},
        {"a changed byte in its middle", flipped(world + (3 << 19)), key.public_key(), mode, right},
        {"the payload's last byte", flipped(n - 65), key.public_key(), mode, right},
        {"a changed signature", flipped(n - 1), key.public_key(), mode, right},
        {"a byte short", Bytes(good.begin(), good.end() - 1), key.public_key(), mode, right},
        {"another content key", good, key.public_key(), mode, wrong, true},
        {"no content key", good, key.public_key(), mode, std::nullopt, true},
    };
    for (const auto& row : rows) {
      auto copied = open_sealed_game(row.package, row.public_key, row.mode, row.content);
      // The copying opener is the yardstick. The only rows it may open are the key_only ones at
      // the signed level, and for those the file opener isn't tried.
      if (copied) {
        EXPECT_TRUE(level == ProtectionLevel::Signed && row.key_only) << row.what;
        continue;
      }
      const fs::path changed = root_ / "changed.zubseal";
      put(changed, std::string(row.package.begin(), row.package.end()));
      auto opened = open_sealed_game_file(changed, row.public_key, row.mode, row.content);
      ASSERT_FALSE(opened) << row.what;
      // The file opener's whole chain has to equal the copying one's message, so it may add no
      // context of its own.
      EXPECT_EQ(opened.error().chain(), copied.error().message()) << row.what;
    }
  }
}

TEST_F(SealedFile, AFileChangedAfterTheCheckIsRefusedWhenItIsRead) {
  const auto key = key_of(1);
  for (ProtectionLevel level : {ProtectionLevel::Signed, ProtectionLevel::Encrypted}) {
    SCOPED_TRACE(protection_name(level));
    const fs::path file = root_ / fmt::format("{}.zubseal", protection_name(level));
    auto content_key = write_sealed_package_file(options(level), {}, key, file);
    ASSERT_TRUE(content_key);
    const std::string text = slurp(file);
    const std::size_t world = world_at(Bytes(text.begin(), text.end()));
    // Opening checks the package, but data/world.bin is taken from the file again at each read()
    // below, so the file must stay in place while res is used.
    auto pack = open_sealed_game_file(file, key.public_key(), static_cast<std::uint8_t>(level), *content_key);
    ASSERT_TRUE(pack) << pack.error().chain();
    const auto res = resource::resources_from_pack(std::move(*pack));
    const std::string big = slurp(project_ / "data/world.bin");
    auto read = [&] { return resource::read_resource_bytes(res, "data/world.bin"); };
    auto first = read();
    ASSERT_TRUE(first) << first.error().chain();
    EXPECT_EQ(std::string(first->begin(), first->end()), big);

    // Another process changes a byte of the file where it lies: that read is refused,
    // the game's other files still read, and the byte put back reads again.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The middle of data/world.bin, well away from the names and the other files, so only that one
    // file's read is affected.
    const std::size_t at = world + big.size() / 2;
    const char changed = static_cast<char>(text[at] ^ 1);
    ASSERT_EQ(::pwrite(fd, &changed, 1, static_cast<off_t>(at)), 1);
    auto refused = read();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(), "reading data/world.bin: the game data changed after it was checked");
    EXPECT_EQ(resource::read_resource_text(res, "zub.project").value_or(""), "[project]\ntitle = \"G\"\n");
    ASSERT_EQ(::pwrite(fd, &text[at], 1, static_cast<off_t>(at)), 1);
    EXPECT_TRUE(read());
    // Cut short: refused as changed, never a crash.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(at)), 0);
    ::close(fd);
    // The file now ends halfway through data/world.bin, so its bytes can't all be read; the error
    // has to be the same as for a changed byte.
    refused = read();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(), "reading data/world.bin: the game data changed after it was checked");
  }
}

}  // namespace
}  // namespace zub::export_security
