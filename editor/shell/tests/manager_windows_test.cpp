// The Torvel Manager and the Hook Manager as a user reaches them: whole editor frames
// in the headless harness, the Project menu opened and its entry clicked, then frames
// of the manager's tool window. Opening clears the manager's message line, rereads
// the installed list and starts the refresh; the Torvel Manager's "Sign in to Zub"
// under a 401 listing starts the assistant's sign-in against its test service.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "quib_service.hpp"
#include "scoped_env.hpp"
#include "zub/editor/hook_host/hook_manager_window.hpp"
#include "zub/editor/installed_torvels_cache.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/shell/standins.hpp"
#include "zub/editor/shell/tool_windows.hpp"
#include "zub/editor/sign_in_token.hpp"
#include "zub/editor/torvel_manager/torvel_manager.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/quib/client.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

// A Torvel manifest with the given id ("zub." ids belong to the publisher "zub").
std::string manifest(std::string_view id, std::string_view name, std::string_view publisher) {
  return fmt::format(R"(schema = 1
[torvel]
id = "{}"
name = "{}"
publisher = "{}"
description = "For the test."
version = "1.0.0"
license = "MIT"
zub = "*"
platforms = ["windows", "linux"]
)",
                     id, name, publisher);
}

std::string lock_entry(std::string_view id) {
  return fmt::format("[[torvel]]\nid = \"{}\"\nversion = \"1.0.0\"\nsha256 = \"00\"\nsource = \"test\"\n", id);
}

class ManagerWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    root = fs::temp_directory_path() / ("zub_manager_windows_" + std::to_string(rd()) + std::to_string(rd()));
    env.set("APPDATA", root / "appdata");
    project = root / "game";
    fs::create_directories(root);
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "editor/state/tests/projects/basic", project, fs::copy_options::recursive);
    write(project / "torvels/acme.rain/torvel.toml", manifest("acme.rain", "Rainfall", "acme"));
    write(project / "torvels/zub.hook-manager/torvel.toml", manifest("zub.hook-manager", "Hook Manager", "zub"));
    write(project / "torvels.lock", "version = 1\n" + lock_entry("acme.rain") + lock_entry("zub.hook-manager"));
    auto opened = s().open_project(project);
    ASSERT_TRUE(opened) << opened.error().chain();
    ui::apply_theme(true);
    reset_shared();
    torvel_manager_state().jobs.listing = [this](torvel::ListQuery query, std::uint64_t generation,
                                                 Sender<TorvelManagerMsg> sender) {
      listings.push_back({std::move(query), generation});
      listing_sender.emplace(std::move(sender));
    };
    hook_manager_window_state().refresh = [this](HookManagerState& jobs) {
      ++hook_refreshes;
      jobs.catalogue = HookCatalogueLoading{};
    };
  }
  void TearDown() override {
    reset_shared();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  static void reset_shared() {
    torvel_manager_state() = TorvelManagerState{};
    hook_manager_window_state() = HookManagerWindow{};
    installed_torvels_cache() = {};
    active_torvels().clear();
    sign_in_token_cache() = {};
  }
  static void write(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }

  EditorState& s() { return *h.state; }

  // Whole editor frames, as the main window draws them.
  void editor_frames(int n = 3) {
    for (int i = 0; i < n; ++i) {
      log.clear();
      h.frame([&] {
        FrameLayout layout;
        build_editor_ui(s(), eui, layout);
      });
    }
  }
  // Frames of one tool window's content, as its own native window draws it.
  void tool_frames(ToolWindowKind kind, int n = 2) {
    for (int i = 0; i < n; ++i) {
      log.clear();
      h.frame([&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({860, 620});
        ImGui::Begin("tool", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        tool_window_ui(s(), eui, kind);
        ImGui::End();
      });
    }
  }
  // Frames until the project's Torvels are listed: the frames read them on a worker
  // thread, and their entries come with the list.
  void wait_for_torvels() {
    for (int i = 0; i < 500 && active_torvels().empty(); ++i) {
      editor_frames(1);
      if (active_torvels().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(active_torvels().empty());
  }
  // Opens the header's Project menu and clicks the entry drawn with `entry`.
  void choose_in_project_menu(std::string_view entry) {
    wait_for_torvels();
    editor_frames();
    auto button = ui::ui_mark(h.ui, "project_menu");
    ASSERT_TRUE(button);
    h.click(button->center());
    editor_frames();
    const ui::DrawnText* t = log.find(entry);
    ASSERT_NE(t, nullptr) << entry;
    ASSERT_TRUE(t->enabled) << entry;
    h.click(t->rect.center());
    editor_frames();
  }
  void click_mark(std::string_view mark, ToolWindowKind kind) {
    auto rect = ui::ui_mark(h.ui, mark);
    ASSERT_TRUE(rect) << mark;
    h.click(rect->center());
    tool_frames(kind);
  }
  // The listing job's answer: a 401 from the registry.
  void answer_unauthorized(std::uint64_t generation) {
    ASSERT_TRUE(listing_sender);
    listing_sender->send(TorvelManagerMsg{TorvelManagerMsg::Listing{
        std::unexpected(torvel::RegistryError{"http_401", "Sign in to browse Torvels.", 401}), generation}});
  }

  struct Listing {
    torvel::ListQuery query;
    std::uint64_t generation = 0;
  };

  test_support::ScopedEnv env;
  ui::testing::UiHarness h{{1480, 900}};
  ui::DrawnTextLog log;
  EditorUi eui = new_editor_ui({}, {});
  fs::path root, project;
  std::vector<Listing> listings;
  std::optional<Sender<TorvelManagerMsg>> listing_sender;
  int hook_refreshes = 0;
};

TEST_F(ManagerWindowsTest, TheTorvelManagerEntryClearsTheMessageLineRereadsAndRefreshes) {
  TorvelManagerState& manager = torvel_manager_state();
  manager.notice = Notice{Notice::Kind::error, "Installing Rainfall failed."};
  choose_in_project_menu("Torvel Manager\xE2\x80\xA6");
  EXPECT_TRUE(manager.open);
  EXPECT_FALSE(manager.notice);
  ASSERT_EQ(listings.size(), 1u);
  EXPECT_EQ(listings[0].generation, 1u);
  EXPECT_EQ(listings[0].query.q, "");
  EXPECT_EQ(listings[0].query.page, 1u);
  // The installed list is read on a worker thread; the window's frames show it once it comes.
  for (int i = 0; i < 500 && manager.installed_loading(); ++i) {
    tool_frames(ToolWindowKind::TorvelManager, 1);
    if (manager.installed_loading()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(manager.installed.size(), 2u);
  EXPECT_EQ(manager.installed[0].entry.id, "acme.rain");

  tool_frames(ToolWindowKind::TorvelManager);
  EXPECT_TRUE(log.contains("Installed (2)"));
  EXPECT_FALSE(log.contains("Installing Rainfall failed."));

  // A later message stays on the line until the entry is chosen again.
  manager.notice = Notice{Notice::Kind::success, "Rainfall 1.0.0 installed."};
  tool_frames(ToolWindowKind::TorvelManager);
  EXPECT_TRUE(log.contains("Rainfall 1.0.0 installed."));
  const std::uint64_t read_before = manager.installed_generation;
  choose_in_project_menu("Torvel Manager\xE2\x80\xA6");
  EXPECT_FALSE(manager.notice);
  EXPECT_GT(manager.installed_generation, read_before);
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_EQ(listings[1].generation, 2u);
  tool_frames(ToolWindowKind::TorvelManager);
  EXPECT_FALSE(log.contains("Rainfall 1.0.0 installed."));
}

TEST_F(ManagerWindowsTest, SignInUnderAnUnauthorizedListingStartsTheAssistantsSignIn) {
  ::zub::quib::test::QuibService service;
  service.serve("POST", "/device/start", ::zub::quib::test::device_start_reply(0, 0));
  // The assistant's worker, its jobs run on the calling thread: the answer is there at once.
  s().assistant.worker = ::zub::quib::new_quib_worker(::zub::quib::new_quib_client(service.url(), std::nullopt));
  s().assistant.worker->start = [](std::string_view, std::function<void()> body) -> Result<void> {
    body();
    return {};
  };
  choose_in_project_menu("Torvel Manager\xE2\x80\xA6");
  ASSERT_EQ(listings.size(), 1u);
  answer_unauthorized(listings[0].generation);
  tool_frames(ToolWindowKind::TorvelManager);
  EXPECT_TRUE(log.contains("Sign in to browse Torvels."));
  EXPECT_EQ(service.count("/device/start"), 0u);

  click_mark("torvel_sign_in_listing", ToolWindowKind::TorvelManager);
  EXPECT_EQ(service.count("/device/start"), 1u);
  std::optional<::zub::quib::QuibJobMessage> first = s().assistant.worker->receiver.try_recv();
  ASSERT_TRUE(first);
  const auto* code = std::get_if<::zub::quib::job::SignInCode>(&*first);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->start.user_code, "WXYZ-1234");
  // The device request names the editor as the assistant does.
  const auto requests = service.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(requests.back().body.find(::zub::quib::quib_client_name), std::string::npos) << requests.back().body;
}

TEST_F(ManagerWindowsTest, TheHookManagerEntryClearsTheOutcomeRereadsAndRefreshes) {
  HookManagerWindow& window = hook_manager_window_state();
  window.jobs.outcome = HookOutcome{true, "Steam download failed."};
  choose_in_project_menu("Hook Manager\xE2\x80\xA6");
  EXPECT_TRUE(window.open);
  EXPECT_FALSE(window.jobs.outcome);
  EXPECT_EQ(hook_refreshes, 1);
  EXPECT_TRUE(window.catalogue_asked);

  tool_frames(ToolWindowKind::HookManager);
  EXPECT_FALSE(log.contains("Hooks connect your game to platforms like Steam."));
  EXPECT_TRUE(log.contains("Loading Hooks\xE2\x80\xA6"));
  EXPECT_FALSE(log.contains("\xE2\x9C\x96 Steam download failed."));
  EXPECT_EQ(hook_refreshes, 1);  // asked once on opening, not again per frame

  // An installation's end is the message line until the entry is chosen again.
  window.jobs.sender.send(HookManagerMessage{HookManagerMessage::InstallFinished{false, "Steam Hook installed."}});
  tool_frames(ToolWindowKind::HookManager);
  EXPECT_TRUE(log.contains("\xE2\x9C\x94 Steam Hook installed."));
  choose_in_project_menu("Hook Manager\xE2\x80\xA6");
  EXPECT_FALSE(window.jobs.outcome);
  EXPECT_EQ(hook_refreshes, 2);
  tool_frames(ToolWindowKind::HookManager);
  EXPECT_FALSE(log.contains("\xE2\x9C\x94 Steam Hook installed."));
}

}  // namespace
}  // namespace zub::editor
