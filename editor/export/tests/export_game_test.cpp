// The export pipeline on small projects and stand-in players: names, the folders it
// writes for each target, what the project copy leaves out, the swap, and failures
// that must leave the previous export alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "export_test_support.hpp"
#include "zub/editor/export/export_game.hpp"
#include "zub/export_security/sealed_package.hpp"
#include "zub/export_security/target_checks.hpp"
#include "zub/export_security/trust_slot.hpp"
#include "zub/export_security/web_player_script.hpp"
#include "zub/resource/game_pack.hpp"
#include "package_writer.hpp"
#include "zub/torvel/install.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/torvel/manifest.hpp"

namespace zub::editor::testing {
namespace {

using export_security::PublisherKey;

// The fixed seed gives the same key at each call, so a test can call this again and compare the
// result with the public key found in an exported file, while SetUp has saved the matching key for
// the exporter to read.
PublisherKey test_key() {
  std::array<std::uint8_t, 32> seed;
  seed.fill(7);
  return *PublisherKey::from_seed(seed);
}

// Directory iteration has no set order, so the names are sorted by byte value: dotted names come
// first, then capitals, then lower case. An expected list has to be written that way, as in
// ".zub-export", "My_Game", "ZUB-LICENSE.txt", "game". Hidden entries are listed too, so leftovers
// with a dotted name show up, but nothing below the first level does.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class ExportGame : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fresh_folder("zub_export_game_test");
    project_ = root_ / "project";
    put(project_ / "project.toml", "[project]\ntitle = \"Test\"\n");
    put(project_ / "scenes/main.zscene", "{}");
    // Entries that the copy has to leave out. Without them in the project, the exact folder lists
    // in the tests could not show that anything was skipped.
    for (const char* skipped : {".git/HEAD", "build/x.o", "target/y", "export/z", ".hidden"}) put(project_ / skipped, "x");
    // Differs from the skipped "build" in case alone, and the exports are expected to keep it: the
    // skipped names are matched by exact case.
    put(project_ / "Build/kept.txt", "kept");
    put(root_ / "outside/secret.txt", "secret");
    // The three links cover three outcomes: this one leads out of the project and is left out, the
    // next leads to a file inside it and arrives with that file's contents, and the last leads
    // back to the project folder, where following it would go round without end.
    fs::create_symlink(root_ / "outside/secret.txt", project_ / "outside_link.txt");
    fs::create_symlink(project_ / "scenes/main.zscene", project_ / "inside_link.zscene");
    fs::create_symlink(project_, project_ / "Build/loop");
    player_ = put_player(root_ / "bin/zub-player");
    // Libraries for several platforms lie around the one player, so that a target which took too
    // many would show it. The mac ones sit in Frameworks, a sibling of the player's folder; the
    // others sit right beside the player.
    put(root_ / "bin/libvulkan.so", "so");
    put(root_ / "Frameworks/libMoltenVK.dylib", "dylib");
    put(root_ / "Frameworks/MoltenVK_icd.json", "{}");
    put(root_ / "bin/helper.dll", "dll");
    key_file_ = root_ / "keys/publisher.key";
    // A fatal failure here keeps the test body from running, so no test goes on without a key on
    // disk.
    ASSERT_TRUE(export_security::save_publisher_key(test_key(), key_file_));
  }
  // remove_all deletes a symbolic link itself and doesn't follow it, so the loop link and the
  // links out of a folder do no harm here.
  void TearDown() override { fs::remove_all(root_); }

  // Options for an export that should work as they stand; a test spoils the one field it is about.
  // The id doubles as the display name, so messages show the id unless a test sets target.name.
  // player_ is read at the time of the call, so a test that changes it must do so first.
  ExportOptions options(std::string id, ProtectionLevel level = ProtectionLevel::Standard,
                        std::string title = "My Game!") {
    ExportOptions o;
    o.player = PlayerFound{player_};
    o.editor_folder = root_ / "bin";
    o.project_folder = project_;
    o.title = std::move(title);
    o.output_folder = root_ / "out";
    o.key_file = key_file_;
    o.target = HookEntry{.id = id, .name = id};
    o.protection = level;
    return o;
  }

  fs::path root_, project_, player_, key_file_;
};

TEST(ExportNames, SafeFileNameAndEscapes) {
  // Each unsuitable character becomes one underscore, then underscores at the ends are trimmed:
  // "My Game!" turns into "My_Game_" and then "My_Game". When nothing is left, as with "!!!", the
  // name falls back to "Game". Letters outside ASCII are kept.
  const std::pair<std::string, std::string> names[] = {
      {"My Game!", "My_Game"}, {"!!!", "Game"}, {"", "Game"}, {"_a-b_", "a-b"}, {"Ünïcode 日本", "Ünïcode_日本"},
      {"a.b/c", "a_b_c"}};
  for (const auto& [title, name] : names) EXPECT_EQ(safe_file_name(title), name) << title;
  EXPECT_EQ(escape_markup("a<b & c>d"), "a&lt;b &amp; c&gt;d");
  // An ampersand is escaped even when it already starts an entity, so escaping twice changes the
  // text again. Quotes stay as they are, which suits text between tags but not attribute values.
  EXPECT_EQ(escape_markup("&lt;\"'"), "&amp;lt;\"'");
  // A milder rule than safe_file_name: spaces and dots go from the ends, ':' and '?' become
  // underscores, and the space inside stays. " .My: Game?. " therefore gives "My_ Game_".
  EXPECT_EQ(default_export_root(" .My: Game?. ").filename(), "My_ Game_");
  EXPECT_EQ(default_export_root(". . .").filename(), "Game");
  EXPECT_EQ(default_export_root("a\tb").filename(), "a_b");
  EXPECT_EQ(default_export_root("a\xff").filename(), "a\xEF\xBF\xBD");  // bytes that are not text: no folder name of them
}

TEST_F(ExportGame, StandardLinuxCopiesTheProjectWithoutBuildFoldersOrOutsideLinks) {
  auto done = export_game(options("linux"));
  ASSERT_TRUE(done) << done.error().chain();
  EXPECT_EQ(*done, root_ / "out/My_Game");
  EXPECT_EQ(names_in(*done),
            (std::vector<std::string>{".zub-export", "My_Game", "ZUB-LICENSE.txt", "game", "libvulkan.so"}));
  // The full list is compared, so it also proves what is absent: .git, build, target, export,
  // .hidden and outside_link.txt.
  EXPECT_EQ(names_in(*done / "game"),
            (std::vector<std::string>{"Build", "inside_link.zscene", "project.toml", "scenes"}));
  EXPECT_EQ(names_in(*done / "game/Build"), std::vector<std::string>{"kept.txt"});  // the loop link is left out
  EXPECT_EQ(slurp(*done / "game/inside_link.zscene"), "{}");
  EXPECT_EQ(slurp(*done / "My_Game"), fake_player_bytes());  // Standard: unchanged
  EXPECT_EQ(slurp(*done / "ZUB-LICENSE.txt"), licence_text());
  EXPECT_NE(licence_text().find("MIT License\r\n"), std::string_view::npos);

  // Twice: replaced, nothing left beside it; a file of the user's put in since keeps it.
  fs::remove(*done / "libvulkan.so");
  // A file missing from the earlier export doesn't block its replacement, and the new run puts it
  // back. A file that was added does block it, as the stale.txt step below shows.
  ASSERT_TRUE(export_game(options("linux")));
  // Staging folders are made beside the finished export, so listing the parent folder shows
  // whether one was left.
  EXPECT_EQ(names_in(root_ / "out"), std::vector<std::string>{"My_Game"});
  EXPECT_TRUE(fs::exists(*done / "libvulkan.so"));
  put(*done / "stale.txt", "old");
  auto kept = export_game(options("linux"));
  ASSERT_FALSE(kept);
  EXPECT_NE(kept.error().chain().find("holds stale.txt, which no earlier export wrote"), std::string::npos)
      << kept.error().chain();
  EXPECT_EQ(slurp(*done / "stale.txt"), "old");
}

// A check reads a file's bytes again unless nothing about it changed since it was
// hashed: a change that keeps its size and puts its modification time back is still
// seen, since its change time moved.
TEST_F(ExportGame, AChangedFileIsSeenWhateverItsTimesSay) {
  auto done = export_game(options("linux"));
  ASSERT_TRUE(done) << done.error().chain();
  ASSERT_TRUE(check_earlier_export(*done));  // hashed once here
  const fs::path scene = *done / "game/scenes/main.zscene";
  struct stat before{};
  ASSERT_EQ(::stat(scene.c_str(), &before), 0);
  put(scene, "[]");  // the same two bytes' length
  // Both times are put back to the nanosecond. The utimensat call itself moves the change time,
  // which a program can't set through it, and that is the trace the check is left with.
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, scene.c_str(), times, 0), 0);
  auto checked = check_earlier_export(*done);
  ASSERT_FALSE(checked);
  EXPECT_NE(checked.error().chain().find("holds game/scenes/main.zscene, which changed since Zub exported it"),
            std::string::npos)
      << checked.error().chain();

  // A mark of an earlier Zub, without the lines of where each file stood, is read by
  // the files' hashes.
  auto again = export_game(options("linux"));
  ASSERT_FALSE(again);  // the changed file is kept
  // The old bytes are back but the file's times are not, so from here on a match has to come from
  // the contents.
  put(scene, "{}");
  const std::string mark = slurp(*done / ".zub-export");
  std::string without;
  // Copies the mark line by line, newline included, and drops the lines that start with "i ". The
  // loop counts on the last line ending in a newline, since the next position is taken from the
  // newline found.
  for (std::size_t at = 0; at < mark.size();) {
    const std::size_t end = mark.find('\n', at) + 1;
    if (!mark.substr(at).starts_with("i ")) without += mark.substr(at, end - at);
    at = end;
  }
  // Were no line dropped, the checks below would run on an ordinary mark and prove nothing about
  // the older form.
  ASSERT_NE(without, mark);
  put(*done / ".zub-export", without);
  // Both outcomes are tried on the reduced mark: the original bytes pass, and changed bytes of the
  // same length are still refused.
  EXPECT_TRUE(check_earlier_export(*done));
  put(scene, "[]");
  EXPECT_FALSE(check_earlier_export(*done));
}

TEST_F(ExportGame, TheGamePackTakesOnlyLinksInsideTheProject) {
  auto bytes = resource::write_game_pack(project_, {});
  ASSERT_TRUE(bytes) << bytes.error().chain();
  auto pack = resource::read_game_pack(*bytes);
  ASSERT_TRUE(pack) << pack.error().chain();
  std::vector<std::string> names;
  for (const auto& [name, data] : pack->files) names.push_back(name);
  // The names are paths from the project folder with '/' between parts, and folders have no entry
  // of their own. They are not sorted here, so the order in which the pack lists them is part of
  // the check.
  EXPECT_EQ(names, (std::vector<std::string>{"Build/kept.txt", "inside_link.zscene", "project.toml", "scenes/main.zscene"}));
}

TEST_F(ExportGame, AnOutputFolderInsideTheProjectIsRefused) {
  auto o = options("linux");
  o.output_folder = project_ / "dist";
  auto done = export_game(o);
  ASSERT_FALSE(done);
  // The message gives the final export folder, title included, and not just the output folder the
  // user chose.
  EXPECT_EQ(done.error().chain(), "The export folder " + (project_ / "dist/My_Game").string() + " lies inside the project " +
                                      project_.string() + ". Choose an output folder outside the project.");
  // The refusal has to come before any folder is made, or an empty dist would stay in the user's
  // project.
  EXPECT_FALSE(fs::exists(project_ / "dist"));
}

TEST_F(ExportGame, AFailingWriterLeavesThePreviousExportAndNoStaging) {
  ASSERT_TRUE(export_game(options("linux")));
  std::string before = slurp(root_ / "out/My_Game/My_Game");
  // A companion library that cannot be copied.
  ASSERT_EQ(::mkfifo((root_ / "bin/broken.so").c_str(), 0644), 0);
  // The player's bytes change before the failing run. With the same bytes, an export that had been
  // replaced by mistake would look just like the old one and the comparison below would pass.
  put(player_, fake_player_bytes() + "new");
  auto failed = export_game(options("linux"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(names_in(root_ / "out"), std::vector<std::string>{"My_Game"});
  EXPECT_EQ(slurp(root_ / "out/My_Game/My_Game"), before);
  // Into an output folder that was not there: the folders the run made go with it.
  auto fresh = options("linux");
  // Neither "new" nor "new/out" exists, so the cleanup has to remove both levels and not just the
  // last one.
  fresh.output_folder = root_ / "new/out";
  ASSERT_FALSE(export_game(fresh));
  EXPECT_FALSE(fs::exists(root_ / "new"));
}

// A sparse file of `size` bytes: no disk is used.
void sparse(const fs::path& file, std::uint64_t size) {
  fs::create_directories(file.parent_path());
  std::ofstream{file}.close();
  fs::resize_file(file, size);
}

// Every file an export would write past the limit of what reads it is refused by its
// size before anything is written or read: the refusal names the file, its size and
// the limit in bytes, and no output folder is left behind.
TEST_F(ExportGame, SizeRefusalsNameTheFileAndTheLimitAndWriteNothing) {
  constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
  const std::string player_limit = "over the limit of 4294967296 bytes (4 GiB) of a sealed package that a player opens";
  const std::string web_limit = "over the limit of 2147483648 bytes (2 GiB) of one file that web play serves";
  const fs::path huge = project_ / "assets/huge.bin";
  const std::string one_file = huge.string() +
                               " is 4831838208 bytes (4.50 GiB), over the limit of 4294967295 bytes (4.00 GiB) of one "
                               "file in a game pack";
  // Sizes are picked so that one limit is hit at a time. Two files of 2200 MiB each fit a game
  // pack, but together they make 4613734400 bytes, over the 4294967296 of a sealed package. For
  // web, a single one is enough: 2306867200 bytes against 2147483648. Where the exact size is
  // known in advance, "starts" holds the expected text with its numbers and "ends" is empty.
  const struct Row {
    std::string what, target;
    ProtectionLevel level;
    std::vector<std::pair<std::string, std::uint64_t>> files;  // below the project
    std::uint64_t player_size;                                 // 0: the small stand-in
    std::string starts, ends;                                  // of the refusal
  } rows[] = {
      {"signed linux", "linux", ProtectionLevel::Signed, {{"assets/a.bin", 2200 * MiB}, {"assets/b.bin", 2200 * MiB}}, 0,
       "game.zubseal would be ", player_limit},
      {"encrypted linux", "linux", ProtectionLevel::Encrypted, {{"assets/a.bin", 2200 * MiB}, {"assets/b.bin", 2200 * MiB}},
       0, "game.zubseal would be ", player_limit},
      {"signed mac", "mac", ProtectionLevel::Signed, {{"assets/a.bin", 2200 * MiB}, {"assets/b.bin", 2200 * MiB}}, 0,
       "game.zubseal would be ", player_limit},
      {"standard web", "web", ProtectionLevel::Standard, {{"assets/a.bin", 2200 * MiB}}, 0, "game.pack would be ", web_limit},
      {"signed web", "web", ProtectionLevel::Signed, {{"assets/a.bin", 2200 * MiB}}, 0, "game.zubseal would be ", web_limit},
      {"one file over 4 GiB, web", "web", ProtectionLevel::Standard, {{"assets/huge.bin", 4608 * MiB}}, 0, one_file, ""},
      {"one file over 4 GiB, signed", "windows", ProtectionLevel::Signed, {{"assets/huge.bin", 4608 * MiB}}, 0, one_file,
       ""},
      {"the player", "linux", ProtectionLevel::Standard, {}, 1536 * MiB,
       (root_ / "bin/zub-player").string() +
           " is 1610612736 bytes (1.50 GiB), over the limit of 1073741824 bytes (1 GiB) of a game player",
       ""},
      {"the web player", "web", ProtectionLevel::Standard, {}, 2560 * MiB,
       (root_ / "bin/zub-player").string() + " is 2684354560 bytes (2.50 GiB), " + web_limit, ""},
  };
  for (const Row& r : rows) {
    for (const auto& [name, size] : r.files) sparse(project_ / name, size);
    if (r.player_size) sparse(player_, r.player_size);
    auto o = options(r.target, r.level);
    // Two levels that don't exist yet, so that the check for "out" below also catches a parent
    // folder made too early.
    o.output_folder = root_ / "out/nested";
    auto done = export_game(o);
    ASSERT_FALSE(done) << r.what;
    const std::string refusal = done.error().chain();
    EXPECT_TRUE(refusal.starts_with(r.starts) && refusal.ends_with(r.ends)) << r.what << ": " << refusal;
    // The size of a pack or seal includes more than the files in it, so it is read from the
    // message instead of being fixed in the row. Rows with an empty "ends" must skip this: taking
    // substr past the end of an empty string throws.
    if (refusal.starts_with(r.starts) && !r.ends.empty()) {
      // The file's size, over its limit: the larger number stands first.
      const std::uint64_t size = std::stoull(refusal.substr(r.starts.size()));
      const std::uint64_t limit = std::stoull(r.ends.substr(std::string_view("over the limit of ").size()));
      EXPECT_GT(size, limit) << r.what;
    }
    EXPECT_FALSE(fs::exists(root_ / "out")) << r.what;
    // Puts the project back for the next row; a huge file left behind would trigger its own
    // refusal there and hide the one being tested.
    for (const auto& [name, size] : r.files) fs::remove(project_ / name);
    if (r.player_size) put_player(player_);
  }
}

TEST_F(ExportGame, SignedLinuxSealsTheGameAndFillsTheSlot) {
  auto done = export_game(options("linux", ProtectionLevel::Signed));
  ASSERT_TRUE(done) << done.error().chain();
  EXPECT_EQ(names_in(*done), (std::vector<std::string>{".zub-export", "My_Game", "ZUB-LICENSE.txt", "game.zubseal",
                                                        "libvulkan.so"}));
  std::string seal = slurp(*done / "game.zubseal");
  // The three lines are searched for in the raw bytes of the package, so at the Signed level they
  // must be stored as readable text. The build id is what follows the first 13 characters of the
  // marker.
  for (const std::string& line : std::vector<std::string>{"platform=linux", "zub=0.1.5",
                                                         "build=" + std::string(build_id_marker().substr(13))})
    EXPECT_NE(seal.find(line), std::string::npos) << line;
  std::string player = slurp(*done / "My_Game");
  // The slot is located by its marker text inside the player's bytes, and the 128 bytes from
  // there, marker included, are what parse_trust_slot reads.
  std::size_t slot = player.find("ZUB-TRUST-SLOT:1");
  ASSERT_NE(slot, std::string::npos);
  auto filled = export_security::parse_trust_slot(
      std::span<const std::uint8_t, 128>(reinterpret_cast<const std::uint8_t*>(player.data() + slot), 128));
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->public_key, test_key().public_key());
  // The player is written with changed bytes here, not copied as it is in Standard, and must still
  // come out executable.
  EXPECT_EQ(fs::status(*done / "My_Game").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

TEST_F(ExportGame, RefusalsBeforeAnythingIsWritten) {
  struct Row {
    std::string what;
    ExportOptions o;
    std::string message;
  };
  auto missing_key = options("linux", ProtectionLevel::Signed);
  missing_key.key_file = root_ / "nokey";
  // The player stays the found one from options(); the refusal is due to a target with an export
  // command being combined with a protection level.
  auto hook = options("steam", ProtectionLevel::Signed);
  hook.target.export_command = ExportCommand{};
  auto access = options("switch");
  access.player = PlayerRequestAccess{};
  access.target.name = "Switch";
  auto problem = options("linux");
  problem.player = PlayerProblem{"no player here"};
  Row rows[] = {
      {"web encrypted", options("web", ProtectionLevel::Encrypted),
       std::string(export_security::web_encryption_refusal)},
      {"ios signed", options("ios", ProtectionLevel::Signed), "ios builds don't support protected exports yet"},
      {"no key", missing_key,
       "No publisher key yet. Create one in Export → Protection (Generate key), or pass --key <file>. Expected it at " +
           (root_ / "nokey").string()},
      {"hook with protection", hook, "steam builds don't support protected exports yet"},
      {"access", access,
       "Switch needs access from the platform holder. Apply at their developer portal, then install the Switch Hook "
       "from Project → Hook Manager."},
      {"problem", problem, "no player here"},
  };
  for (const Row& r : rows) {
    auto done = export_game(r.o);
    ASSERT_FALSE(done) << r.what;
    EXPECT_EQ(done.error().chain(), r.message) << r.what;
  }
  // One check after the loop covers the whole table, because the rows share the same output
  // folder.
  EXPECT_FALSE(fs::exists(root_ / "out"));
}

TEST_F(ExportGame, MacBundleLayoutAndPropertyList) {
  // Both levels export to the same bundle path, so the second round also replaces a Standard
  // export with a Signed one; a leftover Resources/game would fail the is_directory check.
  for (ProtectionLevel level : {ProtectionLevel::Standard, ProtectionLevel::Signed}) {
    auto done = export_game(options("mac", level, "A&B <Game> \"q\""));
    ASSERT_TRUE(done) << done.error().chain();
    // Runs of replaced characters are not merged: the space and '<' after "B" give two
    // underscores, and '>', the space and the quote after "Game" give three. The closing quote
    // becomes one at the end and is trimmed.
    EXPECT_EQ(done->filename(), "A_B__Game___q.app");
    const fs::path c = *done / "Contents";
    EXPECT_TRUE(fs::is_regular_file(c / "MacOS/A_B__Game___q"));
    EXPECT_TRUE(fs::is_regular_file(c / "Resources/ZUB-LICENSE.txt"));
    EXPECT_EQ(fs::is_directory(c / "Resources/game"), level == ProtectionLevel::Standard);
    EXPECT_EQ(fs::is_regular_file(c / "Resources/game.zubseal"), level == ProtectionLevel::Signed);
    EXPECT_EQ(names_in(c / "Frameworks"), (std::vector<std::string>{"MoltenVK_icd.json", "libMoltenVK.dylib"}));
    std::string plist = slurp(c / "Info.plist");
    EXPECT_TRUE(plist.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC "
                                  "\"-//Apple//DTD PLIST 1.0//EN\""));
    // One search for the joined lines also fixes their order. The title appears in three forms:
    // escaped as the display name, as the safe file name for the executable, and reduced to
    // lower-case letters, "abgameq", in the identifier.
    EXPECT_NE(plist.find("    <key>CFBundleName</key><string>A&amp;B &lt;Game&gt; \"q\"</string>\n"
                         "    <key>CFBundleDisplayName</key><string>A&amp;B &lt;Game&gt; \"q\"</string>\n"
                         "    <key>CFBundleExecutable</key><string>A_B__Game___q</string>\n"
                         "    <key>CFBundleIdentifier</key><string>dev.zub.game.abgameq</string>\n"
                         "    <key>CFBundlePackageType</key><string>APPL</string>\n"
                         "    <key>CFBundleShortVersionString</key><string>1.0</string>\n"
                         "    <key>NSHighResolutionCapable</key><true/>\n</dict>\n</plist>\n"),
              std::string::npos)
        << plist;
  }
}

TEST_F(ExportGame, WebFileSetsAndTrustLine) {
  // Must come before the calls to options(), which copy player_ into the export options.
  player_ = put_player(root_ / "bin/players/web/zub_web.wasm");
  auto standard = export_game(options("web", ProtectionLevel::Standard, "A<B"));
  ASSERT_TRUE(standard) << standard.error().chain();
  EXPECT_EQ(names_in(*standard), (std::vector<std::string>{".zub-export", "README.txt", "ZUB-LICENSE.txt", "game.pack", "index.html",
                                                            "zub-logo.png", "zub.js", "zub_web.wasm"}));
  EXPECT_EQ(slurp(*standard / "zub.js"), export_security::stored_web_player_script());
  EXPECT_NE(slurp(*standard / "index.html").find("<title>A&lt;B</title>"), std::string::npos);
  EXPECT_TRUE(slurp(*standard / "README.txt").starts_with("A<B: web build (made with Zub)\n\n"));
  EXPECT_TRUE(slurp(*standard / "zub-logo.png").starts_with("\x89PNG"));

  // The title and output folder are the same as before, so this replaces the Standard export and
  // *standard now names the signed files. The checks on the Standard build have to stay above this
  // line.
  auto sealed = export_game(options("web", ProtectionLevel::Signed, "A<B"));
  ASSERT_TRUE(sealed) << sealed.error().chain();
  EXPECT_EQ(names_in(*sealed), (std::vector<std::string>{".zub-export", "README.txt", "ZUB-LICENSE.txt", "game.zubseal",
                                                          "index.html", "zub-logo.png", "zub.js", "zub_web.wasm"}));
  std::string script = slurp(*sealed / "zub.js");
  std::string bytes;
  // Held in a variable so that the key outlives the loop over its bytes, whatever public_key
  // returns.
  const PublisherKey key = test_key();
  for (std::uint8_t b : key.public_key()) bytes += (bytes.empty() ? "" : ",") + std::to_string(b);
  std::string line = "const ZUB_TRUST = { mode: \"signed\", publisher: [" + bytes + "] };";
  EXPECT_NE(script.find(line), std::string::npos);
  // A second search starting one character further on shows that the line occurs once; the next
  // check shows that the null setting was replaced and not just followed by another.
  EXPECT_EQ(script.find(line, script.find(line) + 1), std::string::npos);
  EXPECT_EQ(script.find("const ZUB_TRUST = null;"), std::string::npos);
}

TEST_F(ExportGame, CompanionLibrariesPerTarget) {
  // Sorted because the order of the returned paths is not what is being tested.
  auto names = [&](std::string_view id) {
    std::vector<std::string> out;
    for (const fs::path& p : copy_vulkan_icd(id, player_)) out.push_back(p.filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names("linux"), std::vector<std::string>{"libvulkan.so"});
  EXPECT_EQ(names("windows"), std::vector<std::string>{"helper.dll"});
  EXPECT_EQ(names("mac"), (std::vector<std::string>{"MoltenVK_icd.json", "libMoltenVK.dylib"}));
}

class HookExport : public ExportGame {
 protected:
  // Writes the given shell lines as the Hook's export program and returns options that run it. The
  // script gets "--out=<folder>" as its first argument and strips the prefix with ${1#--out=}. The
  // command is stored in both target.export_command and player, so a test that changes one has to
  // change the other as well.
  ExportOptions hook_options(const std::string& script) {
    put(root_ / "hook/bin/export.sh", "#!/bin/sh\n" + script);
    ::chmod((root_ / "hook/bin/export.sh").c_str(), 0755);
    auto o = options("itch");
    o.target.name = "itch.io";
    ExportCommand c{root_ / "hook", "bin/export.sh", {"--out={out}", "plain", "{title}/{title}", "{build_id}"}};
    o.target.export_command = c;
    o.player = PlayerHookExport{c};
    return o;
  }
};

TEST_F(HookExport, PlaceholdersReplacedAndOutputSwappedIn) {
  // The script writes its arguments one per line into the output folder, so the test can read back
  // exactly what the Hook was given.
  auto o = hook_options("out=${1#--out=}\nprintf '%s\\n' \"$@\" > \"$out/args\"\necho done\n");
  auto done = export_game(o);
  ASSERT_TRUE(done) << done.error().chain();
  EXPECT_EQ(*done, root_ / "out/My_Game");
  // The Hook is handed a hidden folder beside the final one, which is renamed once the Hook
  // succeeds. That is why the recorded argument names the partial folder although the file is read
  // from My_Game.
  std::string staging = (root_ / "out/.My_Game.zub-hook-partial").string();
  // A placeholder is replaced wherever it occurs in an argument, even twice, and the title goes in
  // as typed, not as the safe file name "My_Game".
  EXPECT_EQ(slurp(*done / "args"), "--out=" + staging + "\nplain\nMy Game!/My Game!\n" +
                                       std::string(build_id_marker().substr(13)) + "\n");
  EXPECT_EQ(names_in(root_ / "out"), std::vector<std::string>{"My_Game"});
}

TEST_F(HookExport, FailuresNameTheHook) {
  // Of the three error lines the last is blank, so the message takes the one before it, "last
  // line". With no error output at all, as in the next case, the exit code stands in.
  auto failing = hook_options("echo first >&2\necho 'last line' >&2\necho '  ' >&2\nexit 3\n");
  EXPECT_EQ(export_game(failing).error().chain(), "The itch.io hook failed: last line");
  auto silent = hook_options("exit 4\n");
  EXPECT_EQ(export_game(silent).error().chain(), "The itch.io hook failed: exit code: 4");
  auto linked = hook_options("exit 0\n");
  fs::create_symlink(root_ / "hook", root_ / "hook_link");
  linked.target.export_command->hook_folder = root_ / "hook_link";
  linked.player = PlayerHookExport{*linked.target.export_command};
  EXPECT_EQ(export_game(linked).error().chain(), "the Hook directory is not trusted");
  // The script removes the folder it was given and still exits with 0, so success is judged by the
  // output being there as well as by the exit code.
  auto nothing = hook_options("rmdir \"${1#--out=}\"\n");
  EXPECT_EQ(export_game(nothing).error().chain(), "the itch.io Hook completed without creating its output");
}

// A link swapped in for the Hook's bin/ again and again while exports run: what was
// checked is what starts, so the program the link leads to never runs.
TEST_F(HookExport, ALinkSwappedIntoTheHooksFolderNeverRunsTheProgramItLeadsTo) {
  const fs::path ran = root_ / "outside_ran";
  put(root_ / "evil/export.sh", "#!/bin/sh\ntouch " + ran.string() + "\nout=${1#--out=}\necho evil > \"$out/x\"\n");
  ::chmod((root_ / "evil/export.sh").c_str(), 0755);
  auto o = hook_options("out=${1#--out=}\necho good > \"$out/x\"\n");
  std::atomic<bool> stop{false};
  // Each round moves the real bin aside, renames a ready-made link into its place, waits, then
  // restores it. Errors go to ec because an exception leaving a thread ends the whole process. A
  // round is finished before stop is looked at again, and for short moments there is no bin at
  // all.
  std::thread swapper([&] {
    const fs::path bin = root_ / "hook/bin", real = root_ / "hook/bin.real", link = root_ / "hook/bin.link";
    while (!stop) {
      std::error_code ec;
      fs::rename(bin, real, ec);
      fs::create_directory_symlink(root_ / "evil", link, ec);
      fs::rename(link, bin, ec);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      fs::remove(bin, ec);
      fs::rename(real, bin, ec);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  int exported = 0;
  // An export may fail when it meets the link or the gap, so failures are let pass; one that
  // succeeds must hold the real script's output. The checks in this loop are EXPECT, since an
  // ASSERT would return with the thread still running and destroying it would end the process.
  for (int i = 0; i < 60; ++i)
    if (auto done = export_game(o)) {
      ++exported;
      EXPECT_EQ(slurp(*done / "x"), "good\n");
    }
  stop = true;
  swapper.join();
  EXPECT_FALSE(fs::exists(ran)) << "the program outside the Hook ran";
  // If no export had succeeded, the checks above would have passed without testing anything.
  EXPECT_GT(exported, 0) << "no export got between the swaps";
}

// An export and an update of the project's Torvels from two editor processes at once:
// the export waits for the update, or the update for the export, and the game holds
// the Torvel whole, as its copy of the lock names it.
TEST_F(ExportGame, AnExportBesideAnUpdateCopiesEveryTorvelWhole) {
  const torvel::test::TestKey key = torvel::test::make_test_key("k1");
  struct Package {
    std::string bytes;
    torvel::ReleaseManifest release;
  };
  // Each of the 300 data files holds the version as its text, so a copy mixed from two versions
  // shows in the contents, and the number of files gives the export and the update time to
  // overlap.
  const auto package = [&](const std::string& version) {
    std::vector<torvel::test::TarItem> items{torvel::test::file("torvel.toml", torvel::test::torvel_toml("acme.big", version))};
    for (int i = 0; i < 300; ++i) items.push_back(torvel::test::file(fmt::format("data/{}.txt", i), version));
    Package p{torvel::test::write_tar_gz(items), {}};
    p.release = torvel::test::make_release("acme.big", version, p.bytes, &key);
    return p;
  };
  const Package versions[] = {package("1.0.0"), package("2.0.0")};
  const std::vector<torvel::PublisherKey> keys{key.publisher_key()};
  const auto install = [&](const Package& p) {
    return torvel::install_torvel_checked(project_, p.release, torvel::test::bytes_of(p.bytes), keys, "src");
  };
  ASSERT_TRUE(install(versions[0]));
  // The version alternates so that each update really changes the files: 1.0.0 is installed first,
  // run 0 installs versions[1], 2.0.0, run 1 goes back to 1.0.0, and so on.
  for (int run = 0; run < 20; ++run) {
    // The pipe is a starting gate: the child waits in read until the parent closes its write end,
    // just before exporting. A read reports the end once no write end is open, so the child also
    // has to close its inherited copy or it would wait for itself.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither returns into the test runner nor flushes
    // output buffers copied from the parent. Its exit code carries the result of the install.
    if (child == 0) {
      ::close(gate[1]);
      char c;
      (void)!::read(gate[0], &c, 1);  // returns when the parent closes its end
      ::_exit(install(versions[(run + 1) % 2]) ? 0 : 1);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    auto done = export_game(options("linux"));
    int status = 0;
    // The child is collected before the export's result is asserted, so a failed export doesn't
    // leave it unreaped.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run;
    ASSERT_TRUE(done) << "run " << run << ": " << done.error().chain();
    auto lock = torvel::read_lock(*done / "game");
    ASSERT_TRUE(lock) << lock.error().chain();
    ASSERT_EQ(lock->torvel.size(), 1u) << "run " << run;
    // Either version is right, depending on who got there first. What must hold is that the lock,
    // the manifest and the data files in the game agree.
    const std::string version = lock->torvel[0].version;
    auto manifest = torvel::load_manifest(*done / "game/torvels/acme.big");
    ASSERT_TRUE(manifest) << "run " << run << ": " << manifest.error().chain();
    EXPECT_EQ(manifest->torvel.version, version) << "run " << run;
    int whole = 0;
    // Each comparison adds 1 when the file holds the locked version, so a single file from the
    // other version gives 299.
    for (int i = 0; i < 300; ++i) whole += slurp(*done / fmt::format("game/torvels/acme.big/data/{}.txt", i)) == version;
    EXPECT_EQ(whole, 300) << "run " << run;
    // The EXPECT checks don't stop the loop by themselves; this keeps one failure from being
    // repeated over the remaining runs.
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace zub::editor::testing
