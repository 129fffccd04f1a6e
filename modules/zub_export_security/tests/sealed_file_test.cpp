// A sealed package written straight into its file, and opened where it lies.
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "scratch_files.hpp"
#include "zub/export_security/sealed_package.hpp"
#include "zub/resource/game_pack.hpp"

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

class SealedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fresh_folder("zub_sealed_file_test");
    project_ = root_ / "game";
    put(project_ / "zub.project", "[project]\ntitle = \"G\"\n");
    put(project_ / "scenes/main.zscene", "{}");
    std::string big(3 << 20, '\0');  // more than one piece of the stream
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 2654435761u >> 13);
    put(project_ / "data/world.bin", big);
  }
  void TearDown() override { fs::remove_all(root_); }
  SealOptions options(ProtectionLevel level) const { return {project_, "G", "linux", "0123456789abcdef", level}; }
  fs::path root_, project_;
};

TEST_F(SealedFile, OpensAsTheGamePackOfItsProjectAtBothLevels) {
  const auto key = key_of(1);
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
    EXPECT_EQ(*copied, *pack);
    auto in_place = open_sealed_game_in_place(bytes, key.public_key(), mode, *content_key);
    ASSERT_TRUE(in_place) << in_place.error().message();
    EXPECT_TRUE(std::equal(in_place->begin(), in_place->end(), pack->begin(), pack->end()));
    // The same package as the one made in memory, but for the random nonce.
    if (level == ProtectionLevel::Signed) {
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
  for (const char* name : {"link.zubseal", "there.zubseal"}) {
    EXPECT_FALSE(write_sealed_package_file(options(ProtectionLevel::Signed), {}, key, root_ / name)) << name;
  }
  EXPECT_EQ(slurp(root_ / "outside.txt"), "keep");
  EXPECT_EQ(slurp(root_ / "there.zubseal"), "theirs");
  // A failure once the file is made leaves nothing behind.
  fs::remove_all(project_);
  EXPECT_FALSE(write_sealed_package_file(options(ProtectionLevel::Encrypted), {}, key, root_ / "new.zubseal"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "new.zubseal")));
}

TEST_F(SealedFile, InPlaceOpeningRefusesAsTheCopyingOneDoes) {
  const auto key = key_of(1), other = key_of(2);
  const fs::path file = root_ / "g.zubseal";
  auto content_key = write_sealed_package_file(options(ProtectionLevel::Encrypted), {}, key, file);
  ASSERT_TRUE(content_key && *content_key);
  const std::string text = slurp(file);
  const Bytes good(text.begin(), text.end());
  ContentKey wrong = **content_key;
  wrong[0] ^= 1;
  Bytes flipped = good;
  flipped[flipped.size() / 2] ^= 1;
  const struct {
    const char* what;
    Bytes package;
    PublicKey public_key;
    ContentKey content;
    SealError::Kind kind;
  } rows[] = {
      {"another publisher", good, other.public_key(), **content_key, SealError::Kind::WrongPublisher},
      {"a changed byte", flipped, key.public_key(), **content_key, SealError::Kind::BadSignature},
      {"another content key", good, key.public_key(), wrong, SealError::Kind::CannotDecrypt},
  };
  for (const auto& row : rows) {
    Bytes package = row.package;
    auto opened = open_sealed_game_in_place(package, row.public_key, 2, row.content);
    ASSERT_FALSE(opened) << row.what;
    EXPECT_EQ(opened.error().kind, row.kind) << row.what;
    auto copied = open_sealed_game(row.package, row.public_key, 2, row.content);
    ASSERT_FALSE(copied) << row.what;
    EXPECT_EQ(copied.error().kind, row.kind) << row.what;
  }
}

}  // namespace
}  // namespace zub::export_security
