/*
 * Draws the manager window anew each frame from TorvelManagerState and turns clicks into jobs or
 * changes of the project's lock. A frame first drains the channel, then draws the tabs, search and
 * progress, then builds the rows and draws the list beside the details of the selected Torvel.
 * Jobs touch the state only through messages, and two generation counters discard answers that a
 * newer request has overtaken. Enabling and uninstalling run directly on the UI thread with a
 * bounded wait, followed by a fresh read of the installed list; idle() holds those controls back
 * until that read arrives.
 */
#include "zub/editor/torvel_manager/torvel_manager.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "zub/editor/projects/catalogue_rows.hpp"
#include "zub/editor/semver.hpp"
#include "zub/editor/sign_in_token.hpp"
#include "zub/editor/text_rules.hpp"
#include "zub/editor/torvel_updates.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/torvel/install.hpp"
#include "zub/torvel/manifest.hpp"
#include "zub/torvel/package.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor {

namespace {

using ui::rgb;
using Kind = FetchState<std::vector<torvel::Torvel>>::Kind;

ImU32 stroke_colour() { return ui::role_colour(ui::Role::card_outline); }
ImU32 selected_fill() { return ui::role_colour(ui::Role::card_fill); }
ImU32 accent_colour() { return ui::role_colour(ui::Role::accent); }
ImU32 title_colour() { return ui::role_colour(ui::Role::scene_text); }
ImU32 body_colour() { return ui::role_colour(ui::Role::primary_text); }
ImU32 muted_colour() { return ui::role_colour(ui::Role::muted_text); }
// This and the next two are fixed values, while the colours above are looked up by theme role on
// each call.
ImU32 success_colour() { return rgb(0x62D6A0); }
ImU32 error_colour() { return rgb(0xFF7A8A); }
ImU32 warning_colour() { return rgb(0xFFCF66); }
ImU32 asks_colour() { return ui::role_colour(ui::Role::caption); }

void text(std::string_view s, float points, ImU32 colour, bool wrap = false) {
  ui::label(s, {points, colour, ui::FontFamily::proportional, wrap ? 0.0f : -1.0f});
}

// The full text of a failure: its message and each cause after ": ".
std::string full_text(const Error& e) { return e.chain(); }

bool web_address(std::string_view url) {
  std::string lower = lower_text(url.substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

// The link is queued as a request on the UI; nothing is opened at this point.
void open_link(EditorUi& ui, const std::string& url) {
  // Only web addresses go out; a package's "file:" or script link is never opened.
  if (web_address(url)) ui.requests.push_back({EditorRequest::Kind::open_link, {}, url});
}

// Drawn straight onto the list, since the row's own frame is already open around it.
void badge(std::string_view label, ImU32 colour) {
  const ui::TextSpec spec{10.5f, colour};
  const ImVec2 size = ui::text_size(label, spec);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Reserves the badge's place so that same_line continues after it. `at` has to be read before
  // this, as Dummy moves the cursor. The extra 10 and 2 are 5 on either side of the text and 1
  // above and below.
  ImGui::Dummy({size.x + 10, size.y + 2});
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.AddRect(at, {at.x + size.x + 10, at.y + size.y + 2}, colour, 6);
  const std::string drawn = ui::drawn_text(label);
  dl.AddText(ui::font_for(spec), spec.points, {at.x + 5, at.y + 1}, colour, drawn.data(), drawn.data() + drawn.size());
  ui::log_drawn_text({std::string(label), ui::DrawnKind::label, spec.points, colour,
                      {{at.x, at.y}, {at.x + size.x + 10, at.y + size.y + 2}}});
}

// The mark goes to the last drawn item, so it has to follow the button with nothing drawn in
// between.
bool enabled_button(std::string_view label, bool enabled, std::string_view mark = {}) {
  const bool clicked = ui::soft_button(label, enabled);
  if (!mark.empty()) ui::mark_last_item(mark);
  return clicked;
}

// The signed-out tab row's button and the one under a 401 listing: the same sign-in.
void sign_in_button(TorvelManagerState& manager, std::string_view mark) {
  const bool clicked = ui::title_with_note("Sign in to Zub", std::nullopt);
  ui::log_drawn_text({"Sign in to Zub", ui::DrawnKind::button, 13, 0, ui::last_item_rect()});
  // Signed out with a 401 listing, both buttons are on screen in the same frame, hence a mark
  // given by the caller.
  ui::mark_last_item(mark);
  ui::tooltip_on_hover("Uses your Zub (Quib) account");
  if (clicked && manager.start_sign_in) manager.start_sign_in(sign_in_client_name);
}

// The pointer leads into manager.listing.value and dies when a refresh or a drained answer
// replaces the listing. Null also while the listing is not loaded, even for a Torvel that was
// listed before.
const torvel::Torvel* listing_entry(const TorvelManagerState& manager, std::string_view id) {
  if (!manager.listing.loaded()) return nullptr;
  for (const torvel::Torvel& t : manager.listing.value)
    if (t.id == id) return &t;
  return nullptr;
}

// Points into manager.installed, so it must not be kept across forget_installed or a drain.
const torvel::InstalledTorvel* installed_entry(const TorvelManagerState& manager, std::string_view id) {
  for (const torvel::InstalledTorvel& t : manager.installed)
    if (t.entry.id == id) return &t;
  return nullptr;
}

// Torvels just uninstalled leave the shown list at once, before the new one comes.
void forget_installed(TorvelManagerState& manager, const std::vector<std::string>& ids) {
  std::erase_if(manager.installed, [&](const torvel::InstalledTorvel& t) {
    return std::find(ids.begin(), ids.end(), t.entry.id) != ids.end();
  });
}

// Nothing writes the lock while an install runs, nor acts on a list that a newer one
// is on its way to replace (a Torvel just removed may still be in it).
bool idle(const TorvelManagerState& manager) { return !manager.progress && !manager.installed_loading(); }

// The window's thread waits this long for another editor's change of the project's
// Torvels, then says so instead of freezing the window.
constexpr std::chrono::milliseconds ui_lock_wait{2000};

bool compatible(const torvel::Release& release) {
  // The check returns the reason a release does not fit; no reason means it does.
  return !torvel::check_engine_requirement(release.release.manifest, torvel::engine_version(), torvel::host_platform);
}

// --- the list column ---

void row_frame(TorvelManagerState& manager, const TorvelRow& row) {
  const bool selected = manager.selected == row.id;
  ui::FrameStyle frame;
  frame.fill = selected ? selected_fill() : 0;
  frame.outline = selected ? accent_colour() : stroke_colour();
  frame.radii = {10, 10, 10, 10};
  frame.margin = {10, 10, 10, 10};
  // 20 is the frame's margin of 10 on both sides; a very narrow column still gets a width of 1.
  const float inner = std::max(ImGui::GetContentRegionAvail().x - 20, 1.0f);
  ui::begin_frame_box(frame);
  ImGui::BeginGroup();
  // An item without height that stretches the group to the full width, so a row with short texts
  // gets as wide a frame as the others.
  ImGui::Dummy({inner, 0});
  if (manager.tab == ManagerTab::installed) {
    // Picked ones are uninstalled together: a loop of Torvels comes off only as one.
    bool picked = manager.picked.contains(row.id);
    // The box edits a local copy and the set changes only on a click. Its label is the same in
    // each row; the id pushed by list_column tells them apart.
    if (ui::checkbox("##torvel_pick", picked, idle(manager))) {
      if (picked) manager.picked.insert(row.id);
      else manager.picked.erase(row.id);
    }
    ui::mark_last_item("torvel_pick_" + row.id);
    ui::tooltip_on_hover("Pick it to uninstall it together with the other picked Torvels");
    ui::same_line();
  }
  text(row.name, 13, title_colour());
  ui::same_line();
  if (row.official) badge("Official", accent_colour());
  else badge("Community", muted_colour());
  if (row.installed) {
    ui::same_line();
    // A broken entry shows "broken" in place of its version, because what the lock says about it
    // can't be relied on.
    if (row.broken) badge("broken", error_colour());
    else badge("installed " + *row.installed, success_colour());
  }
  if (ui::has_pro_tag(row.tags)) {
    ui::same_line();
    badge("Pro", accent_colour());
  }
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + inner);
  text(row.description, 12, body_colour(), true);
  text(fmt::format("{} \xC2\xB7 {}", row.publisher, row.latest ? "latest " + *row.latest : "no releases yet"), 11,
       muted_colour(), true);
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  const ui::UiRect r = ui::end_frame_box();
  if (ui::UiContext* ctx = ui::current_ui()) ui::record_ui_mark(*ctx, "torvel_row_" + row.id, r);
  // The row is a drawn frame and not an ImGui item, so the hit test is done by hand.
  // IsWindowHovered keeps a click on a popup lying over the list from selecting the row beneath.
  const bool hovered = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect({r.min.x, r.min.y}, {r.max.x, r.max.y});
  // The selection is held by id, so it survives a change of tab and a rebuilt list.
  if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) manager.selected = row.id;
  ui::vspace(6);
}

// "a", "a and b", "a, b and c".
std::string joined_ids(const std::vector<std::string>& ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // With three ids, i = 1 gives ", " and i = 2, the last, gives " and ". A single id stands
    // alone and no ids give an empty text.
    if (i > 0) out += i + 1 == ids.size() ? " and " : ", ";
    out += ids[i];
  }
  return out;
}

// The bar over the Installed list while Torvels are picked: they go together, with one
// rewrite of the lock.
void picked_bar(TorvelManagerState& manager, const EditorState& state) {
  // Drops picks whose Torvel has left the list, for instance after an uninstall from the detail
  // view, so the request below names installed ones only.
  std::erase_if(manager.picked, [&](const std::string& id) { return !installed_entry(manager, id); });
  // Closing the question here keeps it from standing open already when something is picked later.
  if (manager.picked.empty() || !state.project) {
    manager.confirm_uninstall_picked = false;
    return;
  }
  // Taken from an ordered set, so the ids are sorted in both the question and the notice.
  const std::vector<std::string> ids(manager.picked.begin(), manager.picked.end());
  const bool can_act = idle(manager);
  if (!manager.confirm_uninstall_picked) {
    if (enabled_button(fmt::format("Uninstall {} picked\xE2\x80\xA6", ids.size()), can_act, "torvel_uninstall_picked"))
      manager.confirm_uninstall_picked = true;
    ui::vspace(6);
    return;
  }
  text(fmt::format("Remove {} from this project?", joined_ids(ids)), 12, body_colour(), true);
  const bool remove = enabled_button("Uninstall", can_act, "torvel_uninstall_picked_confirm");
  ui::same_line();
  // Cancel stays enabled while an install or a reload runs, as it touches nothing but the
  // question.
  const bool cancel = enabled_button("Cancel", true, "torvel_uninstall_picked_cancel");
  if (remove) {
    // Blocks the window's thread, for the lock at most ui_lock_wait. On failure the picks are
    // kept, so the user can try again without choosing anew.
    if (auto removed = torvel::uninstall_torvels(state.project->resources.root, ids, ui_lock_wait); !removed) {
      manager.notice = Notice{Notice::Kind::error, full_text(removed.error())};
    } else {
      manager.notice = Notice{Notice::Kind::success,
                              fmt::format("{} {} removed. Your scenes and scripts were not changed.", joined_ids(ids),
                                          ids.size() == 1 ? "was" : "were")};
      forget_installed(manager, ids);
      manager.picked.clear();
    }
    manager.confirm_uninstall_picked = false;
    // Done after a failure too, so the list is read again whatever the attempt left behind. Until
    // the answer comes idle() is false and the buttons are disabled.
    reload_project_torvels(manager, state);
  } else if (cancel) {
    manager.confirm_uninstall_picked = false;
  }
  ui::vspace(6);
}

void list_column(TorvelManagerState& manager, const EditorState& state, const std::vector<TorvelRow>& rows) {
  if (manager.tab == ManagerTab::installed) picked_bar(manager, state);
  if (manager.listing.loading() && manager.tab == ManagerTab::available) ui::spinner();
  // Shown on whichever tab is open, since the Installed and Updates tabs draw on the listing as
  // well.
  if (manager.listing.kind == Kind::failed) {
    text(manager.listing.error.message, 12, error_colour(), true);
    if (manager.listing.error.status == 401) sign_in_button(manager, "torvel_sign_in_listing");
  }
  // While a listing is loading, an empty list says nothing yet about matches, so the text waits.
  if (rows.empty() && !manager.listing.loading()) {
    // Indexed by the value of ManagerTab, so the texts must stay in the order available,
    // installed, updates.
    static constexpr std::string_view empty[] = {"No Torvels match.", "No Torvels installed in this project.",
                                                 "Everything is up to date."};
    text(empty[static_cast<int>(manager.tab)], 12, muted_colour());
  }
  for (const TorvelRow& row : rows) {
    // Rows use the same widget labels; without the pushed id ImGui would treat their checkboxes as
    // one.
    ImGui::PushID(row.id.c_str());
    row_frame(manager, row);
    ImGui::PopID();
  }
}

// --- the detail view ---

void installed_row(TorvelManagerState& manager, const EditorState& state, const torvel::InstalledTorvel& installed) {
  if (!state.project) return;
  const std::filesystem::path project = state.project->resources.root;
  const std::string& id = installed.entry.id;
  if (installed.problem) {
    // Only the lock entry is known to be there; uninstalling takes it out.
    text(fmt::format("In torvels.lock as {}, but broken", installed.entry.version), 12, error_colour());
    text(*installed.problem, 12, warning_colour(), true);
  } else {
    text(fmt::format("Installed {} in this project", installed.entry.version), 12, success_colour());
  }
  // The lock is written by a running install too: these wait until it is done.
  const bool can_act = idle(manager);
  // A copy, because the shown list is const here. After a click it holds the wanted state, which
  // is what gets written and named in the notice.
  bool enabled = installed.entry.enabled;
  const bool toggled = ui::checkbox("Enabled##torvel_enabled", enabled, can_act);
  ui::mark_last_item("torvel_enabled");
  ui::tooltip_on_hover("Disabled Torvels stay installed but the game doesn't load them");
  if (toggled) {
    if (auto set = torvel::set_torvel_enabled(project, id, enabled, ui_lock_wait); !set)
      manager.notice = Notice{Notice::Kind::error, full_text(set.error())};
    else manager.notice = Notice{Notice::Kind::success, fmt::format("{} {}", id, enabled ? "enabled" : "disabled")};
    // The shown entry itself is not changed, so the box shows the old state until the new list
    // arrives. After a failed write it is therefore right again without any undoing.
    reload_project_torvels(manager, state);
    return;
  }
  ui::same_line();
  // The question belongs to one id: selecting another Torvel shows that one's plain button, and
  // coming back finds the question still open.
  if (manager.confirm_uninstall == id) {
    text("Remove it from this project?", 12, body_colour());
    ui::same_line();
    const bool remove = enabled_button("Uninstall", can_act, "torvel_uninstall_confirm");
    ui::same_line();
    const bool cancel = enabled_button("Cancel", true, "torvel_uninstall_cancel");
    if (remove) {
      if (auto removed = torvel::uninstall_torvel(project, id, ui_lock_wait); !removed)
        manager.notice = Notice{Notice::Kind::error, full_text(removed.error())};
      else {
        manager.notice = Notice{Notice::Kind::success,
                                fmt::format("{} was removed. Your scenes and scripts were not changed.", id)};
        // `installed` and `id` refer into the list this erases from, so neither may be used after
        // it. That is why the notice is written first; the braces copy the id before anything is
        // erased.
        forget_installed(manager, {id});
      }
      manager.confirm_uninstall.reset();
      reload_project_torvels(manager, state);
    } else if (cancel) {
      manager.confirm_uninstall.reset();
    }
    // Keeps the first "Uninstall…" button from being drawn next to its own question.
    return;
  }
  if (enabled_button("Uninstall\xE2\x80\xA6", can_act, "torvel_uninstall")) manager.confirm_uninstall = id;
}

void release_section(TorvelManagerState& manager, const EditorState& state, const torvel::Torvel& entry,
                     const std::vector<torvel::Release>& releases, const torvel::InstalledTorvel* installed) {
  // `releases` must not be empty: recommended_release gives null for an empty list and the result
  // is dereferenced below. torvel_details_view returns before calling in that case.
  const torvel::Release* recommended = recommended_release(releases);
  // The recommendation is used only the first time a Torvel is shown. After that the user's choice
  // stands, also across a refresh, which empties the releases but not this map.
  auto chosen_it = manager.chosen_version.find(entry.id);
  if (chosen_it == manager.chosen_version.end())
    chosen_it = manager.chosen_version.emplace(entry.id, recommended->summary.version).first;
  // A reference into the map, so picking a line in the combo stores the choice at once.
  std::string& chosen = chosen_it->second;
  const std::string combo_id = "##torvel_version_" + entry.id;
  ImGui::SetNextItemWidth(220);
  if (ImGui::BeginCombo(combo_id.c_str(), chosen.c_str())) {
    for (std::size_t i = 0; i < releases.size(); ++i) {
      const torvel::ReleaseSummary& s = releases[i].summary;
      // The index keeps two lines with the same text apart. Withdrawn releases stay in the list
      // and are labelled as such.
      ImGui::PushID(static_cast<int>(i));
      const std::string line =
          fmt::format("{} \xC2\xB7 {}{}", s.version, s.channel, s.yanked ? " \xC2\xB7 withdrawn" : "");
      if (ui::selectable(line, s.version == chosen)) chosen = s.version;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ui::log_drawn_text({chosen, ui::DrawnKind::field, 13, 0, ui::last_item_rect()});
  ui::mark_last_item("torvel_version");
  const torvel::Release* selected = nullptr;
  for (const torvel::Release& r : releases)
    if (r.summary.version == chosen) {
      selected = &r;
      break;
    }
  // Reached when a kept choice is no longer among the fetched releases; the combo stays, so the
  // user can pick another.
  if (!selected) return;
  const torvel::Manifest& m = selected->release.manifest;
  // The same check as in compatible(), called again here for the text of its reason.
  const std::optional<std::string> why =
      torvel::check_engine_requirement(m, torvel::engine_version(), torvel::host_platform);
  std::string platforms;
  for (const std::string& p : m.torvel.platforms) platforms += (platforms.empty() ? "" : ", ") + p;
  // Megabytes are decimal: a package of 12345678 bytes shows as "12.3 MB".
  text(fmt::format("Zub {} \xC2\xB7 {} \xC2\xB7 {:.1f} MB", m.torvel.zub, platforms,
                   static_cast<double>(selected->release.package.size) / 1000000.0),
       12, muted_colour());
  if (!m.torvel.permissions.empty()) {
    text("Asks to:", 12, asks_colour());
    for (const std::string& p : m.torvel.permissions)
      text("\xE2\x80\xA2 " + std::string(permission_description(p)), 12, body_colour());
  }
  if (!m.dependencies.empty()) {
    std::string needs;
    for (const auto& [id, requirement] : m.dependencies) needs += (needs.empty() ? "" : ", ") + id + " " + requirement;
    text("Needs: " + needs, 12, body_colour(), true);
  }
  // Said only where it holds: the release is the one chosen (its manifest names this
  // entry's id, version and publisher) and its signature over id, version and digest
  // holds with the keys the registry gave for this entry's publisher. The download
  // itself is checked against the same digest before it is installed.
  const Result<void> offered = torvel::check_offered_release(
      selected->release, entry.publisher.keys, {entry.id, selected->summary.version, entry.publisher.id});
  // The failure is split in two: if the manifest names another id, version or publisher, that is
  // said first, so a mix-up of releases isn't shown as a signature problem.
  if (offered)
    text("Signed by its publisher", 12, success_colour());
  else if (!torvel::check_chosen_release({entry.id, selected->summary.version, entry.publisher.id}, m.torvel.id,
                                         m.torvel.version, m.torvel.publisher))
    text("Not the release chosen: " + offered.error().chain(), 12, error_colour(), true);
  else
    text("Not signed by its publisher: " + offered.error().chain(), 12, error_colour(), true);
  if (why) text("Not compatible: " + *why, 12, warning_colour(), true);
  // No value here makes torvel_action_word answer "Install". With 1.2.0 installed and 1.3.0 chosen
  // the button reads "Update 1.3.0".
  const std::optional<std::string> installed_version =
      installed ? std::optional<std::string>(installed->entry.version) : std::nullopt;
  const std::string action = fmt::format("{} {}", torvel_action_word(installed_version, chosen), chosen);
  ui::vspace(4);
  // No install running and the shown list current, a release that fits this engine and platform, a
  // passed release check and a stored sign-in. Only the token's presence is tested; one the
  // registry refuses comes back as a 401 from the download.
  const bool enabled = idle(manager) && !why && offered && cached_sign_in_token().has_value();
  if (enabled_button(action, enabled, "torvel_install")) start_torvel_install(manager, state, entry, *selected);
  // Notes made up of white space count as none, so no empty caption appears.
  const std::string notes = selected->release.notes.value_or("");
  if (!trim_white_space(notes).empty()) {
    ui::vspace(8);
    ui::panel_caption("RELEASE NOTES");
    text(notes, 12, body_colour(), true);
  }
}

}  // namespace


TorvelManagerState::TorvelManagerState() {
  // Both ends live in the state. Jobs are given the sender by value, so a job still running
  // doesn't refer to the state itself.
  auto [tx, rx] = make_channel<TorvelManagerMsg>();
  sender = std::move(tx);
  receiver = std::move(rx);
}

TorvelManagerState& torvel_manager_state() {
  // Built on the first call and kept until the program ends, so closing the window loses neither
  // search nor selection.
  static TorvelManagerState manager;
  return manager;
}

void open_torvel_manager(TorvelManagerState& manager, EditorState& state) {
  // Returns before `open` is set, so without a project the window stays as it was and the user
  // finds the reason in the status line.
  if (!state.project) {
    state.set_status("Open or create a project first (Project menu)");
    return;
  }
  manager.open = true;
  manager.notice.reset();
  reload_project_torvels(manager, state);
  start_torvel_refresh(manager);
}

void reload_project_torvels(TorvelManagerState& manager, const EditorState& state) {
  if (!state.project) return;
  // Raising the number first makes installed_loading() true from this moment. With 4 shown, a
  // reload asks for 5; if another follows at once and asks for 6, answer 5 is dropped and the list
  // becomes current again with 6.
  const std::uint64_t generation = ++manager.installed_generation;
  if (manager.jobs.installed) manager.jobs.installed(state.project->resources.root, generation, manager.sender);
  else start_installed_torvels_job(state.project->resources.root, generation, manager.sender);
}

void start_torvel_refresh(TorvelManagerState& manager) {
  ++manager.generation;
  // Remembered as typed, while the request below gets the trimmed text. The window compares
  // against these two fields to decide whether a new refresh is due, so they must be set here.
  manager.last_query = manager.search;
  manager.last_official_only = manager.official_only;
  // Empties the old results at once; the Available tab has no rows until the answer arrives, and
  // an earlier error disappears.
  manager.listing = {};
  manager.listing.kind = Kind::loading;
  torvel::ListQuery query{std::string(trim_white_space(manager.search)), std::nullopt, 1, manager.official_only};
  if (manager.jobs.listing) manager.jobs.listing(std::move(query), manager.generation, manager.sender);
  else start_torvel_listing_job(std::move(query), manager.generation, manager.sender);
}

void start_torvel_install(TorvelManagerState& manager, const EditorState& state, const torvel::Torvel& entry,
                          const torvel::Release& release) {
  if (!state.project) return;
  // A stop source that was once triggered stays so, therefore each install needs a new one. It has
  // to exist before the request below takes its token.
  manager.install_stop.emplace();
  // The request holds copies of the entry's and release's data, so a refresh during the install
  // can't pull them from under the job. Only the project is checked in this function; the other
  // conditions are those of the button in release_section.
  TorvelInstallRequest request{entry.id,      release.summary.version,       entry.name,        release.release,
                               entry.publisher.keys, state.project->resources.root, entry.publisher.id,
                               manager.install_stop->get_token()};
  // Set here and not left to the job's first message: idle() turns false in this very frame, so a
  // second click can't start another install before the thread reports.
  manager.progress = TorvelManagerProgress{fmt::format("Preparing {} {}", entry.name, release.summary.version), 0};
  manager.notice.reset();
  if (manager.jobs.install) manager.jobs.install(std::move(request), manager.sender);
  else start_install_torvel_job(std::move(request), manager.sender);
}

bool drain_torvel_manager(TorvelManagerState& manager, const EditorState& state) {
  while (std::optional<TorvelManagerMsg> m = manager.receiver.try_recv()) {
    std::visit(
        [&](auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, TorvelManagerMsg::Listing>) {
            if (e.generation != manager.generation) return;  // an older search's answer
            // Starting from an empty state leaves no old error beside a new value, and no old
            // value beside a new error.
            manager.listing = {};
            if (e.result) {
              manager.listing.kind = Kind::loaded;
              manager.listing.value = std::move(*e.result);
            } else {
              manager.listing.kind = Kind::failed;
              manager.listing.error = std::move(e.result.error());
            }
          } else if constexpr (std::is_same_v<T, TorvelManagerMsg::Releases>) {
            // Makes the entry again if a refresh has emptied the map since the job started.
            auto& entry = manager.releases[e.id];
            entry = {};
            if (e.result) {
              entry.kind = FetchState<std::vector<torvel::Release>>::Kind::loaded;
              entry.value = std::move(*e.result);
            } else {
              entry.kind = FetchState<std::vector<torvel::Release>>::Kind::failed;
              entry.error = std::move(e.result.error());
            }
          } else if constexpr (std::is_same_v<T, TorvelManagerMsg::Progress>) {
            manager.progress = TorvelManagerProgress{std::move(e.text), e.fraction};
          } else if constexpr (std::is_same_v<T, TorvelManagerMsg::Installed>) {
            // An older read, or one of a project no longer open, would bring back what is gone.
            if (e.generation != manager.installed_generation || !state.project) return;
            if (e.project != state.project->resources.root) {
              // The answer has the newest number but belongs to the project open when it was asked
              // for, so the list is asked for again with the present root. installed_shown stays
              // behind, which keeps actions blocked meanwhile.
              reload_project_torvels(manager, state);  // another project opened meanwhile
              return;
            }
            // Set for a failed read as well. Otherwise installed_loading() would stay true and
            // idle() would never allow another action.
            manager.installed_shown = e.generation;
            if (!e.result) {
              // The list read before stays in place, with the error shown above it.
              manager.lock_error = e.result.error().chain();
              return;
            }
            manager.installed = std::move(*e.result);
            manager.lock_error.reset();
          } else {
            // Success, failure and cancel all end here: clearing the progress lets idle() become
            // true again, though only after the reload started below has been answered.
            manager.progress.reset();
            manager.install_stop.reset();
            manager.notice = std::move(e.notice);
            reload_project_torvels(manager, state);
          }
        },
        m->event);
  }
  // The caller redraws soon while this is true, because a message in the channel doesn't wake the
  // window by itself.
  bool pending = manager.progress || manager.listing.loading() || manager.installed_loading();
  for (const auto& [id, r] : manager.releases) pending = pending || r.loading();
  return pending;
}

TorvelRow torvel_row(const torvel::Torvel& entry, const std::vector<torvel::InstalledTorvel>& installed) {
  TorvelRow row{entry.id, entry.name, entry.description, entry.publisher.name, entry.tags, std::nullopt,
                std::nullopt, entry.official};
  if (entry.latest) row.latest = entry.latest->version;
  // The version comes from the lock entry, and `broken` from the problem recorded with it.
  for (const torvel::InstalledTorvel& t : installed)
    if (t.entry.id == entry.id) {
      row.installed = t.entry.version;
      row.broken = t.problem.has_value();
      break;
    }
  return row;
}

TorvelRow torvel_row_of(const projects::InstalledTorvelRow& installed) {
  // `official` is false, so such a row gets the "Community" badge.
  return TorvelRow{installed.id,   installed.name, installed.description, installed.publisher,
                   installed.tags, installed.registry_version, installed.version, false, installed.problem.has_value()};
}

std::vector<TorvelRow> manager_rows(const TorvelManagerState& manager) {
  std::vector<TorvelRow> rows;
  const bool loaded = manager.listing.loaded();
  const auto row_of = [&](const torvel::Torvel& t) { return torvel_row(t, manager.installed); };
  // Available and Updates need a loaded listing and are empty without one. Installed does not:
  // with no listing, listing_entry finds nothing and the rows are built from the project's own
  // data.
  switch (manager.tab) {
    case ManagerTab::available:
      if (loaded)
        for (const torvel::Torvel& t : manager.listing.value) rows.push_back(row_of(t));
      break;
    case ManagerTab::installed: {
      const std::span<const torvel::Torvel> registry =
          loaded ? std::span<const torvel::Torvel>(manager.listing.value) : std::span<const torvel::Torvel>();
      for (const torvel::InstalledTorvel& t : manager.installed) {
        // A Torvel the registry lists shows its listing; one it does not, its installed row.
        const torvel::Torvel* listed = listing_entry(manager, t.entry.id);
        rows.push_back(listed ? row_of(*listed) : torvel_row_of(projects::installed_torvel_row(registry, t)));
      }
      break;
    }
    case ManagerTab::updates:
      // The rows come from the same torvels_with_updates call that the window uses for the number
      // on the tab.
      if (loaded)
        rows = rows_for_torvel_ids(torvels_with_updates(manager.installed, manager.listing.value),
                                   manager.listing.value, row_of);
      break;
  }
  return rows;
}

std::string_view permission_description(std::string_view permission) {
  static constexpr std::pair<std::string_view, std::string_view> table[] = {
      {"network.client", "Open network connections from the game"},
      {"network.server", "Accept network connections (dedicated servers)"},
      {"project.read", "Read files in the project"},
      {"project.write", "Write files in the project"},
      {"editor.ui", "Add interfaces to the Zub editor"},
      {"native", "Run native code (desktop only, must be signed)"},
  };
  for (auto [name, description] : table)
    if (name == permission) return description;
  // An unknown permission is shown under its own name rather than left out. The view is then the
  // argument itself, so the caller must keep that string alive.
  return permission;
}

const torvel::Release* recommended_release(const std::vector<torvel::Release>& releases) {
  const torvel::Release* best = nullptr;
  for (const torvel::Release& r : releases) {
    // With 2.0.0 withdrawn, 1.5.0 in another channel and 1.4.0 stable and compatible, the result
    // is 1.4.0.
    if (r.summary.yanked || r.summary.channel != "stable" || !compatible(r)) continue;
    // Of equal versions the later one in the list.
    if (!best || semver_or_zero(r.summary.version) >= semver_or_zero(best->summary.version)) best = &r;
  }
  // The fallback may itself be withdrawn, unstable or incompatible; it gives the version box
  // something to show, and release_section still disables the install of one that does not fit.
  // The pointer leads into the caller's vector.
  if (!best && !releases.empty()) best = &releases.front();
  return best;
}

std::string_view torvel_action_word(const std::optional<std::string>& installed_version, std::string_view chosen) {
  if (!installed_version) return "Install";
  // Compared as text, before the order of versions is looked at. Below, versions are ordered by
  // their numbers, so 1.10.0 over an installed 1.9.0 is an "Update".
  if (*installed_version == chosen) return "Reinstall";
  return semver_or_zero(chosen) > semver_or_zero(*installed_version) ? "Update" : "Downgrade";
}

void torvel_details_view(TorvelManagerState& manager, EditorState& state, EditorUi& ui) {
  if (!manager.selected) {
    text("Select a Torvel to see its releases.", 12, muted_colour());
    return;
  }
  const std::string id = *manager.selected;
  const torvel::Torvel* entry = listing_entry(manager, id);
  const torvel::InstalledTorvel* installed = installed_entry(manager, id);
  // A Torvel the loaded listing doesn't hold, or any while it loads, gets just its installed
  // controls. One that is neither listed nor installed, such as one just removed, draws nothing.
  if (!entry) {
    if (installed) installed_row(manager, state, *installed);
    return;
  }
  // Asked once per Torvel: a failed answer stays shown until "↻" empties the map.
  auto& releases = manager.releases[id];
  if (releases.kind == FetchState<std::vector<torvel::Release>>::Kind::idle) {
    // Marked before the job starts, so the next frame finds it loading and doesn't ask a second
    // time.
    releases.kind = FetchState<std::vector<torvel::Release>>::Kind::loading;
    if (manager.jobs.releases) manager.jobs.releases(id, manager.sender);
    else start_torvel_releases_job(id, manager.sender);
  }
  const torvel::Torvel listed = *entry;  // the buttons below may reload the lists
  ui::label(listed.name, {18, title_colour()});
  text(listed.description, 12, body_colour(), true);
  ui::vspace(4);
  text(fmt::format("{} {}", listed.publisher.name, listed.publisher.verified ? "\xE2\x9C\x94 verified" : ""), 12,
       muted_colour());
  if (listed.license) {
    ui::same_line();
    text("\xC2\xB7 " + *listed.license, 12, muted_colour());
  }
  bool first_link = true;
  for (const auto& [label, address] : {std::pair{"Documentation", listed.documentation},
                                       std::pair{"Source", listed.repository}}) {
    // An address that is missing or not a web one gets no button at all; open_link checks again
    // before sending it on.
    if (!address || !web_address(*address)) continue;
    if (!first_link) ui::same_line();
    first_link = false;
    if (ui::soft_button(label)) open_link(ui, *address);
  }
  if (installed) {
    ui::vspace(6);
    installed_row(manager, state, *installed);
    installed = installed_entry(manager, id);  // a toggle or removal reloads the list
  }
  ui::vspace(8);
  ui::panel_caption("RELEASES");
  const auto& fetched = manager.releases[id];
  switch (fetched.kind) {
    case FetchState<std::vector<torvel::Release>>::Kind::idle:
    case FetchState<std::vector<torvel::Release>>::Kind::loading: ui::spinner(); return;
    case FetchState<std::vector<torvel::Release>>::Kind::failed:
      text(fetched.error.message, 12, error_colour(), true);
      return;
    case FetchState<std::vector<torvel::Release>>::Kind::loaded:
      // Also what guarantees release_section a list with at least one release.
      if (fetched.value.empty()) {
        text("No published releases yet.", 12, muted_colour());
        return;
      }
      release_section(manager, state, listed, fetched.value, installed);
      return;
  }
}

void torvel_manager_window(TorvelManagerState& manager, EditorState& state, EditorUi& ui) {
  if (!manager.open) return;
  // Comes before anything else so the frame shows the newest answers, and so no pointer into the
  // lists is held while they are replaced. While something is pending the window asks to be drawn
  // again after 0.1 seconds to look at the channel.
  if (drain_torvel_manager(manager, state))
    if (ui::UiContext* ctx = ui::current_ui()) ui::request_repaint_after(*ctx, 0.1);
  if (!state.project) {
    text("Open a project to manage its Torvels.", 13, body_colour());
    return;
  }
  const bool signed_in = cached_sign_in_token().has_value();
  // Tabs, with the refresh or sign-in on the right.
  std::vector<std::string> with_updates;
  if (manager.listing.loaded()) with_updates = torvels_with_updates(manager.installed, manager.listing.value);
  const std::string tabs[] = {
      "Available", fmt::format("Installed ({})", manager.installed.size()),
      with_updates.empty() ? std::string("Updates") : fmt::format("Updates ({})", with_updates.size())};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) ui::same_line();
    // In ImGui the part after "###" alone makes the widget's identity, so a tab stays the same one
    // when its text goes from "Installed (3)" to "Installed (4)".
    if (ui::choice_chip(tabs[i] + "###torvel_tab" + std::to_string(i), static_cast<int>(manager.tab) == i))
      manager.tab = static_cast<ManagerTab>(i);
    ui::mark_last_item(fmt::format("torvel_tab_{}", i));
  }
  ui::same_line();
  const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
  if (signed_in) {
    // Pushes the button to the right edge but never back over the tabs. With the edge at 600 and a
    // button 30 wide it starts at 546; if the tabs end at 560, it stays there.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - ui::button_size("\xE2\x86\xBB").x - 24));
    const bool refresh = ui::soft_button("\xE2\x86\xBB");
    ui::mark_last_item("torvel_refresh");
    ui::tooltip_on_hover("Refresh");
    if (refresh) {
      // The detail view finds its entry idle again and asks anew, which is also how a failed
      // answer gets another try.
      manager.releases.clear();
      reload_project_torvels(manager, state);
      start_torvel_refresh(manager);
    }
  } else {
    const float note = ui::text_size("Sign in to download Torvels", {12}).x;
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), right - note - 150));
    text("Sign in to download Torvels", 12, muted_colour());
    ui::same_line();
    sign_in_button(manager, "torvel_sign_in");
  }
  // Search; every change of the text or the filter starts a refresh at once.
  ImGui::SetNextItemWidth(260);
  const bool typed = ui::text_input_with_hint("##torvel_search", "Search Torvels", manager.search);
  ui::mark_last_item("torvel_search");
  ui::same_line();
  ui::checkbox("Official only##torvel_official", manager.official_only);
  // Ticking the filter makes it differ from last_official_only; start_torvel_refresh then stores
  // the new value, so the next frame sees no difference and one change starts one refresh.
  if ((typed || manager.official_only != manager.last_official_only) &&
      (manager.search != manager.last_query || manager.official_only != manager.last_official_only))
    start_torvel_refresh(manager);
  if (manager.progress) {
    const std::string overlay = manager.progress->text;
    // False once a stop is asked for, so the button vanishes while the bar stays until the job's
    // Done arrives.
    const bool can_cancel = manager.install_stop && !manager.install_stop->stop_requested();
    // ImGui measures a negative width from the right edge: -90 leaves room for the Cancel button,
    // -1 takes nearly the whole line.
    ImGui::ProgressBar(std::clamp(manager.progress->fraction, 0.0f, 1.0f), {can_cancel ? -90.0f : -1.0f, 0},
                       overlay.c_str());
    ui::log_drawn_text({overlay, ui::DrawnKind::label, 13, 0, ui::last_item_rect()});
    if (can_cancel) {
      ui::same_line();
      const bool cancel = ui::soft_button("Cancel");
      ui::mark_last_item("torvel_cancel");
      // This only asks. Progress and stop source are cleared when the job answers, so nothing else
      // can start in between.
      if (cancel) manager.install_stop->request_stop();
    }
  }
  if (manager.notice)
    text(manager.notice->text, 12, manager.notice->kind == Notice::Kind::success ? success_colour() : error_colour(),
         true);
  if (manager.lock_error) text("torvels.lock: " + *manager.lock_error, 12, error_colour(), true);
  ImGui::Separator();
  // Built after the tabs and the search have been handled, so a click on a tab shows its rows in
  // the same frame.
  const std::vector<TorvelRow> rows = manager_rows(manager);
  const ImVec2 room = ImGui::GetContentRegionAvail();
  // In a room 810 wide with a spacing of 10, both columns get 400. The lower bound of 1 matters
  // because ImGui reads a size of 0 as "take what is left".
  const float half = std::max((room.x - ImGui::GetStyle().ItemSpacing.x) * 0.5f, 1.0f);
  ImGui::BeginChild("torvel_list", {half, std::max(room.y, 1.0f)});
  // Drawn before the details, so a row clicked here has its details shown in the same frame.
  list_column(manager, state, rows);
  // ImGui requires EndChild after every BeginChild, whatever that returned, so the result is not
  // tested.
  ImGui::EndChild();
  ui::same_line();
  ImGui::BeginChild("torvel_details", {half, std::max(room.y, 1.0f)});
  torvel_details_view(manager, state, ui);
  ImGui::EndChild();
}

}  // namespace zub::editor
