// Sealed games as a protected export makes them: a copy of the real player with its
// trust slot filled, beside a game.zubseal of a sample project; run as processes.
#include <sys/stat.h>

#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "process.hpp"
#include "zub/export_security/publisher_key.hpp"
#include "zub/export_security/sealed_package.hpp"
#include "zub/export_security/trust_slot.hpp"

namespace zub::player::testing {
namespace {
namespace fs = std::filesystem;
using namespace zub::export_security;

// The same fill byte gives the same seed and so the same key: key_of(1) is the publisher of both
// exported games, key_of(2) a stranger to them.
PublisherKey key_of(std::uint8_t fill) {
  std::array<std::uint8_t, 32> seed;
  seed.fill(fill);
  return *PublisherKey::from_seed(seed);
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// caller starts a player on it. An existing file is replaced.
void write_file(const fs::path& p, const Bytes& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::streamsize>(bytes.size()));
}

// One exported game folder: the patched player named after the game, and its package.
struct Export {
  // Also the folder each run is given, so relative names such as shot.png end up here.
  fs::path folder;
  fs::path player;
  // The package exactly as sealed. Tests alter copies of it and write it back when done, so it
  // must stay unchanged.
  Bytes package;
  // Carried from the sealing to the player's trust slot, so the player holds the key that belongs
  // to its own package.
  std::optional<ContentKey> content_key;
};

// Both exports are built once and shared by all the tests below, so a test that replaces a
// game.zubseal has to put the original back before it ends.
class SealedGame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::random_device rd;
    // The random number keeps two runs of the suite on one machine out of each other's folders.
    root_ = new fs::path(fs::temp_directory_path() / ("zub_sealed_test_" + std::to_string(rd())));
    // root_ has to be set and its folder made before make() runs, as make() builds each game
    // beneath it.
    fs::create_directories(*root_);
    signed_ = new Export(make(ProtectionLevel::Signed, "signed"));
    encrypted_ = new Export(make(ProtectionLevel::Encrypted, "encrypted"));
  }
  static void TearDownTestSuite() {
    fs::remove_all(*root_);
    delete signed_, delete encrypted_, delete root_;
  }

  // Seals the sample project, then fills a copy of the player with the matching trust. The level,
  // publisher key and content key must agree between the two halves, or the player would refuse
  // its own package.
  static Export make(ProtectionLevel level, const std::string& name) {
    Export e;
    e.folder = *root_ / name;
    fs::create_directories(e.folder);
    SealOptions options{fs::path(ZUB_SOURCE_DIR) / "samples/courtyard", "Courtyard", "linux", "0000000000000000",
                        level};
    auto sealed = write_sealed_package(options, {}, key_of(1));
    EXPECT_TRUE(sealed) << sealed.error().chain();
    e.package = sealed->bytes;
    e.content_key = sealed->content_key;
    auto player = copy_player_with_trust(level, ZUB_PLAYER, key_of(1).public_key(), e.content_key);
    EXPECT_TRUE(player) << player.error().chain();
    e.player = e.folder / "Courtyard";
    // A file created through ofstream is not executable; the chmod after it is what lets run()
    // start the copy.
    write_file(e.player, *player);
    ::chmod(e.player.c_str(), 0755);
    write_file(e.folder / "game.zubseal", e.package);
    return e;
  }

  // Null until SetUpTestSuite has run, so the tables of rows that use these pointers are built
  // inside the test bodies.
  static inline fs::path* root_ = nullptr;
  static inline Export* signed_ = nullptr;
  static inline Export* encrypted_ = nullptr;
};

TEST_F(SealedGame, ProtectionAndHelpAnswerInEveryCopy) {
  struct Row {
    const Export* game;
    std::vector<std::string> args;
    std::string out;
  };
  const Row rows[] = {
      {signed_, {"--protection"}, "signed\n"},
      {encrypted_, {"--protection"}, "encrypted\n"},
      {signed_, {"--help"}, "zub-player 0.1.5\nusage: zub-player [project-folder]\n"},
  };
  for (const auto& r : rows) {
    auto o = run({r.game->player, r.args, r.game->folder});
    EXPECT_EQ(o.exit_code, 0);
    EXPECT_EQ(o.out, r.out);
  }
}

// The folder argument does not exist, so a player that followed it could not open a game; a
// picture proves that the package beside the player was used.
TEST_F(SealedGame, OpensAndRendersTheSealedGameIgnoringAnyFolderArgument) {
  for (const Export* game : {signed_, encrypted_}) {
    // A picture left by an earlier run would satisfy the exists check below.
    fs::remove(game->folder / "shot.png");
    auto o = run({game->player, {"/no/such/folder", "--screenshot", "shot.png", "--frames", "2", "--size", "64x48"},
                  game->folder});
    EXPECT_EQ(o.exit_code, 0) << o.err;
    EXPECT_EQ(o.out, "screenshot written to shot.png\n");
    EXPECT_TRUE(fs::exists(game->folder / "shot.png"));
  }
}

// Each row puts a changed package, or none, beside the player, runs it once windowed and once for
// a screenshot, and then restores the good package.
TEST_F(SealedGame, RefusedPackagesEndTheGameWithItsMessage) {
  // Works on a copy and flips the lowest bit, so the byte is certain to differ while the size
  // stays the same.
  auto flipped = [](const Export& game, std::size_t at) {
    Bytes b = game.package;
    b[at] ^= 0x01;
    return b;
  };
  const Bytes& pkg = signed_->package;
  Bytes cut(pkg.begin(), pkg.end() - 1);
  // The same project, options and level as the signed export; only the key differs, so the refusal
  // can come from nothing but the publisher.
  SealOptions options{fs::path(ZUB_SOURCE_DIR) / "samples/courtyard", "Courtyard", "linux", "0000000000000000",
                      ProtectionLevel::Signed};
  Bytes other_publisher = write_sealed_package(options, {}, key_of(2))->bytes;
  struct Row {
    const char* what;
    const Export* game;
    std::optional<Bytes> package;  // none: no package beside the player
    std::string message;
  };
  // The signature is the last 64 bytes: in a package of 1000 bytes, 936 to 999. Changes to the
  // publisher id or metadata length expect messages of their own, not the invalid signature one.
  const Row rows[] = {
      {"a payload byte changed", signed_, flipped(*signed_, pkg.size() / 2),
       "the game data's signature is invalid (the files were changed)"},
      {"the publisher id changed", signed_, flipped(*signed_, 12), "the game data was signed by a different publisher"},
      {"the metadata length changed", signed_, flipped(*signed_, 44), "the game data is damaged"},
      {"a metadata byte changed", signed_, flipped(*signed_, 56),
       "the game data's signature is invalid (the files were changed)"},
      {"the signature's first byte changed", signed_, flipped(*signed_, pkg.size() - 64),
       "the game data's signature is invalid (the files were changed)"},
      {"the signature's last byte changed", signed_, flipped(*signed_, pkg.size() - 1),
       "the game data's signature is invalid (the files were changed)"},
      {"the last byte cut", signed_, cut, "the game data is damaged"},
      {"an encrypted byte changed", encrypted_, flipped(*encrypted_, encrypted_->package.size() / 2),
       "the game data's signature is invalid (the files were changed)"},
      {"the encrypted game's nonce changed", encrypted_, flipped(*encrypted_, 25),
       "the game data's signature is invalid (the files were changed)"},
      {"another publisher", signed_, other_publisher, "the game data was signed by a different publisher"},
      {"signed package for an encrypted game", encrypted_, signed_->package,
       "the game data is Signed but this game requires Signed + Encrypted"},
      {"no package", signed_, std::nullopt, "the game data (game.zubseal) is missing"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    fs::path package = r.game->folder / "game.zubseal";
    // Removed first, so that the row without a package really finds none.
    fs::remove(package);
    if (r.package) write_file(package, *r.package);
    // The windowed run fails before any window opens: exit code 3, logged too.
    auto windowed = run({r.game->player, {}, r.game->folder});
    EXPECT_EQ(windowed.exit_code, 3);
    EXPECT_EQ(last_line(windowed.err), "This game can't start: " + r.message);
    EXPECT_NE(windowed.err.find("zub_player"), std::string::npos) << windowed.err;
    // A screenshot run reports it with the player's own prefix and exit code 1, no log
    // line of its own (the graphics device, started beside the check, may have said
    // which it is), and writes no picture.
    auto shot = run({r.game->player, {"--screenshot", "x.png"}, r.game->folder});
    EXPECT_EQ(shot.exit_code, 1);
    EXPECT_EQ(last_line(shot.err), "zub-player: " + r.message);
    // The log writes zub_player with an underscore and the message prefix has a hyphen, so this
    // search does not trip over the prefix.
    EXPECT_EQ(shot.err.find("zub_player"), std::string::npos) << shot.err;
    EXPECT_EQ(shot.out, "");
    EXPECT_FALSE(fs::exists(r.game->folder / "x.png"));
    // Later rows and tests use the same two folders and expect them intact.
    write_file(package, r.game->package);
  }
}

TEST_F(SealedGame, APackageAboveTheLimitIsRefusedNotAnAbort) {
  fs::path package = signed_->folder / "game.zubseal";
  fs::remove(package);
  {
    std::ofstream create(package, std::ios::binary);
  }
  // 64 << 30 is 68,719,476,736 bytes, too large for a 32-bit int, hence the 64-bit operand.
  fs::resize_file(package, std::uint64_t{64} << 30);  // sparse: no disk space taken
  auto windowed = run({signed_->player, {}, signed_->folder});
  EXPECT_EQ(windowed.exit_code, 3) << windowed.err;
  const std::string line = last_line(windowed.err);
  // Only the two ends of the line are compared, which leaves the printed path free to vary with
  // the random folder.
  EXPECT_TRUE(line.starts_with("This game can't start: reading ")) << line;
  EXPECT_TRUE(line.ends_with(fmt::format("game.zubseal: the file is {} bytes, more than the limit of {} bytes",
                                         std::uint64_t{64} << 30, max_sealed_package_bytes)))
      << line;
  fs::remove(package);
  write_file(package, signed_->package);
}

}  // namespace
}  // namespace zub::player::testing
