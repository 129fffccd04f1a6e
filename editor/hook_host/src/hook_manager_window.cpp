/*
 * Draws the window that lists Hooks, shows one in detail, and installs, updates or removes it.
 * Work that takes time runs as jobs that post messages to window.jobs.events; show_hook_manager
 * drains that queue at the start of a frame, so the drawing below it sees settled state. The list
 * column writes the selection, and the details column reads it to pick a release, ask for versions
 * and start installs. HookManagerWindow carries the state between frames, including which requests
 * are already on their way. Without an enabled Hook Manager Torvel in the project, the window
 * shows an explanation and asks the registry for nothing.
 */
#include "zub/editor/hook_host/hook_manager_window.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include <fmt/format.h>

#include "zub/editor/hook_host/hook_registry.hpp"
#include "zub/editor/installed_torvels_cache.hpp"
#include "zub/editor/projects/catalogue_rows.hpp"
#include "zub/editor/semver.hpp"
#include "zub/editor/sign_in_token.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/markdown.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/torvel/manifest.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor {

namespace {

ImU32 heading_colour() { return ui::role_colour(ui::Role::scene_text); }
ImU32 muted_colour() { return ui::role_colour(ui::Role::caption); }
ImU32 faint_colour() { return ui::role_colour(ui::Role::muted_text); }
ImU32 success_colour() { return ui::role_colour(ui::Role::success); }
ImU32 error_colour() { return ui::role_colour(ui::Role::error); }
ImU32 warning_colour() { return ui::role_colour(ui::Role::warning); }

void text(std::string_view s, float points, ImU32 colour) {
  ui::label(s, {points, colour, ui::FontFamily::proportional, 0});
}

// Finds a Hook in the loaded catalogue page, or null while the catalogue is loading, has failed or
// doesn't list the id. The pointer goes into window.jobs.catalogue, so it dies when drain stores a
// new page; look it up again each frame.
const torvel::Hook* catalogue_hook(const HookManagerWindow& window, std::string_view id) {
  const auto* page = std::get_if<torvel::HookPage>(&window.jobs.catalogue);
  if (!page) return nullptr;
  for (const torvel::Hook& h : page->hooks)
    if (h.id == id) return &h;
  return nullptr;
}

// Null when the Hook isn't installed. The pointer goes into window.jobs.installed and must not be
// used after that list is reloaded.
const InstalledHook* installed_hook(const HookManagerWindow& window, std::string_view id) {
  for (const InstalledHook& h : window.jobs.installed)
    if (h.manifest.id == id) return &h;
  return nullptr;
}

// The project's enabled Hook Manager Torvel, from the installed-Torvel cache: a frame
// costs one metadata query of torvels.lock instead of reading it and the manifests.
const torvel::Manifest* active_hook_manager(const EditorState& state) {
  // The result points into the cache's own list, so callers use it at once and don't keep it for a
  // later frame. Null covers both no open project and no matching Torvel.
  if (!state.project) return nullptr;
  refresh_installed_torvels_cache(state);
  for (const torvel::Manifest& m : installed_torvel_manifests())
    if (m.torvel.id == "zub.hook-manager") return &m;
  return nullptr;
}

// Marks the catalogue as asked before starting, because show_hook_manager asks again on any frame
// where the flag is still false. A callback set in window.refresh replaces the real request.
void refresh(HookManagerWindow& window) {
  window.catalogue_asked = true;
  if (window.refresh) window.refresh(window.jobs);
  else refresh_hook_catalogue(window.jobs);
}

// Applies the waiting messages to the window's state and stops when the queue is empty, without
// waiting for a job. The visitor takes its event by mutable reference so that pages and texts can
// be moved out.
void drain(HookManagerWindow& window) {
  while (std::optional<HookManagerMessage> m = window.jobs.events.try_recv()) {
    std::visit(
        [&](auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, HookManagerMessage::CatalogueLoaded>) {
            // A failed load replaces an earlier page with the error, so from then on
            // catalogue_hook finds nothing and the list shows installed Hooks only.
            if (e.page) window.jobs.catalogue = std::move(*e.page);
            else window.jobs.catalogue = std::move(e.page.error());
          } else if constexpr (std::is_same_v<T, HookManagerMessage::VersionsLoaded>) {
            // The id leaves versions_asked as its answer is stored. A failed answer is stored too,
            // which keeps details from asking again every frame; Refresh clears the stored answers
            // and so allows another try.
            window.versions_asked.erase(e.id);
            window.versions.insert_or_assign(e.id, std::move(e.versions));
          } else if constexpr (std::is_same_v<T, HookManagerMessage::InstallProgress>) {
            window.jobs.busy = HookBusy{std::move(e.text), e.fraction};
          } else {
            // The remaining event type ends an install, failed or not. Clearing busy enables the
            // buttons again, and both the window's list and the registry are reloaded so that they
            // agree with what is on disk now.
            window.jobs.busy.reset();
            window.jobs.install_stop.reset();
            window.jobs.outcome = HookOutcome{e.failed, std::move(e.text)};
            reload_installed_hook_list(window.jobs);
            reload_hooks();
          }
        },
        m->event);
  }
}

// Builds the rows from the catalogue first and then adds installed Hooks it doesn't list. With a
// and b in the catalogue and b and c installed, the rows are a, b, c.
void list_column(HookManagerWindow& window) {
  std::vector<projects::HookCatalogueEntry> rows;
  std::vector<projects::InstalledHookRecord> installed;
  for (const InstalledHook& h : window.jobs.installed)
    installed.push_back({h.manifest.id, h.manifest.version,
                         h.receipt ? std::optional<std::string>(h.receipt->version) : std::nullopt});
  if (const auto* page = std::get_if<torvel::HookPage>(&window.jobs.catalogue))
    for (const torvel::Hook& h : page->hooks)
      rows.push_back({h.id, h.name, h.latest ? std::optional<std::string>(h.latest->version) : std::nullopt});
  // Keeps an installed Hook selectable, and so removable, while the catalogue is loading, has
  // failed or no longer lists it. Such a row has no latest version.
  for (const InstalledHook& h : window.jobs.installed)
    if (std::none_of(rows.begin(), rows.end(), [&](const auto& r) { return r.id == h.manifest.id; }))
      rows.push_back({h.manifest.id, h.manifest.name, std::nullopt});
  projects::hook_catalogue_list(rows, installed, window.selected, window.confirm_removal);
}

// Needs window.selected to be set. The outcome line reports success or the error chain, and the
// lists are reloaded in both cases, so pointers from installed_hook are stale once this returns.
void remove_selected(HookManagerWindow& window, const std::string& name) {
  const std::string id = *window.selected;
  std::optional<std::filesystem::path> store = hook_store_dir();
  Result<void> removed = store ? remove_hook(*store, id) : fail("no Zub settings folder");
  if (removed) window.jobs.outcome = HookOutcome{false, fmt::format("{} was removed. Project settings for it are kept.", name)};
  else window.jobs.outcome = HookOutcome{true, removed.error().chain()};
  window.confirm_removal.reset();
  reload_installed_hook_list(window.jobs);
  reload_hooks();
}

// Draws the right column for the selected Hook. The id is copied first, and the pointers found
// here serve this one call.
void details(HookManagerWindow& window, const std::optional<resource::Version>& hook_manager, EditorUi& ui) {
  if (!window.selected) {
    text("Select a Hook.", 13, faint_colour());
    return;
  }
  const std::string id = *window.selected;
  const torvel::Hook* listed = catalogue_hook(window, id);
  const InstalledHook* installed = installed_hook(window, id);
  // One versions worker per Hook while its answer is on the way.
  if (listed && !window.versions.contains(id) && !window.versions_asked.contains(id)) {
    // Noted before the worker starts, so the next frame doesn't start a second one while the
    // answer is pending.
    window.versions_asked.insert(id);
    if (window.start_versions) window.start_versions(window.jobs, id);
    else start_hook_versions(window.jobs, id);
  }
  std::vector<hook::HookRelease> releases;
  // A local copy that must outlive offered and shown, which point into it. It stays empty while
  // the answer is pending or when it was a failure.
  if (auto it = window.versions.find(id); listed && it != window.versions.end() && it->second) releases = *it->second;
  const hook::HookRelease* offered = offered_hook_release(releases, hook_manager);
  // The offered release comes before the installed one, so the permissions and actions listed
  // below are those the user would get by installing or updating. The installed manifest is used
  // when nothing is offered.
  const hook::HookManifest* shown = offered ? &offered->release.manifest : installed ? &installed->manifest : nullptr;
  const std::string name = listed ? listed->name : shown ? shown->name : id;
  ui::label(name, {15, heading_colour(), ui::FontFamily::semibold});
  if (listed) {
    text(listed->description, 12, muted_colour());
    text(fmt::format("By {}{}", listed->publisher.name, listed->publisher.verified ? " \xE2\x9C\x94" : ""), 11,
         faint_colour());
  }
  if (shown) {
    ui::vspace(4);
    if (!shown->platforms.empty()) {
      std::string joined;
      for (const std::string& p : shown->platforms) joined += (joined.empty() ? "" : ", ") + p;
      text("Runs on: " + joined, 11, faint_colour());
    }
    if (!shown->permissions.empty()) {
      ui::panel_caption("PERMISSIONS");
      for (const hook::Permission& p : shown->permissions) {
        const auto* detailed = std::get_if<torvel::DetailedPermission>(&p);
        // A permission that carries a reason is shown with it; one without falls back to its bare
        // id.
        text(detailed && !detailed->reason.empty() ? fmt::format("{} \xE2\x80\x94 {}", detailed->id, detailed->reason)
                                                   : hook::permission_id(p),
             11, muted_colour());
      }
    }
    if (!shown->capabilities.publishing.actions.empty()) {
      ui::panel_caption("WHAT IT CAN DO");
      for (const hook::PublishingAction& a : shown->capabilities.publishing.actions)
        text(fmt::format("\xE2\x80\xA2 {} ({})", a.description, hook::publishing_mode_label(a.mode)), 11, muted_colour());
    }
    if (!shown->optional_dependencies.empty()) {
      ui::panel_caption("YOU PROVIDE");
      for (std::size_t i = 0; i < shown->optional_dependencies.size(); ++i) {
        const hook::Dependency& d = shown->optional_dependencies[i];
        ui::label("\xE2\x80\xA2 " + (d.description.empty() ? d.id : d.description), {11, muted_colour()});
        // Only a web address is offered.
        if (d.url && ui::is_web_address(*d.url)) {
          ui::same_line();
          if (ui::soft_button(fmt::format("\xE2\x86\x97##dep{}", i)))
            ui.requests.push_back({EditorRequest::Kind::open_link, {}, *d.url});
        }
      }
    }
  }
  ui::vspace(8);
  const bool busy = window.jobs.busy.has_value();
  const bool signed_in = cached_sign_in_token().has_value();
  // Needs the catalogue entry as well, since the check and the install use its publisher and id.
  // With 1.2.0 installed and 1.3.0 offered the button reads "Update to 1.3.0"; with 1.3.0 already
  // installed there is no button.
  if (offered && listed &&
      (!installed || projects::hook_version_newer(offered->summary.version, installed->manifest.version))) {
    const std::string label = (installed ? "Update to " : "Install ") + offered->summary.version;
    // Offered only when the install would take it: what it would refuse is said here.
    const Result<void> takes = check_offered_hook(offered->release, listed->publisher.keys, listed->id,
                                                  offered->summary.version, torvel::engine_version(), hook_manager);
    const bool clicked = ui::soft_button(label, signed_in && !busy && takes.has_value());
    ui::mark_last_item("hook_install");
    if (!takes) text("Can't be installed: " + takes.error().chain(), 11, error_colour());
    if (clicked) start_hook_install(window.jobs, *listed, *offered, hook_manager);
  }
  // Empty releases stay silent here, because that also means the answer is still on its way or
  // failed.
  if (!offered && !installed && !releases.empty())
    text("No release is compatible with this Zub.", 11, warning_colour());
  if (!installed) return;
  // A Hook the registry refused says why it never runs.
  for (const HookEntry& entry : *installed_hooks())
    if (entry.id == id && entry.refused) text(*entry.refused, 11, error_colour());
  if (!installed->receipt) {
    text("Installed manually; remove it the same way.", 10.5f, faint_colour());
    return;
  }
  // The second step of a removal. The request is tied to this id, so selecting another Hook
  // doesn't show "Remove now" for it.
  if (window.confirm_removal == id) {
    const bool remove = ui::button("Remove now", {.text = {13, error_colour()}, .enabled = !busy});
    ui::mark_last_item("hook_remove_now");
    ui::same_line();
    if (ui::soft_button("Keep")) window.confirm_removal.reset();
    // Runs after both buttons are drawn and is followed by a return, because the reload inside
    // makes installed invalid.
    if (remove) remove_selected(window, name);
    return;
  }
  const bool remove = ui::soft_button("Remove", !busy);
  ui::mark_last_item("hook_remove");
  if (remove) window.confirm_removal = id;
}

}  // namespace

// One window for the whole process, created on the first call and kept until exit.
HookManagerWindow& hook_manager_window_state() {
  static HookManagerWindow window;
  return window;
}

void open_hook_manager(HookManagerWindow& window, EditorState& state) {
  if (!state.project) {
    state.set_status("Open or create a project first (Project menu)");
    return;
  }
  window.open = true;
  window.jobs.outcome.reset();
  // Stays false if the Torvel isn't active yet; show_hook_manager then asks on the first frame
  // that finds it enabled.
  window.catalogue_asked = false;
  reload_installed_hook_list(window.jobs);
  // Without the Hook Manager Torvel the window only explains it: nothing is asked.
  if (active_hook_manager(state)) refresh(window);
}

// Empty when no Hook Manager Torvel is active, and also when its version text can't be parsed.
std::optional<resource::Version> hook_manager_version(const EditorState& state) {
  const torvel::Manifest* m = active_hook_manager(state);
  return m ? resource::parse_version(m->torvel.version) : std::nullopt;
}

// Picks the highest version that isn't yanked and passes the requirements, or null if none does.
// From 1.0.0, a yanked 1.2.0 and 1.1.0 it picks 1.1.0. The pointer goes into the caller's vector,
// which must stay alive and unchanged while it is used.
const hook::HookRelease* offered_hook_release(const std::vector<hook::HookRelease>& releases,
                                              const std::optional<resource::Version>& hook_manager) {
  const hook::HookRelease* best = nullptr;
  for (const hook::HookRelease& r : releases) {
    if (r.summary.yanked) continue;
    if (check_hook_requirements(r.release.manifest, torvel::engine_version(), hook_manager)) continue;
    // With >=, the later of two equal versions in the list wins.
    if (!best || semver_or_zero(r.summary.version) >= semver_or_zero(best->summary.version)) best = &r;
  }
  return best;
}

void show_hook_manager(HookManagerWindow& window, EditorState& state, EditorUi& ui) {
  if (!window.open) return;
  // Comes before anything reads window.jobs, so loading and busy below reflect this frame.
  // Messages that arrive while the window is closed wait in the queue until it is opened.
  drain(window);
  const bool loading = std::holds_alternative<HookCatalogueLoading>(window.jobs.catalogue);
  // Messages from jobs don't wake the interface by themselves here, so a repaint every 0.1 seconds
  // lets the next drain pick them up without mouse or key input.
  if (window.jobs.busy || (loading && window.catalogue_asked))
    if (ui::UiContext* ctx = ui::current_ui()) ui::request_repaint_after(*ctx, 0.1);
  if (!active_hook_manager(state)) {
    ui::label("Hooks connect your game to platforms like Steam.", {13, muted_colour()});
    text("Install and enable the Hook Manager Torvel for this project (Project \xE2\x86\x92 Torvel Manager) to use them.",
         12, faint_colour());
    return;
  }
  if (!window.catalogue_asked) refresh(window);  // the Torvel was enabled after opening
  const std::optional<resource::Version> manager_version = hook_manager_version(state);
  ImGui::SetNextItemWidth(240);
  ui::text_input_with_hint("##hook_search", "Search Hooks", window.jobs.search);
  // Typing alone sends no request; leaving the field with Enter does.
  if (ImGui::IsItemDeactivated() && ImGui::IsKeyPressed(ImGuiKey_Enter)) refresh(window);
  ui::same_line();
  if (ui::soft_button("Refresh")) {
    window.versions.clear();
    refresh(window);
    reload_installed_hook_list(window.jobs);
  }
  if (!cached_sign_in_token()) {
    ui::same_line();
    text("Sign in to Zub (Quib \xE2\x86\x92 Sign in) to download Hooks.", 11, warning_colour());
  }
  if (window.jobs.busy) {
    projects::hook_busy_row(window.jobs.busy->text);
    // The button goes away once a stop is requested. The busy row stays until the job's final
    // message reaches drain, since a stop is a request and the job may need time to end.
    if (window.jobs.install_stop && !window.jobs.install_stop->stop_requested()) {
      ui::same_line();
      const bool cancel = ui::soft_button("Cancel");
      ui::mark_last_item("hook_cancel");
      if (cancel) window.jobs.install_stop->request_stop();
    }
    // The empty overlay text hides ImGui's default percentage, and the width of -1 stretches the
    // bar to the right edge.
    ImGui::ProgressBar(std::clamp(window.jobs.busy->fraction, 0.0f, 1.0f), {-1, 6}, "");
  }
  if (window.jobs.outcome)
    text((window.jobs.outcome->failed ? "\xE2\x9C\x96 " : "\xE2\x9C\x94 ") + window.jobs.outcome->text, 12,
         window.jobs.outcome->failed ? error_colour() : success_colour());
  ImGui::Separator();
  if (loading) projects::hook_loading_row();
  if (const auto* error = std::get_if<torvel::RegistryError>(&window.jobs.catalogue))
    text("Couldn't load Hooks. " + registry_error_text(*error), 12, warning_colour());
  const ImVec2 room = ImGui::GetContentRegionAvail();
  // Two equal columns with one gap between them: 608 wide with a spacing of 8 gives 300 each. The
  // lower bound of 1 matters because ImGui reads a zero or negative child size as "use the room
  // left".
  const float half = std::max((room.x - ImGui::GetStyle().ItemSpacing.x) * 0.5f, 1.0f);
  ImGui::BeginChild("hook_list", {half, std::clamp(room.y, 1.0f, 360.0f)});
  list_column(window);
  // ImGui wants EndChild for every BeginChild, even when the child is clipped, so nothing may
  // return between the two.
  ImGui::EndChild();
  ui::same_line();
  ImGui::BeginChild("hook_details", {half, std::max(room.y, 1.0f)});
  details(window, manager_version, ui);
  ImGui::EndChild();
}

}  // namespace zub::editor
