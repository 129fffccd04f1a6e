#pragma once
// The Torvel manager window: the registry listing with search and the official-only
// filter, the project's installed Torvels and their updates in three tabs, and the
// detail view of the selected Torvel with its releases, the install button and the
// enable and uninstall controls. Network work runs in the manager jobs; the window
// drains their channel once per frame without waiting.
//
//   open_torvel_manager(torvel_manager_state(), state);
//   torvel_manager_window(torvel_manager_state(), state, ui);  // every frame, in its tool window

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zub/editor/channel.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/projects/catalogue_rows.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/torvel_manager/torvel_jobs.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/torvel/registry.hpp"

namespace zub::editor {

template <class T>
struct FetchState {
  enum class Kind : std::uint8_t { idle, loading, loaded, failed };
  Kind kind = Kind::idle;
  T value{};                     // while loaded
  torvel::RegistryError error{};  // while failed
  bool loading() const { return kind == Kind::loading; }
  bool loaded() const { return kind == Kind::loaded; }
};

enum class ManagerTab : std::uint8_t { available = 0, installed = 1, updates = 2 };

// One row of the list column, rebuilt every frame.
struct TorvelRow {
  std::string id, name, description, publisher;
  std::vector<std::string> tags;
  std::optional<std::string> latest, installed;
  bool official = false;
  bool broken = false;  // installed, but its lock entry or folder has a problem
};

// How the window starts its jobs; empty members start the real ones on threads.
struct TorvelManagerJobs {
  std::function<void(torvel::ListQuery, std::uint64_t, Sender<TorvelManagerMsg>)> listing;
  std::function<void(std::string, Sender<TorvelManagerMsg>)> releases;
  std::function<void(TorvelInstallRequest, Sender<TorvelManagerMsg>)> install;
  std::function<void(std::filesystem::path, std::uint64_t, Sender<TorvelManagerMsg>)> installed;
};

struct TorvelManagerProgress {
  std::string text;
  float fraction = 0;
};

struct TorvelManagerState {
  TorvelManagerState();

  std::optional<Notice> notice;
  Sender<TorvelManagerMsg> sender;
  Receiver<TorvelManagerMsg> receiver;
  std::string search;
  std::string last_query;
  bool last_official_only = false;
  std::vector<torvel::InstalledTorvel> installed;
  std::optional<std::string> selected;
  std::optional<std::string> lock_error;
  std::optional<TorvelManagerProgress> progress;
  std::optional<std::stop_source> install_stop;  // the running install's Cancel
  std::optional<std::string> confirm_uninstall;
  // Installed Torvels picked to be uninstalled together, and whether that was asked.
  std::set<std::string, std::less<>> picked;
  bool confirm_uninstall_picked = false;
  FetchState<std::vector<torvel::Torvel>> listing;
  std::map<std::string, FetchState<std::vector<torvel::Release>>, std::less<>> releases;
  std::map<std::string, std::string, std::less<>> chosen_version;
  std::uint64_t generation = 0;
  // The newest read of `installed` asked for, and the one shown; while they differ the
  // list is on its way and nothing acts on the shown one.
  std::uint64_t installed_generation = 0;
  std::uint64_t installed_shown = 0;
  bool installed_loading() const { return installed_shown != installed_generation; }
  bool open = false;
  bool official_only = false;
  ManagerTab tab = ManagerTab::available;

  TorvelManagerJobs jobs;
  // Starts the assistant's sign-in with a client name (the shell gives the assistant
  // panel's); without one "Sign in to Zub" does nothing.
  std::function<void(std::string_view)> start_sign_in;
};

// The manager of the main window (UI thread only).
TorvelManagerState& torvel_manager_state();

inline constexpr std::string_view sign_in_client_name = "Zub Editor (linux)";

void open_torvel_manager(TorvelManagerState& manager, EditorState& state);
// Starts reading the installed Torvels on the job's thread; the newest answer is shown.
void reload_project_torvels(TorvelManagerState& manager, const EditorState& state);
void start_torvel_refresh(TorvelManagerState& manager);
void start_torvel_install(TorvelManagerState& manager, const EditorState& state, const torvel::Torvel& entry,
                          const torvel::Release& release);

// Takes every waiting message and applies it; true while something is pending after.
bool drain_torvel_manager(TorvelManagerState& manager, const EditorState& state);

// --- pure rules ---
TorvelRow torvel_row(const torvel::Torvel& entry, const std::vector<torvel::InstalledTorvel>& installed);
// The row of an installed Torvel from its catalogue row (installed_torvel_row).
TorvelRow torvel_row_of(const projects::InstalledTorvelRow& installed);
std::vector<TorvelRow> manager_rows(const TorvelManagerState& manager);
std::string_view permission_description(std::string_view permission);
// The newest compatible stable release that is not withdrawn; else the first; none for none.
const torvel::Release* recommended_release(const std::vector<torvel::Release>& releases);
// "Install", "Reinstall", "Update" or "Downgrade".
std::string_view torvel_action_word(const std::optional<std::string>& installed_version, std::string_view chosen);

// --- drawing ---
// The window's content for one frame (drains the channel first); nothing while closed.
void torvel_manager_window(TorvelManagerState& manager, EditorState& state, EditorUi& ui);
void torvel_details_view(TorvelManagerState& manager, EditorState& state, EditorUi& ui);

}  // namespace zub::editor
