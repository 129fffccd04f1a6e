// The Torvel manager window as a user reaches it: frames of the real window in a
// headless context against the loopback test registry, clicks at the centres of the
// recorded marks, the jobs on their own threads and their answers drained per frame.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "file_size_limit.hpp"
#include "package_writer.hpp"
#include "scoped_env.hpp"
#include "test_registry.hpp"
#include "zub/editor/sign_in_token.hpp"
#include "zub/editor/torvel_manager/torvel_manager.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/torvel/install.hpp"
#include "zub/resource/export_mark.hpp"
#include "zub/torvel/lock.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;
namespace tt = torvel::test;

// A made-up token of 44 characters, the prefix and 40 times 'k'. The fixture's sign_in and the
// token cache test at the end both write it to a token file.
const std::string token = "zub_" + std::string(40, 'k');

// Each test gets its own project folder, its own APPDATA and its own registry, so nothing carries
// over but the sign-in token cache, which outlives the fixture and is reset by hand. The helpers
// build on one another: install_from_window uses select, select uses click and frames_until, and
// those two go through draw, where the jobs' answers reach the manager.
class TorvelManagerTest : public ::testing::Test {
 protected:
  // The order matters: the game folder has to exist before a stream can create zub.project in it,
  // and both variables are set before the project is opened. A failed ASSERT here makes gtest skip
  // the test body.
  void SetUp() override {
    std::random_device rd;
    // A random number in the name keeps tests that run at the same time out of each other's
    // folders.
    root = fs::temp_directory_path() / ("zub_torvel_manager_" + std::to_string(rd()));
    fs::create_directories(root / "game");
    env.set("APPDATA", root / "appdata");
    // Points the window's registry requests at the loopback server, which picked its address when
    // the fixture was built.
    env.set("ZUB_TORVEL_API", registry.base());
    std::ofstream(root / "game/zub.project") << "[project]\ntitle = \"Moth Garden\"\n";
    auto opened = state().open_project(root / "game");
    ASSERT_TRUE(opened) << opened.error().chain();
    // The cache lives outside the fixture, so a token read by an earlier test in this process
    // could still be in it.
    sign_in_token_cache() = {};
  }
  void TearDown() override {
    sign_in_token_cache() = {};
    // The error_code overload doesn't throw, so a folder that can't be removed doesn't fail a test
    // that has passed.
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  EditorState& state() { return *h.state; }
  // Signing in is just a token file in this test's APPDATA; no sign-in flow runs. The stream is a
  // temporary, so the file is written and closed when the statement ends.
  void sign_in() {
    fs::create_directories(root / "appdata/Zub");
    std::ofstream(root / "appdata/Zub/quib_token") << token << "\n";
  }
  // What publish put in the registry, kept so that a test can compare it with the installed
  // result, install it without the window or serve its bytes in another way.
  struct Published {
    torvel::ReleaseManifest release;
    std::string package;
  };
  // Builds a manifest, packs it with an empty script, signs the release with the fixture's key and
  // registers it under that key. The publisher is the part of the id before the dot, so "loop.a"
  // is published by "loop". Publishing a second version of an id adds it beside the first.
  Published publish(const std::string& id, const std::string& version, std::string_view dependencies = "") {
    std::string toml = tt::torvel_toml(id, version, false, dependencies);
    const std::string publisher = id.substr(0, id.find('.'));  // the id's own
    // The 18 is the length of the text publisher = "acme" with its quotes, which torvel_toml has
    // to contain: if find came back empty-handed, replace would throw std::out_of_range.
    toml.replace(toml.find("publisher = \"acme\""), 18, fmt::format("publisher = \"{}\"", publisher));
    const std::string package = tt::write_tar_gz({tt::file("torvel.toml", toml), tt::file("runtime/main.zx", "")});
    // Signed after the publisher was put in, so the release describes the manifest that is really
    // in the package.
    Published out{tt::release_for(toml, package, &key), package};
    registry.publish_torvel(out.release, package, {key.publisher_key()});
    return out;
  }
  // Refreshes, selects the Torvel's row and waits for its releases.
  void select(const std::string& id) {
    // The refresh makes the window ask again, so a version published after it was opened shows up.
    // The cycle test depends on this for loop.a 2.0.0.
    click("torvel_refresh");
    EXPECT_TRUE(frames_until([&] { return manager.listing.loaded(); }));
    click("torvel_row_" + id);
    // The releases arrive from a job, so frames are drawn until they are there. The draw after it
    // gives the log a frame with the details in it.
    EXPECT_TRUE(frames_until([&] { return manager.releases[id].loaded(); }));
    draw();
  }
  // The drawn line that starts with `start`, if any.
  const ui::DrawnText* drawn_starting(std::string_view start) const {
    // The pointer goes into log.entries, which draw clears, so read what it points to before the
    // next draw or click.
    for (const ui::DrawnText& t : log.entries)
      if (t.text.starts_with(start)) return &t;
    return nullptr;
  }
  // Selects the Torvel, picks `version` in the version list when one is given and
  // clicks the install button; the notice the job ends with.
  Notice install_from_window(const std::string& id, std::optional<std::string> version = std::nullopt) {
    select(id);
    if (version) {
      click("torvel_version");
      // The two escaped bytes are the UTF-8 middle dot, so for 2.0.0 the entry clicked reads
      // "2.0.0 · stable". A release on another channel would not be found by this text.
      h.click_text(log, *version + " \xC2\xB7 stable", [&] { draw(); }, {.draw_first = true});
      EXPECT_EQ(manager.chosen_version[id], *version);
    }
    click("torvel_install");
    // A notice alone is not enough: the job's answer also asks for a new installed list, and a
    // test that looked at manager.installed too early would see the old one.
    EXPECT_TRUE(frames_until([&] { return settled() && manager.notice; }));
    draw();
    // If the wait ran out there may be no notice. The EXPECT above has failed by then, and the
    // empty Notice saves reading an optional without a value.
    return manager.notice.value_or(Notice{});
  }

  // Draws one frame of the window and leaves just that frame's text in the log. Everything that
  // waits in these tests goes through here, because answers sent by the jobs are taken in while
  // the window is drawn.
  void draw() {
    log.clear();
    h.frame([&] {
      // Fixed place and size in every frame, so the centre of a mark recorded in one frame still
      // hits the same control in the next.
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({820, 700});
      // NoSavedSettings keeps ImGui from loading or storing a layout for this window, which could
      // differ from run to run.
      ImGui::Begin("torvels", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      torvel_manager_window(manager, state(), eui);
      ImGui::End();
    });
  }
  // Frames until `done` holds (the jobs answer over the channel), at most 4 s.
  template <class Done>
  bool frames_until(Done done) {
    for (int i = 0; i < 800; ++i) {
      // Drawn before the check, so done sees the state after this frame has taken in what the jobs
      // sent. A condition that already holds still costs one frame.
      draw();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // No install runs and the installed list shown is the newest asked for.
  bool settled() const { return !manager.progress && !manager.installed_loading(); }
  // Clicks and, as a user waits for the window to show what it did, draws until the
  // installed list the click asked for is shown.
  void click(std::string_view mark, bool wait_for_list = true) {
    // Marks are read from the last frame, so one is drawn first to have them match the present
    // state.
    draw();
    auto r = ui::ui_mark(h.ui, mark);
    // A missing mark ends this function only, not the test that called it. The mark is printed, as
    // the line number would be the same for every click.
    ASSERT_TRUE(r) << mark;
    h.click(r->center());
    draw();
    draw();
    draw();  // what the click changed, drawn
    // While an install runs the wait is left out, so that the test can look at the progress or
    // click Cancel.
    if (wait_for_list && !manager.progress) {
      EXPECT_TRUE(frames_until([&] { return !manager.installed_loading(); })) << mark;
    }
  }
  // Finds a text in the last frame drawn, null if it isn't there. As with drawn_starting, the
  // result is good until the next draw.
  const ui::DrawnText* drawn(std::string_view text) const { return log.find(text); }
  // What a merge from elsewhere does to the installed loop.a: its manifest now needs loop.b.
  void make_loop_a_need_loop_b() {
    const fs::path toml = root / "game/torvels/loop.a/torvel.toml";
    std::ifstream in(toml);
    // The whole text is read before the file is opened for writing, because opening an ofstream
    // empties the file.
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    std::ofstream(toml) << text << "\n[dependencies]\n\"loop.b\" = \">=1\"\n";
    // With the list its install there wrote, as the merge brings both.
    ASSERT_TRUE(resource::write_export_mark(root / "game/torvels/loop.a"));
  }

  // Declared first and so destroyed last: the environment set in SetUp stays in place until the
  // manager and the registry are gone.
  test_support::ScopedEnv env;
  ui::testing::UiHarness h{{1480, 900}};
  ui::DrawnTextLog log;
  EditorUi eui = new_editor_ui({}, {});
  TorvelManagerState manager;
  tt::TestRegistry registry;
  // Signs what publish releases, and its public half is what the registry lists for the publisher,
  // so these signatures hold.
  tt::TestKey key = tt::make_test_key("k1");
  fs::path root;
};

// The plain path through the window in one go: list, select, install, uninstall, with the texts a
// user reads checked at each stage.
TEST_F(TorvelManagerTest, OpeningListsTheRegistryAndInstallThenUninstallRemovesIt) {
  publish("acme.rain", "1.0.0");
  publish("acme.rain", "1.1.0");
  sign_in();
  open_torvel_manager(manager, state());
  ASSERT_TRUE(frames_until([&] { return manager.listing.loaded(); }));
  draw();
  ASSERT_TRUE(drawn("Test acme.rain"));
  EXPECT_TRUE(drawn("Installed (0)"));
  click("torvel_row_acme.rain");
  EXPECT_EQ(manager.selected, "acme.rain");
  ASSERT_TRUE(frames_until([&] { return manager.releases["acme.rain"].loaded(); }));
  draw();
  // Nobody picked a version here: of 1.0.0 and 1.1.0 the window chose the newer by itself.
  EXPECT_EQ(manager.chosen_version["acme.rain"], "1.1.0");
  ASSERT_TRUE(drawn("Install 1.1.0"));
  EXPECT_TRUE(drawn("Install 1.1.0")->enabled);
  click("torvel_install");
  ASSERT_TRUE(frames_until([&] { return settled() && manager.notice; }));
  ASSERT_EQ(manager.notice->kind, Notice::Kind::success) << manager.notice->text;
  ASSERT_EQ(manager.installed.size(), 1u);
  EXPECT_EQ(manager.installed[0].entry.version, "1.1.0");
  draw();
  EXPECT_TRUE(drawn("Installed 1.1.0 in this project"));
  // The same button now offers the installed version again, so its word changes from Install to
  // Reinstall.
  EXPECT_TRUE(drawn("Reinstall 1.1.0"));
  click("torvel_uninstall");
  // The first click only asks. The Torvel is removed by the confirm button, and the question is
  // cleared again afterwards.
  EXPECT_EQ(manager.confirm_uninstall, "acme.rain");
  EXPECT_TRUE(drawn("Remove it from this project?"));
  click("torvel_uninstall_confirm");
  // No wait is needed for the notice, unlike after an install: the removal happens in the frames
  // that click draws.
  ASSERT_TRUE(manager.notice);
  EXPECT_EQ(manager.notice->text, "acme.rain was removed. Your scenes and scripts were not changed.");
  EXPECT_TRUE(manager.installed.empty());
  EXPECT_FALSE(manager.confirm_uninstall);
  // One listing and one releases request reached the registry for all of it.
  EXPECT_EQ(registry.server().count("/api/v1/torvels/acme.rain/releases"), 1u);
}

// Answers can overtake one another on the way. The generation sent with a request comes back in
// its answer, and the window keeps only the answer that carries the current one.
TEST_F(TorvelManagerTest, TypingStartsARefreshPerCharacterAndOnlyTheNewestAnswerIsShown) {
  struct Started {
    torvel::ListQuery query;
    std::uint64_t generation;
  };
  std::vector<Started> started;
  // Takes the place of the real job before the window opens, as opening starts the first listing.
  // It just writes down what was asked, so the test decides when and in which order the answers
  // come.
  manager.jobs.listing = [&](torvel::ListQuery q, std::uint64_t g, Sender<TorvelManagerMsg>) {
    started.push_back({std::move(q), g});
  };
  open_torvel_manager(manager, state());
  draw();
  auto field = ui::ui_mark(h.ui, "torvel_search");
  ASSERT_TRUE(field);
  h.click(field->center());
  draw();
  // A frame is drawn after each character, so the two are seen as two edits and not as one.
  h.type("r");
  draw();
  h.type("a");
  draw();
  // Three requests: the one from opening at index 0, then "r" at 1 and "ra" at 2.
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[1].query.q, "r");
  EXPECT_EQ(started[2].query.q, "ra");
  EXPECT_EQ(started[2].generation, manager.generation);
  auto answer = [&](std::uint64_t generation, std::string name) {
    torvel::Torvel t;
    t.id = "acme." + name;
    t.name = name;
    manager.sender.send({TorvelManagerMsg::Listing{std::vector<torvel::Torvel>{t}, generation}});
  };
  // Sent in the wrong order on purpose. If the last to arrive won, the list would end up showing
  // "older".
  answer(started[2].generation, "newest");
  answer(started[1].generation, "older");
  draw();
  draw();
  ASSERT_TRUE(manager.listing.loaded());
  ASSERT_EQ(manager.listing.value.size(), 1u);
  EXPECT_EQ(manager.listing.value[0].name, "newest");
  EXPECT_TRUE(drawn("newest"));
  EXPECT_FALSE(drawn("older"));
}

TEST_F(TorvelManagerTest, AnUnauthorisedListingOffersTheSignIn) {
  // Answers at once with the generation it was given, since an answer with another one would be
  // dropped and the error not shown.
  manager.jobs.listing = [&](torvel::ListQuery, std::uint64_t g, Sender<TorvelManagerMsg> tx) {
    tx.send({TorvelManagerMsg::Listing{std::unexpected(torvel::RegistryError{"http_401", "Sign in first", 401}), g}});
  };
  std::vector<std::string> sign_ins;
  // Catches the start of the sign-in, so the test sees which client name is passed and nothing
  // else is started.
  manager.start_sign_in = [&](std::string_view client) { sign_ins.emplace_back(client); };
  sign_in();  // a 401 shows the button even with a token file
  open_torvel_manager(manager, state());
  draw();
  draw();
  EXPECT_TRUE(drawn("Sign in first"));
  // The offer follows the registry's answer, not the token file: a token can be there and still be
  // refused.
  EXPECT_TRUE(ui::ui_mark(h.ui, "torvel_sign_in_listing"));
  click("torvel_sign_in_listing");
  EXPECT_EQ(sign_ins, std::vector<std::string>{"Zub Editor (linux)"});
  // A refused listing leaves an empty list, and the window says so in the list's place.
  EXPECT_TRUE(drawn("No Torvels match."));
}

// The window decides in every frame whether releases are still to be fetched. A failure has to
// count as an answer there, or it would ask the registry again with each frame drawn.
TEST_F(TorvelManagerTest, AFailedReleasesFetchIsAskedAgainOnlyByRefresh) {
  torvel::Torvel listed;
  listed.id = "acme.rain";
  listed.name = "Rain";
  manager.jobs.listing = [&](torvel::ListQuery, std::uint64_t g, Sender<TorvelManagerMsg> tx) {
    tx.send({TorvelManagerMsg::Listing{std::vector<torvel::Torvel>{listed}, g}});
  };
  int asked = 0;
  // The count goes up per request and the answer is always a failure, so a retry would show in the
  // number.
  manager.jobs.releases = [&](std::string id, Sender<TorvelManagerMsg> tx) {
    ++asked;
    tx.send({TorvelManagerMsg::Releases{id, std::unexpected(torvel::RegistryError{"network", "no route", 0})}});
  };
  sign_in();
  open_torvel_manager(manager, state());
  // Set directly, without clicking the row, so that drawing the selected Torvel is what starts the
  // fetch.
  manager.selected = "acme.rain";
  // Ten frames with a failed answer in hand still make one request.
  for (int i = 0; i < 10; ++i) draw();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(drawn("no route"));
  click("torvel_refresh");
  for (int i = 0; i < 5; ++i) draw();
  // The click and these five frames add up to many draws, yet Refresh is worth exactly one more
  // request.
  EXPECT_EQ(asked, 2);
}

// The installed list is read on a job's thread. Until the newest read is shown, the
// shown list is not acted on, and a Torvel just removed is not in it.
TEST_F(TorvelManagerTest, WhileTheNewListIsOnItsWayNothingActsOnTheShownOne) {
  publish("acme.rain", "1.0.0");
  publish("acme.snow", "1.0.0");
  sign_in();
  open_torvel_manager(manager, state());
  for (const char* id : {"acme.rain", "acme.snow"})
    ASSERT_EQ(install_from_window(id).kind, Notice::Kind::success) << manager.notice->text;
  // A copy from before the removal, used further down as the content of a late answer.
  const std::vector<torvel::InstalledTorvel> both = manager.installed;
  ASSERT_EQ(both.size(), 2u);
  struct Asked {
    fs::path project;
    std::uint64_t generation;
    Sender<TorvelManagerMsg> events;
  };
  std::vector<Asked> held;
  manager.jobs.installed = [&](fs::path p, std::uint64_t g, Sender<TorvelManagerMsg> events) {
    held.push_back({std::move(p), g, std::move(events)});
  };
  click("torvel_row_acme.rain");
  click("torvel_uninstall");
  // Not waiting, as nothing answers the held request until the test does.
  click("torvel_uninstall_confirm", false);
  // The confirmed removal asked for one new list. Its generation and its sender are what the test
  // answers with later.
  ASSERT_EQ(held.size(), 1u);
  ASSERT_TRUE(manager.installed_loading());
  EXPECT_EQ(manager.notice->text, "acme.rain was removed. Your scenes and scripts were not changed.");
  // The Available tab still lists it: offered to install, but not until the list is there.
  draw();
  EXPECT_FALSE(drawn("Installed 1.0.0 in this project"));
  ASSERT_TRUE(drawn("Install 1.0.0"));
  // The removal is already known, so the button says Install, but it is greyed until the new list
  // arrives.
  EXPECT_FALSE(drawn("Install 1.0.0")->enabled);
  click("torvel_tab_1", false);
  click("torvel_row_acme.snow", false);
  // The removed Torvel is taken out of the shown list at once, before the new list is there, so
  // the count drops from 2 to 1.
  EXPECT_TRUE(drawn("Installed (1)"));
  EXPECT_FALSE(drawn("Test acme.rain"));
  ASSERT_TRUE(drawn("Enabled"));
  EXPECT_FALSE(drawn("Enabled")->enabled);
  // The escaped bytes are the UTF-8 ellipsis at the end of the button's text.
  EXPECT_FALSE(drawn("Uninstall\xE2\x80\xA6")->enabled);
  EXPECT_FALSE(ui::ui_mark(h.ui, "torvel_uninstall_picked"));
  click("torvel_pick_acme.snow", false);
  // The checkbox is there to click, but a pick made on a list about to be replaced is not taken.
  EXPECT_TRUE(manager.picked.empty());
  click("torvel_enabled", false);
  // Looks at the lock on disk and not just at the window: acme.snow is its one entry now, and the
  // click didn't change it.
  EXPECT_TRUE(torvel::read_lock(root / "game")->torvel.at(0).enabled);
  // A late answer to an older read would bring the removed Torvel back: it is dropped.
  held[0].events.send({TorvelManagerMsg::Installed{held[0].project, held[0].generation - 1, both}});
  draw();
  EXPECT_TRUE(manager.installed_loading());
  // Had the old answer been taken, both Torvels would be back and the size would be 2.
  EXPECT_EQ(manager.installed.size(), 1u);
  // The real job is run here for the request that was held, with its own generation, so this
  // answer is accepted.
  installed_torvels_job(held[0].project, held[0].generation, held[0].events);
  draw();
  draw();
  EXPECT_FALSE(manager.installed_loading());
  ASSERT_EQ(manager.installed.size(), 1u);
  EXPECT_EQ(manager.installed[0].entry.id, "acme.snow");
  EXPECT_TRUE(drawn("Enabled")->enabled);
  // The click changes the lock and asks for another list, which is held as well, so this one
  // doesn't wait either.
  click("torvel_enabled", false);
  EXPECT_EQ(manager.notice->text, "acme.snow disabled");
  EXPECT_FALSE(torvel::read_lock(root / "game")->torvel.at(0).enabled);
}

// Both controls change the same project files as an install does, so they are greyed while one
// runs.
TEST_F(TorvelManagerTest, EnabledAndUninstallWaitWhileAnInstallRuns) {
  publish("acme.rain", "1.0.0");
  sign_in();
  open_torvel_manager(manager, state());
  ASSERT_TRUE(frames_until([&] { return manager.listing.loaded(); }));
  manager.selected = "acme.rain";
  ASSERT_TRUE(frames_until([&] { return manager.releases["acme.rain"].loaded(); }));
  click("torvel_install");
  ASSERT_TRUE(frames_until([&] { return settled() && manager.notice; }));
  ASSERT_EQ(manager.installed.size(), 1u);
  // Put in by hand to look like a running install of another Torvel. No job stands behind it, so
  // it stays until the test resets it.
  manager.progress = TorvelManagerProgress{"Preparing Other 2.0.0", 0};
  draw();
  ASSERT_TRUE(drawn("Enabled"));
  EXPECT_FALSE(drawn("Enabled")->enabled);
  EXPECT_FALSE(drawn("Uninstall\xE2\x80\xA6")->enabled);
  // With progress set, click doesn't wait for a list. The control is greyed, so the entry stays
  // enabled.
  click("torvel_enabled");
  EXPECT_TRUE(manager.installed[0].entry.enabled);
  manager.progress.reset();
  // The same click as before, now with no install running, takes effect. So it was the progress
  // that held it back.
  click("torvel_enabled");
  ASSERT_TRUE(manager.notice);
  EXPECT_EQ(manager.notice->text, "acme.rain disabled");
  EXPECT_FALSE(manager.installed[0].entry.enabled);
}

// The second editor has to be a real process of its own, since it is the hold between processes
// that is tested.
TEST_F(TorvelManagerTest, AnotherEditorChangingTheTorvelsMakesTheWindowSaySoWithoutFreezing) {
  publish("acme.rain", "1.0.0");
  sign_in();
  open_torvel_manager(manager, state());
  ASSERT_EQ(install_from_window("acme.rain").kind, Notice::Kind::success) << manager.notice->text;
  // Another process holds the project's Torvels for a while, as a second editor's install does.
  int held[2];
  // The pipe tells the test when the child has the project. Without it the click could come before
  // the child got that far.
  ASSERT_EQ(::pipe(held), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    // The child leaves through _exit, which runs no destructors, neither this guard's nor the
    // fixture's. Its hold ends with the process, and the parent's folder is left alone.
    auto guard = torvel::lock_project_torvels(root / "game");
    (void)!::write(held[1], guard ? "y" : "n", 1);
    ::usleep(4'000'000);
    ::_exit(0);
  }
  char c = 0;
  // Blocks until the child has reported: 'y' if it got the project, 'n' if not, and then the test
  // stops at the next line.
  ASSERT_EQ(::read(held[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  const auto before = std::chrono::steady_clock::now();
  click("torvel_enabled");
  // The child holds on for 4 s. A click that is back within 3.5 s can't have waited for it to let
  // go.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(3500));
  ASSERT_TRUE(manager.notice);
  EXPECT_EQ(manager.notice->kind, Notice::Kind::error);
  EXPECT_TRUE(manager.notice->text.starts_with("another Zub is changing the Torvels of this project")) << manager.notice->text;
  EXPECT_TRUE(torvel::read_lock(root / "game")->torvel.at(0).enabled);
  // Waits for the child to be gone, so the second click finds the project free and goes through.
  int status = 0;
  ::waitpid(other, &status, 0);
  ::close(held[0]);
  ::close(held[1]);
  click("torvel_enabled");
  EXPECT_EQ(manager.notice->text, "acme.rain disabled");
  EXPECT_FALSE(torvel::read_lock(root / "game")->torvel.at(0).enabled);
}

// The lock is written three times here, by an install, a disable and an uninstall, with a link
// sitting at a name next to it. A write through that link would end up in victim.txt.
TEST_F(TorvelManagerTest, ALinkAtTheOldTemporaryLockNameIsNeverWrittenThrough) {
  fs::create_directories(root / "outside");
  std::ofstream(root / "outside/victim.txt") << "mine";
  // A relative link is resolved from the folder it is in, so from game it leads to outside beside
  // it.
  fs::create_symlink("../outside/victim.txt", root / "game/torvels.lock.tmp");
  publish("acme.rain", "1.0.0");
  sign_in();
  open_torvel_manager(manager, state());
  ASSERT_EQ(install_from_window("acme.rain").kind, Notice::Kind::success) << manager.notice->text;
  click("torvel_enabled");
  ASSERT_TRUE(manager.notice);
  EXPECT_EQ(manager.notice->text, "acme.rain disabled");
  EXPECT_FALSE(torvel::read_lock(root / "game")->torvel.at(0).enabled);
  click("torvel_uninstall");
  click("torvel_uninstall_confirm");
  EXPECT_TRUE(manager.installed.empty());
  std::ifstream victim(root / "outside/victim.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "mine");
  EXPECT_TRUE(fs::is_symlink(root / "game/torvels.lock.tmp"));
  // symlink_status doesn't follow links, so this holds only if the lock itself is a plain file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(root / "game/torvels.lock")));
}

// An install puts the folder in place first and writes the lock after it. A kill between the two
// leaves a folder the lock knows nothing of, and the next install has to take it over, though it
// refuses a folder that was made by hand.
TEST_F(TorvelManagerTest, AnInstallInterruptedBeforeTheLockIsFinishedByTheNextOne) {
  const Published published = publish("acme.rain", "1.0.0");
  const fs::path project = root / "game";
  // Killed as it writes the lock: the long source makes the lock the only file over the limit.
  const int status = test_support::run_killed_at_file_size(4096, [&] {
    const std::vector<torvel::PublisherKey> keys{key.publisher_key()};
    (void)torvel::install_torvel_checked(project, published.release, tt::bytes_of(published.package), keys,
                                         std::string(8192, 's'));
  });
  // Ended by this signal and no other, or the state checked below would have come about in some
  // other way.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  ASSERT_TRUE(fs::exists(project / "torvels/acme.rain/torvel.toml"));
  // The folder is there but the lock is still empty: this is the half-done state the test needs.
  ASSERT_TRUE(torvel::read_lock(project)->torvel.empty());

  sign_in();
  open_torvel_manager(manager, state());
  const Notice notice = install_from_window("acme.rain");
  EXPECT_EQ(notice.kind, Notice::Kind::success) << notice.text;
  ASSERT_EQ(manager.installed.size(), 1u);
  EXPECT_EQ(manager.installed[0].entry.version, "1.0.0");
  EXPECT_FALSE(manager.installed[0].problem);
  // The marker of an unfinished install must be gone, or the finished Torvel would still look
  // interrupted.
  EXPECT_FALSE(fs::exists(project / "torvels/acme.rain/.zub-installing"));
  EXPECT_FALSE(fs::exists(project / "torvels/.staging"));
}

// loop.b needs loop.a, and loop.a 2.0.0 would need loop.b. Neither release is wrong by itself; the
// update would close the circle.
TEST_F(TorvelManagerTest, AnUpdateThatWouldCloseADependencyCycleIsRefusedNamingIt) {
  sign_in();
  publish("loop.a", "1.0.0");
  open_torvel_manager(manager, state());
  ASSERT_EQ(install_from_window("loop.a").kind, Notice::Kind::success) << manager.notice->text;
  // Published only now, so that loop.a can be installed first: loop.b needs it at 1 or later, and
  // 1.0.0 meets that.
  publish("loop.b", "1.0.0", "\"loop.a\" = \">=1\"");
  ASSERT_EQ(install_from_window("loop.b").kind, Notice::Kind::success) << manager.notice->text;
  publish("loop.a", "2.0.0", "\"loop.b\" = \">=1\"");
  const Notice refused = install_from_window("loop.a", "2.0.0");
  EXPECT_EQ(refused.kind, Notice::Kind::error);
  // The cycle is written out from the Torvel being updated and back to it.
  EXPECT_EQ(refused.text,
            "Test loop.a 2.0.0 would make a dependency cycle: loop.a \u2192 loop.b \u2192 loop.a. Nothing was changed.");
  EXPECT_TRUE(drawn(refused.text));
  ASSERT_EQ(manager.installed.size(), 2u);
  EXPECT_EQ(manager.installed[0].entry.version, "1.0.0");
  // Both still come off again, the one that needs the other first.
  click("torvel_row_loop.b");
  click("torvel_uninstall");
  click("torvel_uninstall_confirm");
  click("torvel_row_loop.a");
  click("torvel_uninstall");
  click("torvel_uninstall_confirm");
  EXPECT_TRUE(manager.installed.empty()) << manager.notice->text;
}

// The window refuses to install a cycle, but one can still get in through changed files. The way
// out tested here is to disable the members, as a disabled Torvel no longer keeps what it needs
// from being removed.
TEST_F(TorvelManagerTest, ALoopThatCameWithTheProjectComesOffOnceItsMembersAreDisabled) {
  sign_in();
  publish("loop.a", "1.0.0");
  publish("loop.b", "1.0.0", "\"loop.a\" = \">=1\"");
  open_torvel_manager(manager, state());
  ASSERT_EQ(install_from_window("loop.a").kind, Notice::Kind::success) << manager.notice->text;
  ASSERT_EQ(install_from_window("loop.b").kind, Notice::Kind::success) << manager.notice->text;
  // A merge brings loop.a's manifest that needs loop.b: the loop is in the project now.
  make_loop_a_need_loop_b();
  // Refresh also reads the installed Torvels again, which is how the manifest changed on disk
  // reaches the window.
  click("torvel_refresh");
  ASSERT_TRUE(frames_until([&] { return manager.listing.loaded(); }));
  ASSERT_TRUE(manager.installed.at(0).manifest && manager.installed[0].manifest->dependencies.contains("loop.b"));
  // Enabled, each holds the other.
  click("torvel_row_loop.a");
  click("torvel_uninstall");
  click("torvel_uninstall_confirm");
  ASSERT_TRUE(manager.notice);
  // The advice points at loop.b, but loop.b is held by loop.a in turn, so following it would not
  // help here.
  EXPECT_EQ(manager.notice->text, "Test loop.b needs loop.a. Uninstall Test loop.b first.");
  // Disabling is allowed although the other one needs it, and it works in either order.
  for (const char* id : {"loop.a", "loop.b"}) {
    click(std::string("torvel_row_") + id);
    click("torvel_enabled");
    EXPECT_EQ(manager.notice->text, std::string(id) + " disabled");
  }
  click("torvel_row_loop.a");
  click("torvel_uninstall");
  click("torvel_uninstall_confirm");
  EXPECT_EQ(manager.notice->text, "loop.a was removed. Your scenes and scripts were not changed.");
  click("torvel_row_loop.b");
  click("torvel_uninstall");
  click("torvel_uninstall_confirm");
  EXPECT_EQ(manager.notice->text, "loop.b was removed. Your scenes and scripts were not changed.");
  EXPECT_TRUE(manager.installed.empty());
  EXPECT_FALSE(fs::exists(root / "game/torvels/loop.a"));
}

// A loop of two enabled Torvels, each needing the other, comes off only together: the
// user picks both in the Installed tab and uninstalls them at once. Picking one alone
// is refused as before, and Cancel leaves both.
TEST_F(TorvelManagerTest, TorvelsPickedInTheInstalledTabAreUninstalledTogether) {
  sign_in();
  publish("loop.a", "1.0.0");
  publish("loop.b", "1.0.0", "\"loop.a\" = \">=1\"");
  publish("acme.rain", "1.0.0");
  open_torvel_manager(manager, state());
  for (const char* id : {"loop.a", "loop.b", "acme.rain"})
    ASSERT_EQ(install_from_window(id).kind, Notice::Kind::success) << manager.notice->text;
  make_loop_a_need_loop_b();
  click("torvel_tab_1");
  ASSERT_EQ(manager.tab, ManagerTab::installed);
  EXPECT_FALSE(ui::ui_mark(h.ui, "torvel_uninstall_picked")) << "offered with nothing picked";
  click("torvel_pick_loop.a");
  ASSERT_TRUE(drawn("Uninstall 1 picked\xE2\x80\xA6")) << "the soft button's text is not logged";
  // A second click on the same box takes the pick back, and the button goes away with the last
  // pick.
  click("torvel_pick_loop.a");  // and back
  EXPECT_FALSE(drawn("Uninstall 1 picked\xE2\x80\xA6"));

  // One round of clicks and what is to be true after it. With no value in notice, the clicks must
  // not bring up a notice at all.
  struct Step {
    const char* name;
    std::vector<std::string> clicks;
    std::optional<std::string> notice;     // after the clicks
    std::vector<std::string> left;         // installed after them
  };
  // The steps build on each other's picks. The first picks loop.a and is refused, which keeps the
  // pick; the second adds loop.b and cancels, which keeps both; so the third has nothing to pick
  // and goes straight to the button. Changing their order changes what they test.
  const Step steps[] = {
      {"one member of the loop alone",
       {"torvel_pick_loop.a", "torvel_uninstall_picked", "torvel_uninstall_picked_confirm"},
       "Test loop.b needs loop.a. Uninstall Test loop.b first.", {"acme.rain", "loop.a", "loop.b"}},
      {"both, then Cancel",
       {"torvel_pick_loop.b", "torvel_uninstall_picked", "torvel_uninstall_picked_cancel"},
       std::nullopt, {"acme.rain", "loop.a", "loop.b"}},
      {"both", {"torvel_uninstall_picked", "torvel_uninstall_picked_confirm"},
       "loop.a and loop.b were removed. Your scenes and scripts were not changed.", {"acme.rain"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Cleared so that a notice from the step before can't pass for this one's.
    manager.notice.reset();
    for (const std::string& mark : step.clicks) click(mark);
    if (step.notice) {
      ASSERT_TRUE(manager.notice);
      EXPECT_EQ(manager.notice->text, *step.notice);
    } else {
      EXPECT_FALSE(manager.notice);
    }
    std::vector<std::string> left;
    for (const torvel::InstalledTorvel& t : manager.installed) left.push_back(t.entry.id);
    // Sorted because the test is about which Torvels are left, not about the order the window
    // holds them in.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, step.left);
  }
  EXPECT_FALSE(fs::exists(root / "game/torvels/loop.a"));
  EXPECT_FALSE(fs::exists(root / "game/torvels/loop.b"));
  EXPECT_TRUE(fs::exists(root / "game/torvels/acme.rain"));
  // Picks are kept by the manager apart from the list, so they have to be dropped with the Torvels
  // they stood for.
  EXPECT_TRUE(manager.picked.empty());
  draw();
  for (const ui::DrawnText& t : log.entries)
    EXPECT_FALSE(t.text.find("picked") != std::string::npos) << "the picks outlived the Torvels: " << t.text;
}

// A folder at the Torvel's place with no lock entry and no trace of an install counts as the
// user's own and is not overwritten.
TEST_F(TorvelManagerTest, ARefusedInstallEndsInOneFullStopAndLeavesNoWorkFolder) {
  publish("acme.rain", "1.0.0");
  fs::create_directories(root / "game/torvels/acme.rain");
  std::ofstream(root / "game/torvels/acme.rain/mine.txt") << "hand made";
  sign_in();
  open_torvel_manager(manager, state());
  const Notice notice = install_from_window("acme.rain");
  EXPECT_EQ(notice.kind, Notice::Kind::error);
  EXPECT_EQ(notice.text, (root / "game/torvels/acme.rain").string() +
                             " exists but Zub didn't install it, so Zub won't replace it. Move that folder first. "
                             "Nothing was changed.");
  // The refusal also clears away the folder the package was unpacked in, not just the Torvel's
  // own.
  EXPECT_FALSE(fs::exists(root / "game/torvels/.staging"));
  EXPECT_TRUE(fs::exists(root / "game/torvels/acme.rain/mine.txt"));
}

// Here the signature is in order, as evil signs with the key it is listed with. What gives the
// release away is that its manifest names another Torvel or another publisher than the listing
// does.
TEST_F(TorvelManagerTest, AListingEntryWhoseReleaseNamesAnotherTorvelInstallsNothing) {
  sign_in();
  const Published good = publish("good.ok", "1.0.0");
  open_torvel_manager(manager, state());
  ASSERT_EQ(install_from_window("good.ok").kind, Notice::Kind::success) << manager.notice->text;
  // good.ok's entry as it was installed. It is compared after every row, so a change to any field
  // of the lock is noticed.
  const torvel::Lock before = *torvel::read_lock(root / "game");
  // good.ok's manifest, signed with evil's key, offered as evil's own Torvel.
  const tt::TestKey evil_key = tt::make_test_key("evil-k", 9);
  // The first row borrows the id of the installed good.ok, the second has the right id but another
  // publisher, the third has the right publisher but another id. Each field is so shown to be
  // checked without help from the other.
  struct Row {
    std::string listed_id, listed_publisher, manifest_id, manifest_publisher, refusal;
  } rows[] = {
      {"evil.tool", "evil", "good.ok", "good", "the package contains good.ok 1.1.0, not evil.tool 1.1.0"},
      {"good.more", "evil", "good.more", "good", "the package is published by good, not evil"},
      {"evil.other", "evil", "evil.tool", "evil", "the package contains evil.tool 1.1.0, not evil.other 1.1.0"},
  };
  for (const Row& r : rows) {
    // Built by hand and not with publish, which would take the publisher from the id and so
    // couldn't make the second row.
    std::string toml = tt::torvel_toml(r.manifest_id, "1.1.0");
    toml.replace(toml.find("publisher = \"acme\""), 18, fmt::format("publisher = \"{}\"", r.manifest_publisher));
    const std::string package = tt::write_tar_gz({tt::file("torvel.toml", toml), tt::file("runtime/main.zx", "")});
    torvel::Torvel listed;
    listed.id = r.listed_id;
    listed.name = "Evil Tool " + r.listed_id;
    listed.publisher.id = listed.publisher.name = r.listed_publisher;
    // Evil's own key is listed and also signs, so a failed signature can't be the reason for the
    // refusal.
    listed.publisher.keys = {evil_key.publisher_key()};
    registry.publish_torvel_as(listed, tt::release_for(toml, package, &evil_key), package);
    // The view says why before anything is clicked, and offers no Install.
    manager.notice.reset();
    select(r.listed_id);
    const ui::DrawnText* said = drawn_starting("Not the release chosen: " + r.refusal);
    ASSERT_NE(said, nullptr) << r.listed_id;
    EXPECT_EQ(said->colour, ui::rgb(0xFF7A8A));
    EXPECT_EQ(drawn("Signed by its publisher"), nullptr) << r.listed_id;
    // The button's mark is still recorded, so it can be clicked, but the click must start no
    // install and bring up no notice.
    click("torvel_install");
    EXPECT_FALSE(manager.progress) << r.listed_id;
    EXPECT_FALSE(manager.notice) << r.listed_id;
    EXPECT_EQ(*torvel::read_lock(root / "game"), before) << r.listed_id;
    // The refusal rests on the release data alone, so the package is not even asked for.
    EXPECT_EQ(registry.server().count(registry.package_path(r.listed_id, "1.1.0")), 0u) << "nothing downloaded";
  }
  // The first row offered good.ok 1.1.0; the folder must still hold the 1.0.0 installed at the
  // start.
  EXPECT_EQ(good.release.manifest.torvel.version, torvel::load_manifest(root / "game/torvels/good.ok")->torvel.version);
  EXPECT_FALSE(fs::exists(root / "game/torvels/evil.tool"));
}

// The kill is repeated because the leftovers are cleared in two places: once when the project is
// opened, once when another Torvel is installed.
TEST_F(TorvelManagerTest, LeftoversOfAKilledUnpackGoWhenTheProjectOpensAndBeforeAnInstall) {
  const fs::path project = root / "game";
  const std::string toml = tt::torvel_toml("acme.bomb", "1.0.0");
  const std::string package =
      tt::write_tar_gz({tt::file("torvel.toml", toml), tt::file("zeros.bin", std::string(1 << 20, '\0'))});
  const torvel::ReleaseManifest release = tt::release_for(toml, package, &key);
  // The file of zeros is 1 MiB and the limit 64 KiB, so the process dies while unpacking it, after
  // the small manifest. Packed, the zeros take little room. The ASSERTs leave this lambda only.
  const auto killed_unpack = [&] {
    const int status = test_support::run_killed_at_file_size(64 << 10, [&] {
      const std::vector<torvel::PublisherKey> keys{key.publisher_key()};
      (void)torvel::install_torvel_checked(project, release, tt::bytes_of(package), keys, "src");
    });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    ASSERT_TRUE(fs::exists(project / "torvels/.staging/acme.bomb.new/zeros.bin"));
  };
  killed_unpack();
  fs::create_directories(project / "torvels/.staging/good.ok.removed");  // an uninstall stopped after the lock
  std::ofstream(project / "torvels/.staging/notes.txt") << "mine";
  // The project is open already; opening it again is what runs the clean-up.
  ASSERT_TRUE(state().open_project(project));
  EXPECT_FALSE(fs::exists(project / "torvels/.staging/acme.bomb.new"));
  EXPECT_FALSE(fs::exists(project / "torvels/.staging/good.ok.removed"));
  EXPECT_TRUE(fs::exists(project / "torvels/.staging/notes.txt")) << "not Zub's";
  // Taken away by the test itself, since the last check wants the whole .staging folder gone.
  fs::remove(project / "torvels/.staging/notes.txt");

  // Not followed by opening the project, so this time the install has to clear the leftovers
  // itself.
  killed_unpack();
  publish("acme.rain", "1.0.0");
  sign_in();
  open_torvel_manager(manager, state());
  ASSERT_EQ(install_from_window("acme.rain").kind, Notice::Kind::success) << manager.notice->text;
  EXPECT_FALSE(fs::exists(project / "torvels/.staging"));
  // The killed Torvel got no further than .staging; clearing up must not have moved it into place.
  EXPECT_FALSE(fs::exists(project / "torvels/acme.bomb"));
}

// A tab's count can change while it is held (an install's list arrives): the release
// still picks the tab that was pressed.
TEST_F(TorvelManagerTest, ATabWhoseCountChangesWhileHeldOpensOnRelease) {
  const fs::path project = root / "game";
  publish("acme.rain", "1.0.0");
  sign_in();
  open_torvel_manager(manager, state());
  ASSERT_EQ(install_from_window("acme.rain").kind, Notice::Kind::success) << manager.notice->text;
  draw();
  ASSERT_TRUE(drawn("Installed (1)"));
  const auto tab = ui::ui_mark(h.ui, "torvel_tab_1");
  ASSERT_TRUE(tab);
  // The last callback runs between press and release. It adds a lock entry and draws until the new
  // count is shown, so the label has really changed before the button comes up.
  h.click_by_hand(tab->center(), [&] { draw(); }, 0, [&] {
    std::vector<torvel::Locked> lock = torvel::read_lock(project)->torvel;
    // There is no folder for this entry, but it counts as installed because the list follows the
    // lock.
    lock.push_back({"acme.gone", "1.0.0", "ab", "src", true});
    ASSERT_TRUE(torvel::write_lock(lock, project));
    reload_project_torvels(manager, state());
    EXPECT_TRUE(frames_until([&] { return settled() && drawn("Installed (2)"); }));
  });
  draw();
  EXPECT_EQ(manager.tab, ManagerTab::installed);
}

// Three ways for an entry to be broken: a version that isn't one, an id that climbs out of the
// project and an id with no folder. A user must be able to get rid of each from the window.
TEST_F(TorvelManagerTest, ALockEntryThatBreaksTheRulesShowsBrokenAndOnlyItsEntryIsRemoved) {
  const fs::path project = root / "game";
  publish("acme.rain", "1.0.0");
  sign_in();
  open_torvel_manager(manager, state());
  ASSERT_EQ(install_from_window("acme.rain").kind, Notice::Kind::success) << manager.notice->text;
  fs::create_directories(root / "outside");
  std::ofstream(root / "outside/keep.txt") << "mine";
  std::vector<torvel::Locked> lock = torvel::read_lock(project)->torvel;
  lock[0].version = "banana";
  // Taken as a path below game/torvels, this id would lead to the outside folder made above, so a
  // removal that followed it would delete keep.txt.
  lock.push_back({"../../outside", "1.0.0", "ab", "src", true});
  lock.push_back({"acme.gone", "1.0.0", "ab", "src", true});
  ASSERT_TRUE(torvel::write_lock(lock, project));
  reload_project_torvels(manager, state());
  click("torvel_tab_1");
  // Nothing in the list may pass for a working install, neither with the old version nor with the
  // broken one.
  EXPECT_FALSE(drawn("installed 1.0.0"));
  EXPECT_FALSE(drawn("installed banana"));
  for (const char* id : {"../../outside", "acme.rain", "acme.gone"}) {
    click(std::string("torvel_row_") + id);
    ASSERT_EQ(manager.selected, id);
    draw();
    const ui::DrawnText* badge = drawn("broken");
    ASSERT_TRUE(badge) << id;
    EXPECT_EQ(badge->colour, ui::rgb(0xFF7A8A)) << id;
    EXPECT_FALSE(drawn("Installed banana in this project")) << id;
    click("torvel_uninstall");
    click("torvel_uninstall_confirm");
    ASSERT_TRUE(manager.notice) << id;
    // Compares kind and text together, so a right text with the wrong kind fails as well.
    EXPECT_EQ(*manager.notice, (Notice{Notice::Kind::success,
                                      fmt::format("{} was removed. Your scenes and scripts were not changed.", id)}));
  }
  EXPECT_TRUE(torvel::read_lock(project)->torvel.empty());
  EXPECT_TRUE(fs::exists(root / "outside/keep.txt"));
  // acme.rain's id is in order and only its version was spoilt, so its folder goes along with the
  // entry.
  EXPECT_FALSE(fs::exists(project / "torvels/acme.rain"));
}

// Two releases signed with the same listed key, one over its own data and one over another text,
// so knowing the key is not enough to be shown as signed.
TEST_F(TorvelManagerTest, OnlyAReleaseWhoseSignatureHoldsIsShownAsSigned) {
  sign_in();
  const Published good = publish("acme.rain", "1.0.0");
  std::string toml = tt::torvel_toml("acme.snow", "1.0.0");
  const std::string package = tt::write_tar_gz({tt::file("torvel.toml", toml), tt::file("runtime/main.zx", "")});
  torvel::ReleaseManifest forged = tt::release_for(toml, package, &key);
  // A true signature by the right key, but the last line signed is not that of this package, so it
  // doesn't fit the release.
  forged.package.signature = key.sign("zub-torvel/v1\nacme.snow\n1.0.0\nsomething else\n");
  registry.publish_torvel(forged, package, {key.publisher_key()});
  const std::string refusal = "signature check failed: this package was not signed by its publisher";
  const struct {
    std::string id;
    bool signed_shown;
  } rows[] = {{"acme.rain", true}, {"acme.snow", false}};
  open_torvel_manager(manager, state());
  for (const auto& r : rows) {
    // Cleared per row, or the first row's success would still be there when the second checks that
    // there is none.
    manager.notice.reset();
    select(r.id);
    EXPECT_EQ(drawn("Signed by its publisher") != nullptr, r.signed_shown) << r.id;
    click("torvel_install");
    // Install is offered only where the signature holds.
    if (r.signed_shown) {
      // Waits for the end of the install only, as the checks in this loop don't look at the
      // installed list.
      EXPECT_TRUE(frames_until([&] { return !manager.progress && manager.notice; }));
      ASSERT_TRUE(manager.notice);
      EXPECT_EQ(manager.notice->kind, Notice::Kind::success) << manager.notice->text;
    } else {
      EXPECT_FALSE(manager.progress);
      EXPECT_FALSE(manager.notice);
    }
    draw();
    const ui::DrawnText* unsigned_line = nullptr;
    for (const ui::DrawnText& t : log.entries)
      if (t.text.starts_with("Not signed by its publisher: " + refusal)) unsigned_line = &t;
    EXPECT_EQ(unsigned_line != nullptr, !r.signed_shown) << r.id;
    if (unsigned_line) {
      EXPECT_EQ(unsigned_line->colour, ui::rgb(0xFF7A8A));
    }
  }
  // acme.rain is the one entry in the lock, and it records the hash of the package that was
  // published.
  EXPECT_EQ(good.release.package.sha256, torvel::read_lock(root / "game")->torvel.at(0).sha256);
}

// A registry that stops sending in the middle of a download: the install can be
// cancelled from the window, and nothing is installed.
TEST_F(TorvelManagerTest, ADownloadThatStallsCanBeCancelled) {
  sign_in();
  const Published p = publish("acme.rain", "1.0.0");
  http::test::Reply stalling;
  stalling.body = p.package;
  stalling.chunked = true;
  stalling.chunk_bytes = 16;
  // After every 16 bytes the server rests for 5 s, so the download can't finish while the test is
  // watching.
  stalling.chunk_pause = std::chrono::milliseconds(5000);
  // Only the package is slow. The listing and the releases still answer at once, so the window
  // gets as far as Install.
  registry.server().serve("GET", registry.package_path("acme.rain", "1.0.0"), stalling);
  open_torvel_manager(manager, state());
  select("acme.rain");
  click("torvel_install");
  // Cancelled only once the download is under way; earlier, the test would catch the preparation
  // before it.
  ASSERT_TRUE(frames_until([&] { return manager.progress && manager.progress->text.starts_with("Downloading"); }));
  const auto asked = std::chrono::steady_clock::now();
  click("torvel_cancel");
  ASSERT_TRUE(frames_until([&] { return !manager.progress && manager.notice; }));
  // Less than the 5 s between two chunks, so the job can't have sat there until more data came.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
  EXPECT_EQ(*manager.notice, (Notice{Notice::Kind::error, "The install was cancelled. Nothing was changed."}));
  EXPECT_FALSE(fs::exists(root / "game/torvels/acme.rain"));
  EXPECT_TRUE(torvel::read_lock(root / "game")->torvel.empty());
}

TEST_F(TorvelManagerTest, AnInstalledTorvelTheRegistryDoesNotListShowsItsInstalledRow) {
  // Installed here once; the registry no longer lists it.
  const std::string package = tt::write_tar_gz({tt::file("torvel.toml", tt::torvel_toml("acme.gone", "1.0.0")),
                                                tt::file("runtime/main.zx", "")});
  const std::vector<torvel::PublisherKey> keys{key.publisher_key()};
  // Installed without the window and without publishing, so the registry has no record of
  // acme.gone.
  ASSERT_TRUE(torvel::install_torvel_checked(root / "game", tt::make_release("acme.gone", "1.0.0", package, &key),
                                             tt::bytes_of(package), keys, "registry"));
  sign_in();
  open_torvel_manager(manager, state());
  ASSERT_TRUE(frames_until([&] { return manager.listing.loaded(); }));
  click("torvel_tab_1");
  EXPECT_TRUE(drawn("Installed (1)"));
  // The name can't come from the registry, which doesn't know this Torvel, so it is taken from
  // what is installed.
  EXPECT_TRUE(drawn("Test acme.gone"));
  EXPECT_TRUE(drawn("installed 1.0.0"));
  EXPECT_TRUE(drawn("acme \xC2\xB7 no releases yet"));
  EXPECT_TRUE(drawn("Community"));
}

// The rules behind the buttons, called directly without a window.
TEST(TorvelManagerRules, ActionWordsAndTheRecommendedRelease) {
  const struct {
    std::optional<std::string> installed;
    std::string chosen, word;
  } words[] = {{std::nullopt, "1.0.0", "Install"},  {"1.2.0", "1.2.0", "Reinstall"},
               {"1.2.0", "1.3.0", "Update"},        {"1.2.0", "1.1.0", "Downgrade"},
               {"1.2.0", "1.2.0+build.5", "Update"}, {"1.2.0", "dev", "Downgrade"}};
  for (const auto& w : words) EXPECT_EQ(torvel_action_word(w.installed, w.chosen), w.word) << w.chosen;
  // Each release made here runs on linux and asks for a low zub version, so the choice below turns
  // on channel and yanked alone.
  auto release = [](std::string version, std::string channel, bool yanked) {
    torvel::Release r;
    r.summary.version = version;
    r.summary.channel = channel;
    r.summary.yanked = yanked;
    r.release.manifest.torvel.zub = ">=0.1.0";
    r.release.manifest.torvel.platforms = {"linux"};
    return r;
  };
  std::vector<torvel::Release> list{release("1.0.0", "stable", false), release("2.0.0", "beta", false),
                                    release("1.5.0", "stable", true)};
  ASSERT_TRUE(recommended_release(list));
  // The highest number doesn't win: 2.0.0 is a beta and 1.5.0 was yanked, which leaves 1.0.0.
  EXPECT_EQ(recommended_release(list)->summary.version, "1.0.0");
  EXPECT_EQ(permission_description("project.read"), "Read files in the project");
  // A permission without a description is shown by its own name, so the user still sees that it is
  // asked for.
  EXPECT_EQ(permission_description("camera.use"), "camera.use");
}

// Uses its own folder and variable in place of the fixture, as it needs neither a window nor a
// registry.
TEST(SignInTokenCache, AnUnchangedFileIsNotReadAgain) {
  std::random_device rd;
  const fs::path folder = fs::temp_directory_path() / ("zub_token_cache_" + std::to_string(rd()));
  test_support::ScopedEnv env("APPDATA", folder);
  sign_in_token_cache() = {};
  // With no file there is no token. That answer must not stick, since the file written next has to
  // be found.
  EXPECT_FALSE(cached_sign_in_token());
  fs::create_directories(folder / "Zub");
  std::ofstream(folder / "Zub/quib_token") << token;
  EXPECT_EQ(cached_sign_in_token(), token);
  // Taken after the first read, so the ten calls below must leave the count where it is.
  const std::uint64_t reads = sign_in_token_cache().reads;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(cached_sign_in_token(), token);
  EXPECT_EQ(sign_in_token_cache().reads, reads);
  fs::remove(folder / "Zub/quib_token");
  // A token whose file is gone must not be handed out from memory, or signing out would have no
  // effect until a restart.
  EXPECT_FALSE(cached_sign_in_token());
  // The next test in this process would otherwise start with what was cached here.
  sign_in_token_cache() = {};
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
}  // namespace zub::editor
