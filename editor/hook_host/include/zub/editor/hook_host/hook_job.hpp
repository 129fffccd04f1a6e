#pragma once
// One action of a platform Hook run as a job. The UI thread prepares it
// (prepare_hook_job: settings and scene saved, first record written, the thread
// "zub-hook-<id>" started); the job thread runs it (run_hook_job: builds,
// request.json, the exporter under a supervisor, its output as events) and always
// ends with one Finished message that carries the final record.
//
//   prepare_hook_job(state, panel, entry, HookAction::Package);
//   ... each frame: while (auto m = panel.running_job->receiver.try_recv()) ...

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zub/editor/channel.hpp"
#include "zub/editor/export_job.hpp"
#include "zub/editor/hook_host/hook_registry.hpp"
#include "zub/editor/hook_host/hook_settings.hpp"
#include "zub/editor/hook_host/job_mirror.hpp"
#include "zub/editor/hook_host/job_record.hpp"
#include "zub/hook/manifest.hpp"

namespace zub::editor {

struct EditorState;

using CancelFlag = std::shared_ptr<std::atomic<bool>>;
using BuildMap = std::map<std::string, std::filesystem::path>;

// The desktop build names, in the order `buildable` lists them.
inline constexpr std::array<std::string_view, 3> desktop_build_names = {"windows", "linux", "mac"};
// "macos" stands for "mac" and "html5" for "web" (exact texts only).
std::string_view registry_build_name(std::string_view build);

struct PreparedHookJob {
  HookEntry hook;  // its export_command gives the Hook folder and the exporter path
  HookAction action = HookAction::Validate;
  std::filesystem::path project_folder;
  std::string title;
  std::string version;
  HookSettings settings;
  std::vector<std::string> builds_to_make;
  bool reuse_builds = false;
  BuildMap previous_builds;
  std::vector<std::string> buildable;
  std::filesystem::path editor_folder;
  std::optional<std::string> sign_in_token;
  bool authorized = false;
};

struct JobStage {
  std::string text;
};
struct JobFinished {
  JobRecord record;
};
// What the job thread sends the Hook panel: events, stage texts, and last the final record.
using JobMessage = std::variant<hook::Event, JobStage, JobFinished>;

// What a job reaches outside itself; tests put fakes in. The defaults are the
// editor's own: the Hook registry, the player lookup, export_game, the registry
// service of the account and the account's sign-in token.
struct HookJobServices {
  std::function<HookList()> hooks;
  std::function<PlayerLookup(const HookEntry&, const std::filesystem::path& editor_folder)> find_player;
  ExportGameFn export_game;
  HookJobServiceFactory mirror_service;
  std::function<std::optional<std::string>()> sign_in_token;
};
HookJobServices default_hook_job_services();

// request.json: 14 keys in order, pretty, no final line feed.
struct HookRequest {
  std::string project;
  std::string title;
  std::string version;
  std::string build_id;
  std::string zub_dir;
  json::Value settings;
  BuildMap builds;
  std::vector<std::string> buildable;
  std::string work_dir;
  std::string out;
  std::string user_dir;
  bool authorized = false;
};
Result<std::string> hook_request_text(const HookRequest& request);

// The exit text of "The Hook stopped unexpectedly ({})." for a known status.
std::string hook_exit_text(std::optional<int> status);

// Runs the job to its end on the calling thread; every failure ends in a final record.
JobRecord run_hook_job(const PreparedHookJob& job, JobRecord record, Sender<JobMessage>& panel,
                       const CancelFlag& cancel, const HookJobServices& services = default_hook_job_services());

// The body of "zub-hook-<id>": run_hook_job, save_job_record, then Finished. A
// failure inside the runner becomes a failed record with its text in `details`.
void hook_job_thread(PreparedHookJob job, JobRecord record, Sender<JobMessage> panel, CancelFlag cancel,
                     HookJobServices services = default_hook_job_services());

// ---- preparation

// "{seconds}-{nanoseconds, 9 digits}-{pid}-{counter}-{action}"; takes the next
// value of the process's job counter.
std::string make_hook_job_id(HookAction action);

struct RunningHookJob {
  JobRecord record;
  Receiver<JobMessage> receiver;
  std::deque<std::string> log_lines;
  std::optional<JobProgress> progress;
  std::chrono::steady_clock::time_point started;
  CancelFlag cancel;
};

enum class HookPanelTab : std::uint8_t { Settings, Readiness, History };

// The Hook panel's state, one per export window, touched only on the UI thread.
struct HookPanelState {
  std::optional<RunningHookJob> running_job;
  std::vector<JobRecord> history;
  std::optional<std::string> hook_id;
  std::optional<std::filesystem::path> project_folder;
  std::optional<std::vector<hook::Section>> schema;
  std::optional<std::string> message;
  std::optional<std::chrono::steady_clock::time_point> pending_save;
  HookSettings saved_settings;
  HookSettings settings;
  bool upload_authorized = false;
  bool show_details = false;
  HookPanelTab tab = HookPanelTab::Settings;
  std::optional<std::string> focus_key;
};

// Writes the loaded Hook's settings when a change is pending; a failure becomes the
// panel's message "Couldn't save the {hook} settings: {error}".
void save_hook_settings(HookPanelState& panel);

// The project's version from zub.project ([project] version), empty when unknown.
std::string read_project_version(const EditorState& state);
std::string read_project_version(const std::filesystem::path& project_folder);
// Whether this editor can make a build for the name.
bool is_build_target_ready(std::string_view build, const std::filesystem::path& editor_folder,
                           const HookJobServices& services = default_hook_job_services());
bool is_project_folder(const std::filesystem::path& folder);

// Starts a job for the action on the panel's Hook; afterwards the panel's
// running_job is the job, or its message says why none started.
void prepare_hook_job(EditorState& state, HookPanelState& panel, const HookEntry& entry, HookAction action,
                      const HookJobServices& services = default_hook_job_services());

}  // namespace zub::editor
