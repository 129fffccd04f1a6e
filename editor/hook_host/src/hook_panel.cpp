/*
 * Draws the panel of one Hook, with its settings, readiness checks and job history, and starts its
 * jobs. A frame runs in a fixed order: load the state if the Hook or project changed, take in
 * messages from the running job, save settings that have been left alone long enough, then draw. A
 * running job reports through a channel, and drain_hook_job folds its messages into the record on
 * screen until it ends and the history is loaded again. HookPanelState holds what the tabs,
 * buttons and job share, and link clicks go out as requests in EditorUi.
 */
#include "zub/editor/hook_host/hook_panel.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include <fmt/format.h>

#include "zub/core/log.hpp"
#include "zub/editor/bounded_read.hpp"
#include "zub/editor/hook_host/hook_settings_form.hpp"
#include "zub/editor/job_record_fields.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/editor/ui/list_helpers.hpp"
#include "zub/editor/ui/markdown.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/export/web_play.hpp"

namespace zub::editor {

namespace {

using Clock = std::chrono::steady_clock;

ImU32 weak_colour() { return ui::role_colour(ui::Role::muted_text); }
ImU32 soft_colour() { return ui::role_colour(ui::Role::caption); }
ImU32 strong_colour() { return ui::role_colour(ui::Role::primary_text); }
ImU32 title_colour() { return ui::role_colour(ui::Role::scene_text); }
ImU32 green_colour() { return ui::role_colour(ui::Role::success); }
ImU32 amber_colour() { return ui::role_colour(ui::Role::warning); }
ImU32 red_colour() { return ui::role_colour(ui::Role::error); }
ImU32 purple_colour() { return ui::role_colour(ui::Role::accent); }
ImU32 border_colour() { return ui::role_colour(ui::Role::card_outline); }

// Changes just the bytes a to z, whatever the locale, so the bytes of UTF-8 letters such as é pass
// through unharmed.
std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

void text(std::string_view s, float points, ImU32 colour) {
  ui::label(s, {points, colour, ui::FontFamily::proportional, 0});
}

// Up to this size a schema file is read; larger is no schema.
constexpr std::uint64_t schema_file_limit = 1 << 20;

// Gives nothing when the Hook names no schema, and also when the file can't be read, exceeds the
// limit of 1,048,576 bytes or doesn't parse. The last three leave a warning in the log. It runs on
// a reload and not per frame, so a broken file doesn't flood the log.
std::optional<std::vector<hook::Section>> load_schema(const HookEntry& entry) {
  if (!entry.config_schema) return std::nullopt;
  auto bytes = read_bounded_file(*entry.config_schema, schema_file_limit);
  if (!bytes) {
    zub::log::get("zub_editor::hook_host")->warn("{}: {}", entry.config_schema->string(), bytes.error().chain());
    return std::nullopt;
  }
  auto schema = hook::parse_config_schema(*bytes);
  if (!schema) {
    zub::log::get("zub_editor::hook_host")->warn("{}: {}", entry.config_schema->string(), schema.error().chain());
    return std::nullopt;
  }
  return std::move(*schema);
}

// Returns a copy of the loaded settings with the gaps filled from the schema; the input stays as
// it was, so the panel can tell saved values from defaults. A field "version" in section "store"
// has the key "store.version". If its default_from is "project.version" it gets the project's
// version, and if that is empty it falls back to default_value. A field with no usable default
// stays unset.
HookSettings with_defaults(const HookSettings& loaded, const std::vector<hook::Section>& schema,
                           const EditorState& state) {
  HookSettings out = loaded;
  const std::string version = read_project_version(state);
  const std::string title = state.project ? state.project->config.project.title : std::string();
  for (const hook::Section& section : schema)
    for (const hook::Field& field : section.field) {
      const std::string key = section.id + "." + field.id;
      // A value the user saved wins over any default.
      if (lookup_hook_setting(out, key)) continue;
      if (field.default_from == "project.version" && !version.empty()) {
        toml::value<std::string> v(version);
        set_hook_setting(out, key, &v);
      } else if (field.default_from == "project.title" && !title.empty()) {
        toml::value<std::string> v(title);
        set_hook_setting(out, key, &v);
      } else if (field.default_value) {
        set_hook_setting(out, key, &field.default_value->node());
      }
    }
  return out;
}

// Counts the checks of the newest validate record, relying on history being ordered newest first.
// It stops at that record even if it has no checks, so an older record's checks don't show up in
// the tab title.
std::size_t readiness_count(const HookPanelState& panel) {
  for (const JobRecord& r : panel.history)
    if (r.stage == HookAction::Validate) return r.checks.size();
  return 0;
}

// Only a web address is offered or opened: an exporter's "javascript:" or "file:"
// link is no place to send the user.
bool offered(const std::optional<std::string>& url) { return url && ui::is_web_address(*url); }

// Checks the address itself, so a caller that forgot to ask offered still can't send another kind
// of link. The request is queued in ui.requests and not opened here.
void open_web_address(EditorUi& ui, const std::string& url) {
  if (ui::is_web_address(url)) ui.requests.push_back({EditorRequest::Kind::open_link, {}, url});
}

// Shows the checks grouped by section, with the sections in the order in which they first appear.
void readiness_list(HookPanelState& panel, EditorUi& ui, const HookEntry& entry) {
  // The newest validate record that has checks; a newer one without checks only sets the tab's count.
  const JobRecord* newest = nullptr;
  for (const JobRecord& r : panel.history)
    if (r.stage == HookAction::Validate && !r.checks.empty()) {
      newest = &r;
      break;
    }
  if (!newest) {
    text("Run Check readiness to see what's ready and what's missing.", 12, weak_colour());
    return;
  }
  std::size_t ready = 0;
  // Adds 1 for a ready check and 0 for another, so three ready checks out of five read "3 of 5
  // ready".
  for (const CheckRecord& c : newest->checks) ready += c.status == hook::CheckStatus::Ready;
  text(fmt::format("{} of {} ready", ready, newest->checks.size()), 11.5f, soft_colour());
  if (newest->checks_left_out != 0)
    text(fmt::format("{} earlier checks were left out of this job's record, which keeps the newest {}.",
                     newest->checks_left_out, max_kept_job_entries),
         10.5f, weak_colour());
  for (const std::string& section : hook_check_sections(newest->checks)) {
    ui::panel_caption(ascii_upper(section));
    for (std::size_t i = 0; i < newest->checks.size(); ++i) {
      const CheckRecord& c = newest->checks[i];
      if (c.section != section) continue;
      // Rows repeat button labels such as "Fix", and ImGui derives a button's identity from its
      // label. The index in the whole list, not within the section, keeps the rows apart.
      ImGui::PushID(static_cast<int>(i));
      hook_check_row(panel, ui, entry, c);
      if (!c.detail.empty()) {
        ImGui::Indent(12);
        ui::label(c.detail, {10.5f, weak_colour(), ui::FontFamily::proportional, 0});
        ImGui::Unindent(12);
      }
      ImGui::PopID();
    }
  }
}

void history_list(const HookPanelState& panel) {
  if (panel.history.empty()) {
    text("No jobs yet.", 12, weak_colour());
    return;
  }
  for (std::size_t i = 0; i < panel.history.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    hook_history_row(panel.history[i]);
    ImGui::PopID();
  }
}

// Needs panel.running_job to be set. The bar appears only when the job has reported a fraction; a
// stage message without one leaves the spinner as the sign of life.
void running_view(HookPanelState& panel, Clock::time_point now) {
  RunningHookJob& job = *panel.running_job;
  hook_running_header(job, now);
  if (job.progress && job.progress->fraction)
    ImGui::ProgressBar(std::clamp(*job.progress->fraction, 0.0f, 1.0f), {-1, 6}, "");
  hook_cancel_row(panel);
  if (panel.show_details) hook_log_lines(job);
}

// Needs a non-empty history. The record is a reference into panel.history, so nothing drawn inside
// the box may reload that list.
void newest_box(EditorState& state, HookPanelState& panel, EditorUi& ui) {
  const JobRecord& r = panel.history.front();
  const JobSymbol symbol = hook_job_symbol(r.status);
  ui::FrameStyle frame;
  // The same colour at two strengths, a faint fill and a clearer outline, lets the box follow the
  // job's status.
  frame.fill = hook_scaled_colour(symbol.colour, 0.1f);
  frame.outline = hook_scaled_colour(symbol.colour, 0.6f);
  frame.radii = {8, 8, 8, 8};
  frame.margin = {10, 10, 10, 10};
  ui::begin_frame_box(frame);
  ImGui::BeginGroup();
  hook_last_job_box(state, panel, ui, r);
  ImGui::EndGroup();
  ui::end_frame_box();
}

}  // namespace

// The switch has no default, so compilers that check enum switches can point at a newly added
// action. The empty text covers values outside the enum.
std::string_view hook_action_text(HookAction action) {
  switch (action) {
    case HookAction::Validate: return "Check readiness";
    case HookAction::Package: return "Build & package";
    case HookAction::Preview: return "Preview";
    case HookAction::Upload: return "Upload";
    case HookAction::SignIn: return "Sign in";
    case HookAction::SignOut: return "Sign out";
  }
  return "";
}

// Scales the alpha channel together with red, green and blue, so the result is darker as well as
// more transparent. With factor 0.1 a channel of 200 becomes 20, and 255 becomes 25.5, rounded to
// 26. The clamp keeps a factor above 1 from spilling into the neighbouring channel.
ImU32 hook_scaled_colour(ImU32 colour, float factor) {
  auto channel = [&](int shift) {
    const float v = static_cast<float>((colour >> shift) & 0xFF) * factor;
    return static_cast<ImU32>(std::clamp(std::lround(v), 0L, 255L)) << shift;
  };
  return channel(IM_COL32_R_SHIFT) | channel(IM_COL32_G_SHIFT) | channel(IM_COL32_B_SHIFT) |
         channel(IM_COL32_A_SHIFT);
}

// The wording and colour for a job's status in the history. Cancelled is grey like Running, since
// the user chose it; Interrupted is red like Failed.
HookBadge hook_job_badge(JobStatus status) {
  switch (status) {
    case JobStatus::Running: return {"Running", weak_colour()};
    case JobStatus::Waiting: return {"Waiting for you", amber_colour()};
    case JobStatus::Succeeded: return {"Done", green_colour()};
    case JobStatus::Failed: return {"Failed", red_colour()};
    case JobStatus::Cancelled: return {"Cancelled", weak_colour()};
    case JobStatus::Interrupted: return {"Interrupted", red_colour()};
  }
  return {"", weak_colour()};
}

std::string check_status_text(hook::CheckStatus status, std::string_view hook_name) {
  switch (status) {
    case hook::CheckStatus::Ready: return "Ready";
    case hook::CheckStatus::NeedsAttention: return "Needs attention";
    case hook::CheckStatus::Missing: return "Missing";
    // The one status text that depends on the Hook: for a Hook named Steam it reads "Requires
    // Steam".
    case hook::CheckStatus::RequiresPlatform: return fmt::format("Requires {}", hook_name);
    case hook::CheckStatus::NotApplicable: return "Not applicable";
  }
  return "";
}

HookBadge hook_check_badge(hook::CheckStatus status, std::string_view hook_name) {
  // NotApplicable keeps this muted colour, as does a value outside the enum.
  ImU32 colour = weak_colour();
  switch (status) {
    case hook::CheckStatus::Ready: colour = green_colour(); break;
    case hook::CheckStatus::NeedsAttention: colour = amber_colour(); break;
    case hook::CheckStatus::Missing: colour = red_colour(); break;
    case hook::CheckStatus::RequiresPlatform: colour = purple_colour(); break;
    case hook::CheckStatus::NotApplicable: break;
  }
  return {check_status_text(status, hook_name), colour};
}

// Picks the symbol and colour for the box of the newest job. Running, Failed and Interrupted have
// no symbol of their own and share the red cross at the end.
JobSymbol hook_job_symbol(JobStatus status) {
  switch (status) {
    case JobStatus::Waiting: return {"\xE2\x8F\xB8", amber_colour()};
    case JobStatus::Succeeded: return {"\xE2\x9C\x94", green_colour()};
    case JobStatus::Cancelled: return {"\xE2\x96\xA0", weak_colour()};
    case JobStatus::Running:
    case JobStatus::Failed:
    case JobStatus::Interrupted: break;
  }
  return {"\xE2\x9C\x96", red_colour()};
}

// Lists each section once, in order of first appearance: checks from Store, Build, Store give
// Store, Build. The search is linear, which suits the short lists shown here.
std::vector<std::string> hook_check_sections(std::span<const CheckRecord> checks) {
  std::vector<std::string> sections;
  for (const CheckRecord& c : checks)
    if (std::find(sections.begin(), sections.end(), c.section) == sections.end()) sections.push_back(c.section);
  return sections;
}

std::uint64_t hook_elapsed_seconds(Clock::time_point started, Clock::time_point now) {
  // Without this a start time after now would give a negative count, which turns into a huge
  // number when cast to unsigned. The cast below drops fractions, so 1.9 seconds shows as 1.
  if (now < started) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - started).count());
}

void hook_status_badge(std::string_view badge_text, ImU32 colour) {
  ui::FrameStyle frame;
  frame.fill = hook_scaled_colour(colour, 0.14f);
  frame.radii = {8, 8, 8, 8};
  frame.margin = {6, 6, 1, 1};
  ui::begin_frame_box(frame);
  text(badge_text, 10.5f, colour);
  ui::end_frame_box();
}

void hook_running_header(const RunningHookJob& job, Clock::time_point now) {
  ui::spinner();
  ui::same_line();
  text(fmt::format("{}s", hook_elapsed_seconds(job.started, now)), 10.5f, weak_colour());
  ui::same_line();
  // Until the first progress message arrives, the action's own name stands in, for example "Build
  // & package…".
  const std::string what = job.progress ? job.progress->message
                                        : fmt::format("{}\xE2\x80\xA6", hook_action_text(job.record.stage));
  text(what, 12, soft_colour());
}

// Needs panel.running_job to be set. Cancelling just raises the shared flag: the job stays in the
// panel, with the button disabled, until drain_hook_job sees it end.
void hook_cancel_row(HookPanelState& panel) {
  RunningHookJob& job = *panel.running_job;
  const bool cancelling = job.cancel && job.cancel->load();
  const bool clicked = ui::soft_button(cancelling ? "Cancelling\xE2\x80\xA6" : "Cancel", !cancelling);
  ui::mark_last_item("hook_cancel");
  if (clicked && job.cancel) job.cancel->store(true);
  ui::same_line();
  // Tied to the same show_details as the "Technical details" box of a finished job, so the choice
  // carries over when the job ends.
  ui::checkbox("Details##hook_details", panel.show_details);
  ui::mark_last_item("hook_details");
}

void hook_log_lines(const RunningHookJob& job) {
  // Grows by 16 per line plus 8 of padding, up to 140. Three lines give 56, eight give 136, and
  // from nine lines on the child keeps its height and scrolls.
  ImGui::BeginChild("hook_log", {0, std::min(140.0f, 16.0f * static_cast<float>(job.log_lines.size()) + 8.0f)}, false);
  for (const std::string& line : job.log_lines)
    ui::label(line, {10.5f, soft_colour(), ui::FontFamily::monospace, 0});
  ImGui::EndChild();
}

// Shows how a job ended, then what it still needs from the user, the platform's build ID and the
// buttons. The parts after the first line appear only if the record has them.
void hook_last_job_box(EditorState& state, HookPanelState& panel, EditorUi& ui, const JobRecord& record) {
  const JobSymbol symbol = hook_job_symbol(record.status);
  text(fmt::format("{} {}: {}", symbol.text, hook_action_text(record.stage), record.message), 12, title_colour());
  if (record.need) {
    text(record.need->message, 11.5f, amber_colour());
    if (offered(record.need->url)) {
      if (ui::soft_button("Open \xE2\x86\x97##need")) open_web_address(ui, *record.need->url);
      ui::mark_last_item("hook_need_open");
    }
  }
  if (record.platform_build)
    ui::label(fmt::format("Platform build ID: {}", *record.platform_build),
              {11.5f, soft_colour(), ui::FontFamily::monospace});
  hook_last_job_buttons(state, panel, ui, record);
  if (panel.show_details && !record.details.empty())
    ui::label(record.details, {10.5f, soft_colour(), ui::FontFamily::monospace, 0});
}

void hook_last_job_buttons(EditorState& state, HookPanelState& panel, EditorUi& ui, const JobRecord& record) {
  bool first = true;
  // Called before each button: it puts a button on the row of the one before, and leaves first
  // true if none was drawn.
  auto next = [&] {
    if (!first) ui::same_line();
    first = false;
  };
  if (offered(record.url)) {
    next();
    if (ui::soft_button("Open on the platform \xE2\x86\x97")) open_web_address(ui, *record.url);
    ui::mark_last_item("hook_job_open");
  }
  std::error_code ec;
  const std::filesystem::path out = record.work_dir / "out";
  // An empty work_dir would make the path plain "out", looked up in the editor's current
  // directory, hence the first test. The error_code overload reports a missing or unreadable
  // folder as false instead of throwing.
  if (!record.work_dir.empty() && std::filesystem::is_directory(out, ec)) {
    next();
    if (ui::soft_button("\xF0\x9F\x93\x82 Output")) state.report_error(open_in_explorer(out));
    ui::mark_last_item("hook_job_output");
  }
  if (!record.details.empty()) {
    next();
    ui::checkbox("Technical details##hook_details", panel.show_details);
    ui::mark_last_item("hook_technical_details");
  }
  // With no button drawn, an empty item stands in, so the row still ends with an item of its own.
  if (first) ImGui::Dummy({0, 0});
}

void hook_check_row(HookPanelState& panel, EditorUi& ui, const HookEntry& entry, const CheckRecord& check) {
  const HookBadge badge = hook_check_badge(check.status, entry.name);
  hook_status_badge(badge.text, badge.colour);
  ui::same_line();
  const bool link = offered(check.url);
  // Room kept for the buttons to the right of the label, 48 for Fix and 80 for Open. With 400 left
  // and both present, the label gets 272; it doesn't go below 40.
  const float reserved = (check.field ? 48.0f : 0.0f) + (link ? 80.0f : 0.0f);
  const float width = std::max(40.0f, ImGui::GetContentRegionAvail().x - reserved);
  ui::label_in_cell(check.label, {12, strong_colour()}, {width, ImGui::GetTextLineHeight()});
  // The label may be cut off in its cell, so hovering shows it in full.
  ui::tooltip_on_hover(check.label);
  if (check.field) {
    ui::same_line();
    if (ui::soft_button("Fix")) {
      // Leads the user from a failed check to its setting. The tab for this frame is already being
      // drawn, so the Settings form picks up focus_key on the next one.
      panel.focus_key = *check.field;
      panel.tab = HookPanelTab::Settings;
    }
    ui::mark_last_item(fmt::format("hook_fix_{}", check.id));
  }
  if (link) {
    ui::same_line();
    // The click is kept and acted on after the tooltip, which belongs to the item drawn last. The
    // tooltip shows the full address before the user follows it.
    const bool open = ui::soft_button("Open \xE2\x86\x97");
    ui::tooltip_on_hover(*check.url);
    if (open) open_web_address(ui, *check.url);
  }
}

void hook_history_row(const JobRecord& record) {
  const HookBadge badge = hook_job_badge(record.status);
  hook_status_badge(badge.text, badge.colour);
  ui::same_line();
  text(hook_action_text(record.stage), 12, strong_colour());
  if (record.platform_build) {
    ui::same_line();
    ui::label(fmt::format("Build {}", *record.platform_build), {11, soft_colour(), ui::FontFamily::monospace});
  }
  ui::same_line();
  // The message comes last and takes what is left of the row, at least 40; the tooltip gives the
  // full text.
  const float width = std::max(40.0f, ImGui::GetContentRegionAvail().x);
  ui::label_in_cell(record.message, {11, weak_colour()}, {width, ImGui::GetTextLineHeight()});
  ui::tooltip_on_hover(record.message);
}

// One panel state for the whole process. It moves from Hook to Hook through reload_hook_panel
// instead of there being one per Hook.
HookPanelState& hook_panel_state() {
  static HookPanelState panel;
  return panel;
}

// Does its work only when the Hook or the project folder differs from what the panel holds, so
// calling it every frame is cheap and doesn't overwrite edits in progress. Without a project it
// leaves the panel as it is.
void reload_hook_panel(HookPanelState& panel, const EditorState& state, const HookEntry& entry) {
  if (!state.project) return;
  const std::filesystem::path folder = state.project->resources.root;
  if (panel.hook_id == entry.id && panel.project_folder && ui::same_path(*panel.project_folder, folder)) return;
  // Has to come before hook_id and project_folder change, since those say where the settings
  // belong.
  save_hook_settings(panel);  // a pending edit goes under the Hook shown so far
  panel.hook_id = entry.id;
  panel.project_folder = folder;
  panel.schema = load_schema(entry);
  panel.saved_settings = read_hook_settings(folder, entry.id);
  // saved_settings keeps what was read, while settings is what the form edits, with defaults
  // filled in where a schema exists.
  panel.settings = panel.schema ? with_defaults(panel.saved_settings, *panel.schema, state) : panel.saved_settings;
  std::optional<std::string_view> running;
  // A running job outlives a switch of Hook, so its id is passed on to the history loader. The
  // view points into panel.running_job, which must stay set during the call below.
  if (panel.running_job) running = panel.running_job->record.id;
  panel.history = load_job_history(entry.id, running);
  panel.message.reset();
}

// Takes in everything the job has sent so far. Returns true while the job goes on, and false when
// there is none or it ended in this call.
bool drain_hook_job(HookPanelState& panel, EditorState& state, const HookEntry& entry) {
  if (!panel.running_job) return false;
  RunningHookJob& job = *panel.running_job;
  std::optional<JobRecord> finished;
  bool closed = false;
  for (;;) {
    std::optional<JobMessage> m;
    const RecvStatus status = job.receiver.try_recv(m);
    if (status == RecvStatus::closed) closed = true;
    // An empty message ends the loop for an open and a closed channel alike, so messages sent
    // before the close are still handled first.
    if (!m) break;
    // An event updates the record, progress and log together. A stage text replaces the progress
    // and drops its fraction, which hides the bar until the job reports a new one.
    if (auto* e = std::get_if<hook::Event>(&*m)) apply_job_event(job.record, job.progress, job.log_lines, *e);
    else if (auto* s = std::get_if<JobStage>(&*m)) job.progress = JobProgress{s->text, std::nullopt};
    else finished = std::get<JobFinished>(*m).record;
  }
  // A job thread that went without its last word counts as failed, not as running forever.
  if (!finished && closed) {
    // Starts from the record as built up so far, so what the job did report is kept, including its
    // message if it has one.
    finished = job.record;
    finished->status = JobStatus::Failed;
    if (finished->message.empty()) finished->message = "The job stopped without reporting how it ended.";
  }
  if (!finished) return true;
  // Destroys the job that the reference above points to, so from here on only the finished copy
  // may be used.
  panel.running_job.reset();
  // A finished check brings its results forward, whichever tab the user was on.
  if (finished->stage == HookAction::Validate) panel.tab = HookPanelTab::Readiness;
  panel.history = load_job_history(entry.id, std::nullopt);
  if (finished->stage == HookAction::Upload && finished->status == JobStatus::Succeeded)
    state.set_status_owned(finished->message);
  return false;
}

// Waits for a pause in editing, as the form sets pending_save anew with every change. Edits at 0
// and 500 ms lead to one save, on the first frame later than 1100 ms. The first comparison rejects
// a time that isn't after the edit.
void save_hook_settings_when_quiet(HookPanelState& panel, Clock::time_point now) {
  if (!panel.pending_save) return;
  if (now > *panel.pending_save && now - *panel.pending_save > std::chrono::milliseconds(600))
    save_hook_settings(panel);
}

// Draws the whole panel for one Hook and is meant to be called every frame. The reload goes first,
// so the steps after it work on the state of the Hook passed in.
void show_hook_panel(EditorState& state, EditorUi& ui, HookPanelState& panel, const HookEntry& entry,
                     const StartHookJobFn& start) {
  reload_hook_panel(panel, state, entry);
  // The job's messages are read only when a frame is drawn, so frames are asked for while it runs,
  // about ten a second.
  if (panel.running_job)
    if (ui::UiContext* ctx = ui::current_ui()) ui::request_repaint_after(*ctx, 0.1);
  drain_hook_job(panel, state, entry);
  save_hook_settings_when_quiet(panel, state.hooks.now());
  // Read after draining, so the buttons come back in the same frame in which the job ends.
  const bool busy = panel.running_job.has_value();
  // The way the buttons below start a job. A start function from the caller replaces
  // prepare_hook_job.
  auto run = [&](HookAction action) {
    if (start) start(state, panel, entry, action);
    else prepare_hook_job(state, panel, entry, action);
  };

  text(fmt::format("{} Hook {} \xC2\xB7 managed by the Hook Manager", entry.name, entry.version.value_or("")), 11.5f,
       weak_colour());
  if (panel.message) text(*panel.message, 11.5f, red_colour());
  ui::vspace(4);
  // The order must match the values of HookPanelTab, because the index is cast to and from it.
  const std::string tabs[] = {"Settings", fmt::format("Readiness ({})", readiness_count(panel)), "History"};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) ui::same_line();
    // ImGui takes the identity from the part after ###, so the chip stays the same widget when its
    // title goes from "Readiness (3)" to "Readiness (4)".
    if (ui::choice_chip(tabs[i] + "###hook_tab" + std::to_string(i), static_cast<int>(panel.tab) == i))
      panel.tab = static_cast<HookPanelTab>(i);
  }
  ImGui::Separator();
  // With the Hook's id in the name, ImGui keeps a separate scroll position for each Hook.
  ImGui::BeginChild(("hook_panel" + entry.id).c_str(), {0, 320}, false);
  switch (panel.tab) {
    case HookPanelTab::Settings:
      // The form reports a change, and that restarts the wait before saving.
      if (hook_settings_form(panel.schema, panel.settings, panel.focus_key, ui)) panel.pending_save = state.hooks.now();
      break;
    case HookPanelTab::Readiness: readiness_list(panel, ui, entry); break;
    case HookPanelTab::History: history_list(panel); break;
  }
  ImGui::EndChild();
  ImGui::Separator();
  if (panel.running_job) running_view(panel, state.hooks.now());
  else if (!panel.history.empty()) newest_box(state, panel, ui);
  ui::vspace(4);
  // One button of the row. The texts are views, so they must come from literals or other storage
  // that outlives the drawing; an empty hover means no tooltip.
  struct Action {
    std::string_view label, hover;
    HookAction action;
    bool shown;
  };
  // Upload isn't in this table, as it has its own box with a consent tick further down. The two
  // sign-in buttons appear only for a Hook that publishes.
  const Action actions[] = {
      {"Check readiness", {}, HookAction::Validate, true},
      {"Build & package", {}, HookAction::Package, true},
      {"Preview", "Run the platform's dry run; nothing is uploaded", HookAction::Preview, true},
      {"Sign in\xE2\x80\xA6", "Signs in with the platform's own tool; Zub never sees your password", HookAction::SignIn,
       entry.publishing},
      {"Sign out", {}, HookAction::SignOut, entry.publishing},
  };
  bool first = true;
  for (const Action& a : actions) {
    if (!a.shown) continue;
    if (!first) ui::same_line();
    first = false;
    // Disabled while a job runs, since the panel holds a single running_job.
    const bool clicked = ui::soft_button(a.label, !busy);
    ui::mark_last_item(fmt::format("hook_action_{}", hook_action_name(a.action)));
    if (!a.hover.empty()) ui::tooltip_on_hover(a.hover);
    if (clicked) run(a.action);
  }
  ui::vspace(4);
  ui::FrameStyle box;
  box.outline = border_colour();
  box.radii = {8, 8, 8, 8};
  box.margin = {10, 10, 10, 10};
  ui::begin_frame_box(box);
  ImGui::BeginGroup();
  const std::string title = state.project ? state.project->config.project.title : std::string();
  ImGui::PushFont(ui::font_for({11.5f}));
  ui::checkbox(fmt::format("I authorize uploading this build of \xE2\x80\x9C{}\xE2\x80\x9D to {}.##hook_upload_ok", title,
                           entry.name),
               panel.upload_authorized);
  ImGui::PopFont();
  ui::mark_last_item("hook_upload_authorize");
  text("Uploads never publish or change a live branch unless your settings say so; release happens on the platform's "
       "site.",
       10.5f, weak_colour());
  // Needs both the tick above and no running job. The label and the consent text name the same
  // Hook, so the user sees where the build goes.
  const bool upload = ui::soft_button(fmt::format("Upload to {}", entry.name), !busy && panel.upload_authorized);
  ui::mark_last_item("hook_upload");
  ImGui::EndGroup();
  ui::end_frame_box();
  // Started once the group and frame are closed, so whatever the start changes can't upset the
  // layout calls that must pair up.
  if (upload) run(HookAction::Upload);
}

}  // namespace zub::editor
