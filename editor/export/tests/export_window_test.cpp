// The export window as a user reaches it: frames of the real window body in a
// headless context, clicks at the centres of its marks, the export thread started
// by the button and its result drawn when it arrives.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <thread>

#include "export_test_support.hpp"
#include "scoped_env.hpp"
#include "zub/editor/export/export_game.hpp"
#include "zub/editor/export/export_window.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/export_security/target_checks.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;
using testing::fresh_folder;
using testing::put;

class ExportWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fresh_folder("zub_export_window");
    // The settings folder, where the publisher key lives, is the test's own.
    env.set("APPDATA", root / "appdata");
    env.set("USERPROFILE", root / "home");  // where the default export folder lies
    put(root / "game/zub.project", "[project]\ntitle = \"Moth Garden\"\n");
    auto opened = state().open_project(root / "game");
    // A failed assertion here skips the test body, but TearDown still runs and removes the folder.
    ASSERT_TRUE(opened) << opened.error().chain();
    window = ExportWindowState{};
    window.hooks.editor_folder = root / "editor";
    window.hooks.hooks = [] {
      auto entry = [](std::string id, std::string name, HookGroup group) {
        return HookEntry{.id = id, .name = name, .group = group};
      };
      std::vector<HookEntry> list{entry("linux", "Linux", HookGroup::desktop),
                                  entry("windows", "Windows", HookGroup::desktop),
                                  entry("mac", "macOS", HookGroup::desktop),
                                  entry("steam", "Steam", HookGroup::desktop),
                                  entry("web", "Web", HookGroup::web),
                                  entry("android", "Android", HookGroup::mobile),
                                  entry("xbox", "Xbox", HookGroup::console)};
      // Index 3 is the steam entry, so the order of the list above matters: an entry put before it
      // would turn another platform into the one that needs approval.
      list[3].access = HookAccess::request;
      list[3].summary = "Publish on Steam once Valve approves your app.";
      list[3].request_url = "https://partner.steamgames.com/";
      return list;
    };
    // Captures the fixture, so a test can change lookups. A platform without an entry there counts
    // as unsupported: android gives "Coming later: Android", and its badge reads "Coming later".
    window.hooks.find_player = [this](const HookEntry& e, const fs::path&, const std::optional<fs::path>&) {
      if (auto it = lookups.find(e.id); it != lookups.end()) return it->second;
      return PlayerLookup{PlayerUnsupported{"Coming later: " + e.name}};
    };
    // Runs on the export thread and writes fixture members without a lock. The tests therefore set
    // fail_with before they click the button, and read the recorded values after wait_for_export()
    // or where no export was started.
    window.hooks.export_game = [this](const ExportOptions& o) -> Result<fs::path> {
      // Linux limits a thread name to 15 characters and a terminating null, so 32 bytes are
      // enough.
      char name[32] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      thread_name = name;
      protection_used = o.protection;
      // Checked after the recording and before the folder is created: a failing export still
      // leaves its thread name, but no output folder.
      if (fail_with) return fail("{}", *fail_with);
      fs::create_directories(o.output_folder);
      return o.output_folder;
    };
  }
  void TearDown() override {
    while (state().poll_export_result()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // With an error code, remove_all reports a failed cleanup here instead of throwing out of
    // TearDown.
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  EditorState& state() { return *h.state; }

  // Draws one frame. The log is emptied first, so a test finds only the text of the latest frame
  // in it, and the poll comes before the window, so a result that has just arrived is drawn in the
  // same frame.
  void draw() {
    log.clear();
    h.frame([&] {
      state().poll_export_result();
      // The window sits at the origin with a fixed size, so the tests can compare a mark's y with
      // window_size.y directly.
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize(window_size);
      ImGui::Begin("export", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      requests = export_window(window, state(), eui);
      // requests is overwritten by each frame, and click() draws more than one. These two flags
      // keep a request from an earlier frame until a test resets them.
      steam_asked = steam_asked || requests.open_steam;
      close_asked = close_asked || requests.close;
      ImGui::End();
    });
  }
  // A missing mark records a failure but doesn't stop the test; the caller then goes on with the
  // point (0, 0).
  Vec2 mark(std::string_view name) {
    auto r = ui::ui_mark(h.ui, name);
    EXPECT_TRUE(r) << name;
    return r ? r->center() : Vec2{};
  }
  // The frame before the click makes the mark's position current, for instance after another card
  // has changed the layout. The two frames after it let the log and the marks show what the click
  // changed.
  void click(std::string_view name) {
    draw();
    h.click(mark(name));
    draw();
    draw();
  }
  void open() {
    open_export_window(window, state());
    draw();
  }
  // Waits for at most 400 sleeps of 5 ms, about 2 seconds plus the drawing. It is draw() that
  // polls the job to its end, so sleeping alone would never finish. Running out of time is no
  // failure here; the checks that follow it have to notice. The last draw shows the result.
  void wait_for_export() {
    for (int i = 0; i < 400 && state().export_job; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      draw();
    }
    draw();
  }
  // The pointer leads into log.entries, which the next draw() clears, so use it before drawing
  // again.
  const ui::DrawnText* drawn_starting(std::string_view prefix) const {
    for (const ui::DrawnText& e : log.entries)
      if (e.text.starts_with(prefix)) return &e;
    return nullptr;
  }
  // Searches all the lines the console holds, not just the newest, so a message from an earlier
  // step of the same test also matches.
  bool console_has(std::string_view prefix) {
    for (const auto& line : state().log_console().lines)
      if (line.text.starts_with(prefix)) return true;
    return false;
  }

  // Scrolls the body by wheel notches with the pointer over it.
  void scroll_body(float notches) {
    draw();  // the body knows its height from the frame before
    // Half the width and a third of the height puts the pointer over the body, since the wheel
    // scrolls what lies under it. Positive notches scroll up, negative ones down.
    h.move({window_size.x / 2, window_size.y / 3});
    h.input([=](ui::FrameInput& in) { in.wheel(0, notches); });
    for (int i = 0; i < 10; ++i) draw();
  }

  // Declared first and so destroyed last, after the harness and the window.
  test_support::ScopedEnv env;
  // Tall enough for most tests to click without scrolling. The tests about the scrolling body set
  // 640 by 700 before they open the window.
  ImVec2 window_size{700, 1400};
  ui::testing::UiHarness h{{1480, 1500}};
  ui::DrawnTextLog log;
  EditorUi eui = new_editor_ui({}, {});
  ExportWindowState window;
  ExportWindowRequests requests;
  bool steam_asked = false;  // in any frame drawn
  bool close_asked = false;  // in any frame drawn
  fs::path root;
  // Has no entry for mac, android and xbox, which therefore fall back to "Coming later". Change it
  // before open(), or call refresh_export_platforms() afterwards.
  std::map<std::string, PlayerLookup> lookups{{"linux", PlayerFound{"/opt/zub/zub-player"}},
                                               {"windows", PlayerProblem{"no Windows player beside the editor"}},
                                               {"web", PlayerFound{"/opt/zub/zub_web.wasm"}},
                                               {"steam", PlayerRequestAccess{}}};
  std::optional<std::string> fail_with;
  std::string thread_name;
  std::optional<ProtectionLevel> protection_used;
};

// Each badge comes from a different lookup: windows has a problem, steam needs a request, and mac
// has no entry in lookups.
TEST_F(ExportWindowTest, OpensOnLinuxWithTheCardsAndTheirBadges) {
  open();
  EXPECT_EQ(window.selected_platform, "linux");
  EXPECT_TRUE(log.contains("Ship \xE2\x80\x9CMoth Garden\xE2\x80\x9D"));
  for (const char* heading : {"DESKTOP", "WEB & MOBILE", "CONSOLES"}) EXPECT_TRUE(log.contains(heading)) << heading;
  EXPECT_TRUE(ui::ui_mark(h.ui, "linux") && ui::ui_mark(h.ui, "web") && ui::ui_mark(h.ui, "steam"));
  EXPECT_TRUE(log.contains("Needs player"));
  EXPECT_TRUE(log.contains("Request access"));
  EXPECT_TRUE(log.contains("Coming later"));
  // The host's own export needs no copying to another computer.
  EXPECT_TRUE(log.contains("Writes a folder with the game and its executable."));
  EXPECT_TRUE(log.contains("Export for Linux"));
  const ui::DrawnText* folder = drawn_starting((default_export_root("Moth Garden") / "linux").string());
  EXPECT_NE(folder, nullptr);
}

// An export that cannot run shows its button dimmed, not in the accent of one that can;
// a refused Hook's card says it was refused, and its page says why.
TEST_F(ExportWindowTest, AnExportThatCannotRunShowsItsButtonDimmed) {
  const struct {
    const char* card;
    const char* badge;
    bool dimmed;
  } rows[] = {
      {"linux", "Ready", false},
      {"windows", "Needs player", true},
      {"mac", "Refused", true},
  };
  // The second field, true, marks the problem as a refusal, which changes the badge from "Needs
  // player" to "Refused". It is set before open() so that the window's lookups include it.
  lookups["mac"] = PlayerProblem{"The macOS Hook writes outside its folder", true};
  open();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.card);
    click(row.card);
    EXPECT_TRUE(log.contains(row.badge));
    auto button = ui::ui_mark(h.ui, "export_go");
    ASSERT_TRUE(button);
    // Samples the fill 2 pixels inside the left edge at half height, away from the label, whose
    // colour would otherwise be read.
    const std::optional<ImU32> fill = ui::testing::colour_on_top({button->min.x + 2, button->center().y});
    ASSERT_TRUE(fill);
    const ImU32 accent = ui::palette().accent;
    EXPECT_EQ(*fill == accent, !row.dimmed);
    if (row.dimmed) {
      // The shift leaves only the alpha byte of the packed colour, so this compares opacity and
      // not hue.
      EXPECT_LT(*fill >> IM_COL32_A_SHIFT, accent >> IM_COL32_A_SHIFT);
    }
  }
  // mac is the last row, so its page is still the one shown.
  EXPECT_TRUE(log.contains("The macOS Hook writes outside its folder"));
}

// Close and Escape close the window, while no export runs.
TEST_F(ExportWindowTest, CloseAndEscapeCloseTheWindowUnlessAnExportRuns) {
  open();
  draw();
  EXPECT_FALSE(close_asked);
  h.tap("Escape");
  draw();
  EXPECT_TRUE(close_asked);
  // The flag keeps its value across frames, so it is reset to prove that the button asks on its
  // own, not just Escape.
  close_asked = false;
  click("export_close");
  EXPECT_TRUE(close_asked);
  // While the export runs both are refused.
  window.hooks.export_game = [](const ExportOptions&) -> Result<fs::path> {
    // Keeps the export running while Escape and the close button are tried. With an instant
    // failure the job could be over by then, and closing would rightly be allowed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return fail("stopped");
  };
  click("export_go");
  ASSERT_TRUE(state().export_job);
  close_asked = false;
  h.tap("Escape");
  draw();
  click("export_close");
  EXPECT_FALSE(close_asked);
  wait_for_export();
}

// For an unsupported platform the message decides the badge: "Coming later on consoles" gives
// "Coming later", while "Coming" alone is too short to match and gives "Guide".
TEST_F(ExportWindowTest, BadgeTextsOfTheLookups) {
  const struct {
    std::optional<PlayerLookup> lookup;
    std::string_view badge;
  } rows[] = {
      {PlayerFound{}, "Ready"},
      {PlayerBuildFromSource{}, "Builds player"},
      {PlayerProblem{"x"}, "Needs player"},
      {PlayerProblem{"The Hook asks for a file outside its folder", true}, "Refused"},
      {PlayerUnsupported{"Coming later on consoles"}, "Coming later"},
      {PlayerUnsupported{"Coming"}, "Guide"},
      {PlayerUnsupported{"See the guide"}, "Guide"},
      {PlayerRequestAccess{}, "Request access"},
      {PlayerHookExport{}, "Ready (hook)"},
      {std::nullopt, "Guide"},
  };
  // A row without a lookup passes a null pointer, which must give "Guide".
  for (const auto& row : rows)
    EXPECT_EQ(export_badge_text(row.lookup ? &*row.lookup : nullptr), row.badge) << row.badge;
}

// Choosing web while Encrypted is selected drops the choice to Standard, and the option is drawn
// disabled there with its reason in a tooltip. Returning to linux doesn't bring Encrypted back.
TEST_F(ExportWindowTest, WebFallsBackToStandardAndRefusesEncryption) {
  open();
  click("protect_encrypted");
  EXPECT_EQ(window.protection, ProtectionLevel::Encrypted);
  click("web");
  EXPECT_EQ(window.selected_platform, "web");
  EXPECT_EQ(window.protection, ProtectionLevel::Standard);
  const ui::DrawnText* option = log.find("Signed + Encrypted");
  ASSERT_NE(option, nullptr);
  EXPECT_FALSE(option->enabled);
  h.move(mark("protect_encrypted"));
  draw();
  draw();
  const ui::DrawnText* hover = log.find(export_security::web_encryption_refusal);
  ASSERT_NE(hover, nullptr);
  EXPECT_EQ(hover->kind, ui::DrawnKind::tooltip);
  click("linux");
  EXPECT_EQ(window.protection, ProtectionLevel::Standard);
}

TEST_F(ExportWindowTest, ExportButtonRunsTheExportThreadAndShowsTheResult) {
  open();
  click("export_go");
  wait_for_export();
  // The name shows that the export ran on its own thread and not on the one drawing the frames.
  EXPECT_EQ(thread_name, "zub-export");
  EXPECT_EQ(protection_used, ProtectionLevel::Standard);
  EXPECT_TRUE(log.contains("\xE2\x9C\x94 Exported"));
  const fs::path out = default_export_root("Moth Garden") / "linux";
  // The default folder must follow the USERPROFILE set in SetUp; otherwise the test would write to
  // the real home folder.
  EXPECT_TRUE(out.string().starts_with(root.string())) << out;
  EXPECT_TRUE(log.contains(out.string()));
  EXPECT_TRUE(log.contains("\xF0\x9F\x93\x82 Open folder"));
  EXPECT_TRUE(log.contains("\xE2\x96\xB6 Run game"));
  // Another card clears the result.
  click("web");
  EXPECT_FALSE(state().last_export.has_value());
  EXPECT_FALSE(log.contains("\xE2\x9C\x94 Exported"));
}

TEST_F(ExportWindowTest, AFailedExportShowsWhateverIsSelectedUntilACardIsClicked) {
  fail_with = "the disk is full";
  open();
  click("export_go");
  wait_for_export();
  EXPECT_NE(drawn_starting("Export failed: the disk is full"), nullptr);
  // Sets the field directly instead of clicking a card. The failure must outlive a mere change of
  // selection, since it is the click that clears it.
  window.selected_platform = "windows";
  draw();
  EXPECT_NE(drawn_starting("Export failed: "), nullptr);
  click("web");
  EXPECT_EQ(drawn_starting("Export failed: "), nullptr);
  EXPECT_FALSE(state().last_export.has_value());
}

// The export ships files: the editor's open documents are saved first, and one that
// cannot be saved stops the export with its reason rather than shipping the old file.
TEST_F(ExportWindowTest, TheOpenDocumentsAreSavedBeforeAnExport) {
  // Static, so that the lambda below can use them without a capture. They outlive a round, so each
  // round sets them again.
  static std::vector<std::string> answer;
  static bool saved = false;
  eui.save_open_documents = [](EditorState&, EditorUi&, DocumentsSaved which) {
    EXPECT_EQ(which, DocumentsSaved::all);
    saved = true;
    return answer;
  };
  // The round that succeeds goes first. The other way round, the "Not exported" line could still
  // be in the console when the good round expects none.
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "a save fails" : "all saved");
    answer = fails ? std::vector<std::string>{"Couldn't save scripts/a.x: read-only"} : std::vector<std::string>{};
    saved = false;
    thread_name.clear();
    open();
    click("export_go");
    wait_for_export();
    EXPECT_TRUE(saved);
    EXPECT_EQ(thread_name.empty(), fails);
    EXPECT_EQ(console_has("Not exported: Couldn't save scripts/a.x: read-only"), fails);
    // In the second round this also proves that the first round's result is no longer shown.
    EXPECT_EQ(log.contains("\xE2\x9C\x94 Exported"), !fails);
  }
}

// The key folder lies under the test's own APPDATA, where nothing has made a key. Signed can still
// be selected; the refusal comes at the export button, before a thread starts.
TEST_F(ExportWindowTest, SignedWithoutAKeyReportsAndStartsNothing) {
  open();
  click("protect_signed");
  EXPECT_EQ(window.protection, ProtectionLevel::Signed);
  EXPECT_TRUE(log.contains("None yet"));
  // The section does not repeat the missing-key message in red.
  EXPECT_EQ(drawn_starting("No publisher key yet"), nullptr);
  click("export_go");
  EXPECT_TRUE(console_has("No publisher key yet."));
  EXPECT_FALSE(state().export_job.has_value());
  EXPECT_TRUE(thread_name.empty());
}

TEST_F(ExportWindowTest, GenerateKeyCreatesTheKeyAndSetsTheStatusLine) {
  open();
  click("protect_signed");
  click("generate_key");
  const fs::path key = root / "appdata/Zub/keys/publisher.key";
  EXPECT_TRUE(fs::is_regular_file(key));
  // Asserted, not just expected, because the fingerprint is dereferenced below.
  ASSERT_TRUE(window.key.fingerprint);
  ASSERT_TRUE(state().status);
  EXPECT_EQ(state().status->text, fmt::format("Created your publisher key ({}). Back up {}: builds you publish only "
                                              "trust this key.",
                                              *window.key.fingerprint, key.string()));
  draw();
  EXPECT_TRUE(log.contains(*window.key.fingerprint));
  EXPECT_TRUE(log.contains("Show key file"));
  // A signed export now starts.
  click("export_go");
  wait_for_export();
  EXPECT_EQ(protection_used, ProtectionLevel::Signed);
}

TEST_F(ExportWindowTest, SteamCardWithItsHookOpensTheSteamExportWindow) {
  open();
  click("steam");
  // Without a Hook program the click selects the card in this window. Once the lookup gives one,
  // the same click asks the caller to open the Steam window instead.
  EXPECT_EQ(window.selected_platform, "steam");  // request access: selected here
  EXPECT_TRUE(log.contains("Request access \xE2\x86\x97") || drawn_starting("Already approved?"));
  lookups["steam"] = PlayerHookExport{ExportCommand{root / "hook/steam", "bin/steam-export", {}, 1}};
  refresh_export_platforms(window, state());
  click("steam");
  ASSERT_TRUE(steam_asked);
  ExportWindowState steam;
  steam.hooks = window.hooks;
  open_steam_export_window(window, steam, state());
  EXPECT_FALSE(window.open);
  EXPECT_TRUE(steam.open && steam.steam_mode);
  EXPECT_EQ(steam.selected_platform, "steam");
}

// The export window's own size: its body scrolls, and the export button and what an
// export ends with stay in view below it without the user looking for them.
TEST_F(ExportWindowTest, TheResultOfAnExportComesIntoViewInTheWindowsOwnSize) {
  window_size = {640, 700};
  // The successful round comes first because fail_with is never reset.
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "failed" : "succeeded");
    if (failing) fail_with = "the disk is full";
    open();
    const float body_bottom = ui::ui_mark(h.ui, "export_body")->max.y;
    // The button must lie below the scrolling body and wholly inside the window, so it can be
    // reached at any scroll position.
    ASSERT_GE(ui::ui_mark(h.ui, "export_go")->min.y, body_bottom);
    ASSERT_LE(ui::ui_mark(h.ui, "export_go")->max.y, window_size.y);
    click("export_go");
    wait_for_export();
    const ui::DrawnText* shown = failing ? drawn_starting("Export failed: the disk is full")
                                         : log.find("\xF0\x9F\x93\x82 Open folder");
    ASSERT_NE(shown, nullptr);
    // The body's mark is read again instead of using body_bottom, because the result shown below
    // the body may have moved its lower edge.
    EXPECT_GE(shown->rect.min.y, ui::ui_mark(h.ui, "export_body")->max.y);
    EXPECT_LE(shown->rect.max.y, ui::ui_mark(h.ui, "export_close")->min.y);
    // The body still scrolls back up under it.
    scroll_body(-20);
    scroll_body(20);
    const ui::DrawnText* title = log.find("Ship \xE2\x80\x9CMoth Garden\xE2\x80\x9D");
    ASSERT_NE(title, nullptr);
    // After scrolling down and back up, the title must lie at or below the body's top edge, so the
    // result hasn't cut off the start of the body.
    EXPECT_GE(title->rect.min.y, ui::ui_mark(h.ui, "export_body")->min.y);
  }
}

TEST_F(ExportWindowTest, TheStatusLineShowsBelowTheBody) {
  window_size = {640, 700};
  open();
  click("protect_signed");
  // The key button is inside the body, so at this height the body is scrolled to its end before
  // the click.
  scroll_body(-20);
  click("generate_key");
  ASSERT_TRUE(window.key.fingerprint);
  const ui::DrawnText* status = drawn_starting("Created your publisher key (");
  ASSERT_NE(status, nullptr);
  EXPECT_GE(status->rect.min.y, ui::ui_mark(h.ui, "export_body")->max.y);  // below the body, not under it
  EXPECT_LE(status->rect.max.y, window_size.y);
}

TEST_F(ExportWindowTest, OpenFolderAndPlayInBrowserSayWhenXdgOpenIsMissing) {
  // PATH names a folder that was never made, so no xdg-open can be found, even on a computer that
  // has one.
  env.set("PATH", root / "no-programs");
  const struct {
    // Each expected message stops at the opening bracket, because the system's reason follows it.
    // The linux path ends at the title and not at the "linux" folder that the export wrote.
    std::string platform, button, message_start;
  } rows[] = {
      {"linux", "\xF0\x9F\x93\x82 Open folder", "Couldn't open " + root.string() + "/home/ZubBuilds/Moth Garden: "
                                                  "xdg-open could not be started ("},
      {"web", "\xE2\x96\xB6 Play in browser", "Couldn't open a browser: xdg-open could not be started ("},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.platform);
    open();
    click(row.platform);
    click("export_go");
    wait_for_export();
    h.click_text(log, row.button, [&] { draw(); });
    EXPECT_TRUE(console_has(row.message_start));
    const ui::DrawnText* said = drawn_starting(row.message_start);  // in the window's status line
    ASSERT_NE(said, nullptr);
    if (row.platform == "web") {
      // Even with no browser opened, the message must say where the game is served, so the user
      // can go there by hand. The search stops before the port number.
      EXPECT_NE(said->text.find("The game is served at http://127.0.0.1:"), std::string::npos);
    }
  }
}

TEST_F(ExportWindowTest, NoProjectRefusesToOpen) {
  // The fixture's own state already has a project open, so this test needs a new one.
  EditorState fresh = new_editor_world();
  ExportWindowState w;
  open_export_window(w, fresh);
  EXPECT_FALSE(w.open);
  ASSERT_TRUE(fresh.status);
  EXPECT_EQ(fresh.status->text, "Open or create a project first (Project menu)");
}

}  // namespace
}  // namespace zub::editor
