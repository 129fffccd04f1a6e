// The player lookup: the build-id marker search, the candidate folders with their
// messages, and the rebuild from a source build through a stand-in build tool.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include <gtest/gtest.h>

#include "export_test_support.hpp"
#include "scoped_env.hpp"
#include "zub/editor/error_context.hpp"
#include "zub/editor/export/export_game.hpp"

namespace zub::editor::testing {
namespace {

class PlayerLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fresh_folder("zub_player_lookup_test");
    editor_ = root_ / "build/editor";
    fs::create_directories(editor_);
  }
  void TearDown() override { fs::remove_all(root_); }
  // Makes root/build look like a CMake build folder of the engine.
  void make_source_build() {
    put(root_ / "build/CMakeCache.txt", "# cache\n");
    fs::create_directories(root_ / "build/player");
  }
  test_support::ScopedEnv env;
  fs::path root_, editor_;
};

// Has the form and length of a real marker, 13 characters of prefix and 16 hex digits, so only the
// digits can tell the two builds apart.
const std::string other_marker = "zub-build-id:0123456789abcdef";

TEST_F(PlayerLookupTest, MarkerSearch) {
  const std::string marker(build_id_marker());
  // The "28 bytes" row below relies on this length: it cuts off exactly the last character.
  ASSERT_EQ(marker.size(), 29u);
  ASSERT_NE(marker, other_marker);
  struct Row {
    std::string what, bytes;
    bool matches;
  };
  // In the "across pieces" row the filler is 10 bytes short of 4 MiB, so 10 bytes of the marker
  // end the first piece and the other 19 begin the next. A search that looked at each piece alone
  // would miss it.
  const Row rows[] = {
      {"exactly the marker", marker, true},
      {"28 bytes", marker.substr(0, 28), false},
      {"ends at the last byte", std::string(1000, 'x') + marker, true},
      {"another build", "head " + other_marker + " tail", false},
      // Across the 4 MiB pieces the file is read in.
      {"across pieces", std::string((std::size_t{4} << 20) - 10, 'y') + marker + "zz", true},
      {"empty", "", false},
  };
  for (const Row& r : rows) {
    put(root_ / "f", r.bytes);
    EXPECT_EQ(player_matches_editor(root_ / "f"), r.matches) << r.what;
  }
  // A missing file and a folder both count as no match, without an exception.
  EXPECT_FALSE(player_matches_editor(root_ / "missing"));
  EXPECT_FALSE(player_matches_editor(root_));
}

TEST_F(PlayerLookupTest, DesktopAndWebCandidates) {
  HookEntry linux{.id = "linux", .name = "Linux"};
  HookEntry mac{.id = "mac", .name = "macOS"};
  HookEntry web{.id = "web", .name = "Web"};
  // Looks the player up anew on each call, so a file put in place between two calls changes the
  // answer.
  auto message = [&](const HookEntry& t) {
    auto r = find_export_player(t, editor_, std::nullopt);
    auto* p = std::get_if<PlayerProblem>(&r);
    return p ? p->message : std::string("(not a problem)");
  };
  EXPECT_EQ(message(linux), "zub-player is missing next to the editor. Reinstall Zub.");
  EXPECT_EQ(message(mac), "Zub needs its macOS player to build this. Copy zub-player from the Zub macOS release into " +
                              (editor_ / "players/mac").string() + ", or export from Zub running on macOS.");
  EXPECT_EQ(message(web), "Zub's web player (zub_web.wasm) is missing from " + (editor_ / "players/web").string() +
                              ". Reinstall Zub.");
  // A player with a foreign marker is reported as another version, not as missing, and the message
  // names the folder to replace it in.
  put_player(editor_ / "players/mac/zub-player", other_marker);
  EXPECT_EQ(message(mac), "The macOS player found next to Zub was built from a different Zub version. Replace it "
                          "with the zub-player from this Zub release (in " +
                              (editor_ / "players/mac").string() + ").");
  put_player(editor_ / "../share/zub/players/web/zub_web.wasm", other_marker);
  EXPECT_TRUE(message(web).starts_with("The web player (zub_web.wasm) next to Zub was built from a different"));
  // The foreign player is still in players/mac. Finding this one proves that a mismatch in one
  // folder doesn't end the search.
  put_player(editor_ / "../Resources/players/mac/zub-player");
  auto found = find_export_player(mac, editor_, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<PlayerFound>(found));
  // Paths compare by their text, so the result must keep the ".." as the lookup joined it.
  EXPECT_EQ(std::get<PlayerFound>(found).path, editor_ / "../Resources/players/mac/zub-player");
}

// No descriptor left for the look-up (the editor's web-play server once took them
// all): a player there is reported as unreadable with the reason, never as a player of
// another version or a missing one.
TEST_F(PlayerLookupTest, AnUnreadablePlayerIsReportedAsUnreadable) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers test memory through a pipe, which this test leaves no descriptor for";
#endif
  struct Row {
    HookEntry target;
    fs::path player;
    std::string what;
  };
  const Row rows[] = {
      {{.id = "linux", .name = "Linux"}, editor_ / "zub-player", "Linux player"},
      {{.id = "mac", .name = "macOS"}, editor_ / "players/mac/zub-player", "macOS player"},
      {{.id = "web", .name = "Web"}, editor_ / "players/web/zub_web.wasm", "web player"},
  };
  for (const Row& r : rows) {
    // The marker is foreign on purpose: if the file could be read after all, the message would
    // speak of another version and the check below would fail.
    put_player(r.player, other_marker);
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
    // POSIX hands out the lowest free number, so dup tells which one the next open would get; it
    // is closed again at once.
    const int next = ::dup(0);  // the lowest free descriptor
    ASSERT_GE(next, 0);
    ::close(next);
    rlimit none = was;
    // A new descriptor must be below the soft limit. If the lowest free one is 5, a limit of 5
    // leaves 0 to 4 open and lets no further file be opened. The hard limit stays as it was, so
    // the old soft limit can be restored.
    none.rlim_cur = static_cast<rlim_t>(next);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    // Nothing but the lookup runs under the lowered limit. It is restored before the checks, which
    // may need descriptors themselves.
    const PlayerLookup found = find_export_player(r.target, editor_, std::nullopt);
    ::setrlimit(RLIMIT_NOFILE, &was);
    const auto* problem = std::get_if<PlayerProblem>(&found);
    ASSERT_TRUE(problem) << r.what;
    EXPECT_EQ(problem->message, "The " + r.what + " " + r.player.string() + " can't be read: " +
                                    io_error(std::make_error_code(std::errc::too_many_files_open)).chain());
    fs::remove(r.player);
  }
}

TEST_F(PlayerLookupTest, EntriesThatNeedNoPlayer) {
  ExportCommand command{root_ / "hook", "bin/x", {}};
  // Has both an export command and request access. The command wins when no project is given; with
  // the project below it is ignored, and the access setting decides.
  HookEntry hooked{.id = "itch", .name = "itch.io", .access = HookAccess::request, .export_command = command};
  EXPECT_TRUE(std::holds_alternative<PlayerHookExport>(find_export_player(hooked, editor_, std::nullopt)));
  // A project without the Hook manager Torvel does not run Hook programs.
  fs::create_directories(root_ / "project");
  EXPECT_TRUE(std::holds_alternative<PlayerRequestAccess>(find_export_player(hooked, editor_, root_ / "project")));
  // The planned state comes before any search for a player file, even for linux, and the entry's
  // summary becomes the message.
  HookEntry planned{.id = "linux", .name = "Linux", .access = HookAccess::planned, .summary = "Soon."};
  auto r = find_export_player(planned, editor_, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<PlayerUnsupported>(r));
  EXPECT_EQ(std::get<PlayerUnsupported>(r).message, "Soon.");
  HookEntry xbox{.id = "xbox", .name = "Xbox"};
  EXPECT_EQ(std::get<PlayerUnsupported>(find_export_player(xbox, editor_, std::nullopt)).message,
            "Xbox builds need the platform holder's licensed SDK and developer program, which Zub can't include.");
}

// Goes through the whole rebuild: the lookup offers it, the command is formed, the tool runs, and
// the result is looked up again. The later rounds swap the tool for ones that fail, write a wrong
// player or don't exist.
TEST_F(PlayerLookupTest, RebuildFromASourceBuildThroughTheBuildTool) {
  make_source_build();
  HookEntry linux{.id = "linux", .name = "Linux"};
  auto r = find_export_player(linux, editor_, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<PlayerBuildFromSource>(r));
  const fs::path player = root_ / "build/player/zub-player";
  EXPECT_EQ(std::get<PlayerBuildFromSource>(r).path, player);
  auto command = build_player_from_source(editor_, false);
  ASSERT_TRUE(command);
  // These arguments reach the script in this order, so its $2 is the build folder.
  EXPECT_EQ(command->args, (std::vector<std::string>{"--build", (root_ / "build").string(), "--target", "zub-player"}));
  EXPECT_FALSE(build_player_from_source(editor_, true));  // the web player is never rebuilt

  // A stand-in build tool that writes a player of this build, reading nothing from its input.
  const fs::path tool = root_ / "fake-cmake";
  // read succeeds only if a line arrives, so the script exits with 9 unless its input is empty.
  // Otherwise it writes the marker between an x and a y.
  put(tool, "#!/bin/sh\nif read line; then echo 'stdin was not empty' >&2; exit 9; fi\nprintf 'x" +
                std::string(build_id_marker()) + "y' > \"$2/player/zub-player\"\n");
  fs::permissions(tool, fs::perms::owner_all);
  env.set("ZUB_CMAKE", tool);
  auto rebuilt = rebuild_player(editor_, false, player);
  ASSERT_TRUE(rebuilt) << rebuilt.error().chain();
  EXPECT_TRUE(std::holds_alternative<PlayerFound>(find_export_player(linux, editor_, std::nullopt)));

  // Of the three lines on stderr the last one that isn't blank is reported: the empty line is
  // skipped and "compiling" is left out.
  put(tool, "#!/bin/sh\necho 'compiling' >&2\necho 'error: it broke' >&2\necho >&2\nexit 2\n");
  EXPECT_EQ(rebuild_player(editor_, false, player).error().chain(), "Building zub-player failed: error: it broke");
  // This tool exits with success but writes no marker, so a good exit status alone must not be
  // accepted.
  put(tool, "#!/bin/sh\nprintf 'old' > \"$2/player/zub-player\"\n");
  EXPECT_EQ(rebuild_player(editor_, false, player).error().chain(),
            "the player still doesn't match the editor after rebuilding it");
  // A tool that can't be started gives a different error from one that fails: it begins with
  // "running" and the tool's path.
  env.set("ZUB_CMAKE", root_ / "no-such-tool");
  auto missing = rebuild_player(editor_, false, player);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().chain().starts_with("running " + (root_ / "no-such-tool").string())) << missing.error().chain();
}

TEST_F(PlayerLookupTest, ARebuildThatStillDoesNotMatchCreatesNoStaging) {
  make_source_build();
  // Reports success without writing anything, so no player exists after the rebuild.
  put(root_ / "fake-cmake", "#!/bin/sh\nexit 0\n");
  fs::permissions(root_ / "fake-cmake", fs::perms::owner_all);
  env.set("ZUB_CMAKE", root_ / "fake-cmake");
  ExportOptions o;
  // Passes the lookup's answer straight in, so export_game has to do the rebuild itself.
  o.player = PlayerBuildFromSource{root_ / "build/player/zub-player"};
  o.editor_folder = editor_;
  o.project_folder = root_ / "game";  // beside the output folder: one inside the project is refused
  fs::create_directories(o.project_folder);
  o.title = "T";
  o.output_folder = root_ / "out";
  EXPECT_EQ(export_game(o).error().chain(), "the player still doesn't match the editor after rebuilding it");
  // The rebuild and its check must come before the output folder is made, so a failed export
  // leaves nothing there.
  EXPECT_FALSE(fs::exists(root_ / "out"));
}

}  // namespace
}  // namespace zub::editor::testing
