#include "zub/editor/hook_host/hook_panel.hpp"

#include <imgui.h>

#include <fmt/format.h>

#include "zub/core/log.hpp"
#include "zub/editor/bounded_read.hpp"
#include "zub/editor/hook_host/hook_settings_form.hpp"
#include "zub/editor/job_record_fields.hpp"
#include "zub/editor/projects/catalogue_rows.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/editor/ui/list_helpers.hpp"

namespace zub::editor {

namespace {

using Clock = std::chrono::steady_clock;

ImU32 weak_colour() { return ui::by_theme(IM_COL32(111, 107, 122, 255), IM_COL32(145, 141, 158, 255)); }
ImU32 soft_colour() { return ui::by_theme(IM_COL32(104, 100, 115, 255), IM_COL32(181, 177, 192, 255)); }
ImU32 title_colour() { return ui::by_theme(IM_COL32(26, 24, 34, 255), IM_COL32(250, 249, 252, 255)); }
ImU32 green_colour() { return ui::by_theme(IM_COL32(29, 147, 85, 255), IM_COL32(168, 240, 198, 255)); }
ImU32 amber_colour() { return ui::by_theme(IM_COL32(160, 98, 0, 255), IM_COL32(255, 208, 138, 255)); }
ImU32 red_colour() { return ui::by_theme(IM_COL32(196, 43, 75, 255), IM_COL32(255, 143, 163, 255)); }
ImU32 border_colour() { return ui::by_theme(IM_COL32(221, 217, 231, 255), IM_COL32(55, 52, 63, 255)); }

ImU32 status_colour(JobStatus s) {
  switch (s) {
    case JobStatus::Succeeded: return green_colour();
    case JobStatus::Failed:
    case JobStatus::Interrupted: return red_colour();
    case JobStatus::Running:
    case JobStatus::Waiting: return amber_colour();
    case JobStatus::Cancelled: break;
  }
  return weak_colour();
}

void text(std::string_view s, float points, ImU32 colour) {
  ui::label(s, {points, colour, ui::FontFamily::proportional, 0});
}

// Up to this size a schema file is read; larger is no schema.
constexpr std::uint64_t schema_file_limit = 1 << 20;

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

HookSettings with_defaults(const HookSettings& loaded, const std::vector<hook::Section>& schema,
                           const EditorState& state) {
  HookSettings out = loaded;
  const std::string version = read_project_version(state);
  const std::string title = state.project ? state.project->config.project.title : std::string();
  for (const hook::Section& section : schema)
    for (const hook::Field& field : section.field) {
      const std::string key = section.id + "." + field.id;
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

std::size_t readiness_count(const HookPanelState& panel) {
  for (const JobRecord& r : panel.history)
    if (r.stage == HookAction::Validate) return r.checks.size();
  return 0;
}

void readiness_list(HookPanelState& panel, EditorUi& ui) {
  const JobRecord* newest = nullptr;
  for (const JobRecord& r : panel.history)
    if (r.stage == HookAction::Validate) {
      newest = &r;
      break;
    }
  if (!newest) {
    text("Run \xE2\x80\x9C" "Check readiness\xE2\x80\x9D to see what the platform needs.", 12, weak_colour());
    return;
  }
  for (std::size_t i = 0; i < newest->checks.size(); ++i) {
    const CheckRecord& c = newest->checks[i];
    ImGui::PushID(static_cast<int>(i));
    const float reserved = (c.field ? 48.0f : 0.0f) + (c.url ? 80.0f : 0.0f);
    ui::width_limited_label(reserved, c.label);  // the strong row text of the shared widget
    if (c.field) {
      ui::same_line();
      if (ui::soft_button("Fix")) {
        panel.focus_key = *c.field;
        panel.tab = HookPanelTab::Settings;
      }
    }
    if (c.url) {
      ui::same_line();
      const bool open = ui::soft_button("Open \xE2\x86\x97");
      ui::tooltip_on_hover(*c.url);
      if (open && (c.url->starts_with("https://") || c.url->starts_with("http://")))
        ui.requests.push_back({EditorRequest::Kind::open_link, {}, *c.url});
    }
    if (!c.detail.empty()) text(c.detail, 11, soft_colour());
    ImGui::PopID();
  }
}

void history_list(const HookPanelState& panel) {
  if (panel.history.empty()) {
    text("No jobs yet.", 12, weak_colour());
    return;
  }
  for (const JobRecord& r : panel.history)
    text(fmt::format("{} \xC2\xB7 {} \xC2\xB7 {}", hook_action_name(r.stage), job_status_name(r.status), r.message), 11.5f,
         status_colour(r.status));
}

void running_view(HookPanelState& panel) {
  RunningHookJob& job = *panel.running_job;
  const std::string what = job.progress ? job.progress->message : std::string(hook_action_name(job.record.stage));
  projects::hook_busy_row(what);
  const bool cancelling = job.cancel && job.cancel->load();
  const bool clicked = ui::soft_button(cancelling ? "Cancelling\xE2\x80\xA6" : "Cancel", !cancelling);
  ui::mark_last_item("hook_cancel");
  if (clicked && job.cancel) job.cancel->store(true);
}

void newest_box(const HookPanelState& panel) {
  const JobRecord& r = panel.history.front();
  text(fmt::format("{} \xC2\xB7 {}", hook_action_name(r.stage), job_status_name(r.status)), 13, title_colour());
  if (!r.message.empty()) text(r.message, 12, status_colour(r.status));
}

}  // namespace

HookPanelState& hook_panel_state() {
  static HookPanelState panel;
  return panel;
}

void reload_hook_panel(HookPanelState& panel, const EditorState& state, const HookEntry& entry) {
  if (!state.project) return;
  const std::filesystem::path folder = state.project->resources.root;
  if (panel.hook_id == entry.id && panel.project_folder && ui::same_path(*panel.project_folder, folder)) return;
  save_hook_settings(panel);  // a pending edit goes under the Hook shown so far
  panel.hook_id = entry.id;
  panel.project_folder = folder;
  panel.schema = load_schema(entry);
  panel.saved_settings = read_hook_settings(folder, entry.id);
  panel.settings = panel.schema ? with_defaults(panel.saved_settings, *panel.schema, state) : panel.saved_settings;
  std::optional<std::string_view> running;
  if (panel.running_job) running = panel.running_job->record.id;
  panel.history = load_job_history(entry.id, running);
  panel.message.reset();
}

bool drain_hook_job(HookPanelState& panel, EditorState& state, const HookEntry& entry) {
  if (!panel.running_job) return false;
  RunningHookJob& job = *panel.running_job;
  std::optional<JobRecord> finished;
  bool closed = false;
  for (;;) {
    std::optional<JobMessage> m;
    const RecvStatus status = job.receiver.try_recv(m);
    if (status == RecvStatus::closed) closed = true;
    if (!m) break;
    if (auto* e = std::get_if<hook::Event>(&*m)) apply_job_event(job.record, job.progress, job.log_lines, *e);
    else if (auto* s = std::get_if<JobStage>(&*m)) job.progress = JobProgress{s->text, std::nullopt};
    else finished = std::get<JobFinished>(*m).record;
  }
  // A job thread that went without its last word counts as failed, not as running forever.
  if (!finished && closed) {
    finished = job.record;
    finished->status = JobStatus::Failed;
    if (finished->message.empty()) finished->message = "The job stopped without reporting how it ended.";
  }
  if (!finished) return true;
  panel.running_job.reset();
  if (finished->stage == HookAction::Validate) panel.tab = HookPanelTab::Readiness;
  panel.history = load_job_history(entry.id, std::nullopt);
  if (finished->stage == HookAction::Upload && finished->status == JobStatus::Succeeded)
    state.set_status_owned(finished->message);
  return false;
}

void save_hook_settings_when_quiet(HookPanelState& panel, Clock::time_point now) {
  if (!panel.pending_save) return;
  if (now > *panel.pending_save && now - *panel.pending_save > std::chrono::milliseconds(600))
    save_hook_settings(panel);
}

void show_hook_panel(EditorState& state, EditorUi& ui, HookPanelState& panel, const HookEntry& entry,
                     const StartHookJobFn& start) {
  reload_hook_panel(panel, state, entry);
  if (panel.running_job)
    if (ui::UiContext* ctx = ui::current_ui()) ui::request_repaint_after(*ctx, 0.1);
  drain_hook_job(panel, state, entry);
  save_hook_settings_when_quiet(panel, state.hooks.now());
  const bool busy = panel.running_job.has_value();
  auto run = [&](HookAction action) {
    if (start) start(state, panel, entry, action);
    else prepare_hook_job(state, panel, entry, action);
  };

  text(fmt::format("{} Hook {} \xC2\xB7 managed by the Hook Manager", entry.name, entry.version.value_or("")), 11.5f,
       weak_colour());
  if (panel.message) text(*panel.message, 11.5f, red_colour());
  ui::vspace(4);
  const std::string tabs[] = {"Settings", fmt::format("Readiness ({})", readiness_count(panel)), "History"};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) ui::same_line();
    if (ui::selectable(tabs[i] + "##hook_tab" + std::to_string(i), static_cast<int>(panel.tab) == i))
      panel.tab = static_cast<HookPanelTab>(i);
  }
  ImGui::Separator();
  ImGui::BeginChild(("hook_panel" + entry.id).c_str(), {0, 320}, false);
  switch (panel.tab) {
    case HookPanelTab::Settings:
      if (hook_settings_form(panel.schema, panel.settings, panel.focus_key, ui)) panel.pending_save = state.hooks.now();
      break;
    case HookPanelTab::Readiness: readiness_list(panel, ui); break;
    case HookPanelTab::History: history_list(panel); break;
  }
  ImGui::EndChild();
  ImGui::Separator();
  if (panel.running_job) running_view(panel);
  else if (!panel.history.empty()) newest_box(panel);
  ui::vspace(4);
  struct Action {
    std::string_view label, hover;
    HookAction action;
    bool shown;
  };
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
  const bool upload = ui::soft_button(fmt::format("Upload to {}", entry.name), !busy && panel.upload_authorized);
  ui::mark_last_item("hook_upload");
  ImGui::EndGroup();
  ui::end_frame_box();
  if (upload) run(HookAction::Upload);
}

}  // namespace zub::editor
