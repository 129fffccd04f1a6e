// The editor's headless key creation and export, run as the real program, and the
// exported player run on what the export wrote.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "export_test_support.hpp"
#include "process.hpp"
#include "zub/editor/export/export_game.hpp"

namespace zub::editor::testing {
namespace {

using player::testing::Outcome;

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    out.emplace_back(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  }
  return out;
}

std::string last_line(std::string_view text) {
  auto lines = lines_of(text);
  return lines.empty() ? std::string() : lines.back();
}

unsigned mode_of(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

class ExportProgram : public ::testing::Test {
 protected:
  void SetUp() override { root_ = fresh_folder("zub_export_program_test"); }
  void TearDown() override { fs::remove_all(root_); }
  Outcome editor(std::vector<std::string> args) {
    // Settings (and the default key) stay inside the test's folder.
    return player::testing::run({ZUB_EDITOR, std::move(args), root_,
                                 {{"XDG_CONFIG_HOME", (root_ / "config").string()}, {"SPDLOG_LEVEL", "off"}}});
  }
  Outcome play(const fs::path& game, std::vector<std::string> args) {
    return player::testing::run({game, std::move(args), game.parent_path(), {{"SPDLOG_LEVEL", "off"}}});
  }
  fs::path root_;
};

TEST_F(ExportProgram, NewKeyFileModesAndASecondRun) {
  const fs::path key = root_ / "deep/keys/publisher.key";
  Outcome made = editor({"--new-key", key.string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  auto line = lines_of(made.out);
  ASSERT_EQ(line.size(), 1u);
  const std::string prefix = "Created publisher key " + key.string() + " (";
  ASSERT_TRUE(line[0].starts_with(prefix)) << line[0];
  std::string id = line[0].substr(prefix.size());
  ASSERT_EQ(id.size(), 20u);
  EXPECT_EQ(id[4], '-');
  EXPECT_EQ(id.back(), ')');
  const std::string text = slurp(key);
  auto file_lines = lines_of(text);
  ASSERT_EQ(file_lines.size(), 4u);
  EXPECT_EQ(file_lines[0], "zub-publisher-key-v1");
  EXPECT_EQ(file_lines[2], "# public: " + id.substr(0, 19));
  EXPECT_EQ(mode_of(key), 0600u);
  EXPECT_EQ(mode_of(root_ / "deep/keys"), 0700u);
  EXPECT_EQ(mode_of(root_ / "deep"), 0700u);

  Outcome again = editor({"--new-key", key.string()});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_TRUE(again.err.starts_with("zub-editor: creating " + key.string() + ": ")) << again.err;
  EXPECT_EQ(slurp(key), text);
}

class SampleExport : public ExportProgram {
 protected:
  void SetUp() override {
    ExportProgram::SetUp();
    key_ = root_ / "keys/publisher.key";
    ASSERT_EQ(editor({"--new-key", key_.string()}).exit_code, 0);
  }
  fs::path sample() const { return fs::path(ZUB_SOURCE_DIR) / "samples/courtyard"; }
  fs::path key_;
};

TEST_F(SampleExport, SignedLinuxExportRendersAndRefusesAChangedPayload) {
  const fs::path out = root_ / "out";
  Outcome o = editor({sample().string(), "--export", out.string(), "--platform", "linux", "--protect", "signed",
                      "--key", key_.string()});
  ASSERT_EQ(o.exit_code, 0) << o.err;
  const fs::path game = out / "Courtyard";
  EXPECT_EQ(o.out, "Exported to " + game.string() + "\n");
  EXPECT_TRUE(fs::is_regular_file(game / "ZUB-LICENSE.txt"));
  EXPECT_FALSE(fs::exists(game / "game"));
  std::string seal = slurp(game / "game.zubseal");
  for (const std::string& meta : std::vector<std::string>{
           "platform=linux", "zub=0.1.5", "build=" + std::string(build_id_marker().substr(13))})
    EXPECT_NE(seal.find(meta), std::string::npos) << meta;
  EXPECT_EQ(fs::directory_iterator(out)->path(), game);  // no staging or old folder

  Outcome shot = play(game / "Courtyard", {"--screenshot", (root_ / "shot.png").string(), "--frames", "2", "--size",
                                           "64x48"});
  ASSERT_EQ(shot.exit_code, 0) << shot.err;
  EXPECT_TRUE(slurp(root_ / "shot.png").starts_with("\x89PNG"));

  seal[seal.size() / 2] ^= 0x01;
  put(game / "game.zubseal", seal);
  Outcome refused = play(game / "Courtyard", {"--screenshot", (root_ / "bad.png").string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "zub-player: the game data's signature is invalid (the files were changed)\n");
}

TEST_F(SampleExport, CompanionLibrariesTravelWithACopiedPlayer) {
  // The build links statically, so a stand-in library stands beside a copy of the player.
  fs::create_directories(root_ / "bin");
  fs::copy_file(ZUB_PLAYER, root_ / "bin/zub-player");
  put(root_ / "bin/libstand-in.so", "not really a library");
  ExportOptions o;
  o.player = PlayerFound{root_ / "bin/zub-player"};
  o.editor_folder = root_ / "bin";
  o.project_folder = sample();
  o.title = "Courtyard";
  o.output_folder = root_ / "out";
  o.key_file = key_;
  o.protection = ProtectionLevel::Signed;
  auto done = export_game(o);
  ASSERT_TRUE(done) << done.error().chain();
  EXPECT_EQ(slurp(*done / "libstand-in.so"), "not really a library");
  Outcome shot = play(*done / "Courtyard", {"--screenshot", (root_ / "shot.png").string(), "--frames", "1", "--size",
                                            "32x32"});
  EXPECT_EQ(shot.exit_code, 0) << shot.err;
}

TEST_F(SampleExport, KeyFileRefusalsAndEncryptedWeb) {
  put(root_ / "bom.key", "\xEF\xBB\xBFzub-publisher-key-v1\n" + lines_of(slurp(key_))[3] + "\n");
  Outcome bom = editor({sample().string(), "--export", (root_ / "out").string(), "--platform", "linux", "--protect",
                        "signed", "--key", (root_ / "bom.key").string()});
  EXPECT_EQ(bom.exit_code, 1);
  EXPECT_EQ(last_line(bom.err), "zub-editor: not a Zub publisher key file");

  // CR LF line ends, spaces and extra comments read back the same key: the export's
  // player carries the same public key as one made with the original file.
  auto lines = lines_of(slurp(key_));
  put(root_ / "crlf.key", "# mine\r\n  " + lines[0] + "  \r\n\r\n# more\r\n" + lines[3] + "\r\n");
  std::string players[2];
  for (int i = 0; i < 2; ++i) {
    fs::path key = i == 0 ? key_ : root_ / "crlf.key";
    fs::path out = root_ / ("out" + std::to_string(i));
    Outcome o = editor({sample().string(), "--export", out.string(), "--platform", "linux", "--protect", "signed",
                        "--key", key.string()});
    ASSERT_EQ(o.exit_code, 0) << o.err;
    players[i] = slurp(out / "Courtyard/Courtyard");
  }
  EXPECT_EQ(players[0], players[1]);

  Outcome web = editor({sample().string(), "--export", (root_ / "web").string(), "--platform", "web", "--protect",
                        "encrypted"});
  EXPECT_EQ(web.exit_code, 1);
  EXPECT_TRUE(last_line(web.err).starts_with("zub-editor: Web builds can't be encrypted: ")) << web.err;
  EXPECT_FALSE(fs::exists(root_ / "web"));
}

}  // namespace
}  // namespace zub::editor::testing
