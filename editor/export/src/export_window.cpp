/*
 * Draws the window that exports the game for a chosen platform, and starts the export job. Opening
 * it fills window.registry with the hooks and window.platforms with a player lookup for each;
 * selected_platform then picks the entry that the cards, the body and the footer work from.
 * export_window runs once per frame and hands back requests that its caller must carry out.
 * start_export makes its checks, saves the documents and looks the player up again before it gives
 * the job to EditorState, whose export_job and last_export tell later frames whether it still runs
 * and how it ended.
 */
#include "zub/editor/export/export_window.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "zub/editor/export/export_game.hpp"
#include "zub/editor/export/player_lookup.hpp"
#include "zub/editor/export/publisher_key_status.hpp"
#include "zub/editor/export/web_play.hpp"
#include "zub/editor/new_asset.hpp"
#include "zub/editor/projects/catalogue_rows.hpp"
#include "zub/editor/projects/export_helpers.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/ui/status_toast.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/export_security/publisher_key.hpp"
#include "zub/export_security/target_checks.hpp"
#include "zub/platform/platform.hpp"

namespace zub::editor {

namespace fs = std::filesystem;

namespace {

using ui::rgb;

// The colours of the window, light / dark.
ImU32 pick(std::uint32_t light, std::uint32_t dark) { return ui::by_theme(rgb(light), rgb(dark)); }
ImU32 strong_colour() { return ui::role_colour(ui::Role::scene_text); }
ImU32 normal_colour() { return ui::role_colour(ui::Role::primary_text); }
ImU32 muted_colour() { return ui::role_colour(ui::Role::caption); }
ImU32 grey_colour() { return ui::role_colour(ui::Role::muted_text); }
ImU32 error_colour() { return ui::role_colour(ui::Role::error); }
ImU32 success_colour() { return ui::role_colour(ui::Role::success); }
ImU32 accent_colour() { return ui::role_colour(ui::Role::accent); }
ImU32 amber_colour() { return ui::role_colour(ui::Role::warning); }

// One shared instance, built on first use. Its callbacks can be empty until provide_export_hooks
// fills them, so callers test each one before calling it.
ExportHookServices& hook_services() {
  static ExportHookServices services;
  return services;
}

// The host the editor runs on: its own export runs here and needs no copying.
constexpr std::string_view host_platform = "linux";

// The opacity fades a card's icon and name only; the badge text and its pill use the colour as it
// is.
struct Badge {
  std::string_view text;
  ImU32 colour;
  float opacity;
};

// Takes its words from export_badge_text and adds the look. Full opacity marks platforms that have
// a player, a hook or a source build to export with; the rest are faded to 0.55. A problem is red
// when the player was refused and amber otherwise, and a null lookup counts as a mere guide.
Badge badge_of(const PlayerLookup* lookup) {
  std::string_view text = export_badge_text(lookup);
  if (!lookup) return {text, grey_colour(), 0.55f};
  return std::visit(
      [&](const auto& l) -> Badge {
        using T = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<T, PlayerFound> || std::is_same_v<T, PlayerHookExport>)
          return {text, success_colour(), 1.0f};
        else if constexpr (std::is_same_v<T, PlayerBuildFromSource>) return {text, accent_colour(), 1.0f};
        else if constexpr (std::is_same_v<T, PlayerProblem>)
          return {text, l.refused ? error_colour() : amber_colour(), 0.55f};
        else if constexpr (std::is_same_v<T, PlayerRequestAccess>) return {text, accent_colour(), 0.55f};
        else return {text, grey_colour(), 0.55f};
      },
      *lookup);
}

// Scales the alpha the colour already has instead of replacing it: an opaque 255 at 0.55 gives
// 140.25, rounded to 140. The opacity must lie between 0 and 1, as the product is not clamped
// before it is shifted back into place.
ImU32 with_opacity(ImU32 colour, float opacity) {
  const auto alpha = static_cast<ImU32>(std::lround(((colour >> IM_COL32_A_SHIFT) & 0xFF) * opacity));
  return (colour & ~IM_COL32_A_MASK) | (alpha << IM_COL32_A_SHIFT);
}

// The id must match exactly, so aliases go through normalised_platform_id first. The pointer leads
// into the vector and dies when refresh_export_platforms refills the registry.
const HookEntry* find_entry(const std::vector<HookEntry>& registry, std::string_view id) {
  for (const HookEntry& e : registry)
    if (e.id == id) return &e;
  return nullptr;
}

// Null means that the platform has not been looked up. The pointer is good until
// refresh_export_platforms clears window.platforms.
const PlayerLookup* find_lookup(const ExportWindowState& window, std::string_view id) {
  for (const auto& [platform, lookup] : window.platforms)
    if (platform == id) return &lookup;
  return nullptr;
}

// The registry entry of the selected platform, none when nothing (known) is selected.
const HookEntry* selected_entry(const ExportWindowState& window) {
  // The stored id may be an alias: "macos" finds the entry "mac".
  if (!window.selected_platform) return nullptr;
  return find_entry(window.registry, normalised_platform_id(*window.selected_platform));
}

bool export_running(const EditorState& state) { return state.export_job.has_value(); }

// A folder set in window.hooks wins over the one the executable lies in. The path is empty when
// the platform cannot tell where the executable is.
fs::path editor_folder_of(const ExportWindowState& window) {
  if (!window.hooks.editor_folder.empty()) return window.hooks.editor_folder;
  auto exe = platform::executable_path();
  return exe ? exe->parent_path() : fs::path();
}

PlayerLookup look_up(const ExportWindowState& window, const HookEntry& entry, const fs::path& editor_folder,
                     const std::optional<fs::path>& project) {
  if (window.hooks.find_player) return window.hooks.find_player(entry, editor_folder, project);
  return find_export_player(entry, editor_folder, project);
}

void text(std::string_view s, float points, ImU32 colour, float wrap = 0) {
  ui::label(s, {points, colour, ui::FontFamily::proportional, wrap});
}

// A text centred on a point of the draw list, logged like a label.
void centred_text(ImDrawList& dl, std::string_view s, float points, ImVec2 centre, ImU32 colour) {
  const ui::TextSpec spec{points, colour};
  const ImVec2 size = ui::text_size(s, spec);
  const ImVec2 at{centre.x - size.x * 0.5f, centre.y - size.y * 0.5f};
  // Held in a local because AddText reads through raw begin and end pointers. The log below gets
  // the string as passed in, not this drawn form.
  const std::string drawn = ui::drawn_text(s);
  dl.AddText(ui::font_for(spec), points, at, colour, drawn.data(), drawn.data() + drawn.size());
  ui::log_drawn_text({std::string(s), ui::DrawnKind::label, points, colour, {{at.x, at.y}, {at.x + size.x, at.y + size.y}}});
}

// The accent button of the window; `enabled` false draws it dimmed and ignores clicks.
bool accent_button(std::string_view label, bool enabled, std::string_view mark) {
  if (!enabled) ImGui::BeginDisabled();
  bool clicked = ui::title_with_note(label, std::nullopt);
  if (!enabled) ImGui::EndDisabled();
  // The rectangle and the mark both refer to the last item, so no other item may be submitted
  // between the button and these calls.
  ui::log_drawn_text({std::string(label), ui::DrawnKind::button, 13, 0, ui::last_item_rect(), enabled});
  if (!mark.empty()) ui::mark_last_item(mark);
  return clicked && enabled;
}

// --- publisher key ---

void fingerprint_display(const ExportWindowState& window) {
  // Shows the state cached in window.key and reads nothing from disk, so
  // refresh_publisher_key_state has to run after each change of the key.
  text("Publisher key", 12, muted_colour());
  if (!window.key.fingerprint) {
    text("None yet", 12, amber_colour());
    return;
  }
  ui::label(*window.key.fingerprint, {12, normal_colour(), ui::FontFamily::monospace});
  ui::tooltip_on_hover("Your public fingerprint. Builds you publish only trust this key.");
}

void generate_key(ExportWindowState& window, EditorState& state) {
  namespace sec = export_security;
  // The path is settled first, so no key is made that has nowhere to go. Each failing step reports
  // its own error and skips the rest, and the success message is reached only once the key is
  // saved.
  std::optional<fs::path> path = sec::publisher_key_path();
  if (!path) {
    state.report_error(Error("no settings folder for the publisher key"));
  } else if (auto key = sec::generate_publisher_key(); !key) {
    state.report_error(key);
  } else if (auto saved = sec::save_publisher_key(*key, *path); !saved) {
    state.report_error(saved);
  } else {
    state.set_status_owned(fmt::format("Created your publisher key ({}). Back up {}: builds you publish only trust "
                                       "this key.",
                                       sec::publisher_key_id(key->public_key()), path->string()));
  }
  // Runs after failures too, so the window shows the key state as it really is, not as this
  // function expected it.
  refresh_publisher_key_state(window);
}

// Gives the folder around a path: "out/game" becomes "out". A bare "game" has no parent and is
// returned unchanged instead of turning into an empty path.
fs::path folder_to_show(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : path; }

// Without a fingerprint the row offers to generate or import a key; with one it only shows where
// the key file lies. Import is left to the caller through requests, while generating happens here.
void key_row(ExportWindowState& window, EditorState& state, ExportWindowRequests& requests) {
  const bool idle = !export_running(state);
  if (!window.key.fingerprint) {
    const bool generate = ui::soft_button("Generate key", idle);
    ui::mark_last_item("generate_key");
    ui::same_line();
    if (ui::soft_button("Import key file\xE2\x80\xA6", idle)) requests.import_key_file = true;
    // Acted on once both buttons are drawn, so the row is complete in the frame where generate_key
    // changes window.key.
    if (generate) generate_key(window, state);
    return;
  }
  std::optional<fs::path> path = export_security::publisher_key_path();
  if (!path) return;
  const bool show = ui::soft_button("Show key file");
  // Belongs to the button just drawn, which is why the click is kept in a variable and handled
  // afterwards.
  ui::tooltip_on_hover(path->string());
  if (show) state.report_error(open_in_explorer(folder_to_show(*path)));
}

// --- cards ---

struct CardGroup {
  // Two groups can share a heading, as web and mobile do. A heading with a single group names it
  // twice, so card_group needs no special case.
  std::string_view heading;
  HookGroup first, second;
};
constexpr CardGroup card_groups[] = {
    {"DESKTOP", HookGroup::desktop, HookGroup::desktop},
    {"WEB & MOBILE", HookGroup::web, HookGroup::mobile},
    {"CONSOLES", HookGroup::console, HookGroup::console},
};

// Rounds to the nearest 1/32 of a pixel: 10.02 * 32 is 320.64, which rounds to 321 and gives
// 10.03125.
float on_grid(float v) { return std::round(v * 32.0f) / 32.0f; }

// True when the card was clicked this frame.
bool platform_card(const HookEntry& entry, const PlayerLookup* lookup, bool selected) {
  // card_group uses the same width of 104 to decide when to wrap, so the two must change together.
  const ImVec2 size{104, 84};
  // Every card's button has the label "##card"; the entry id keeps their ImGui ids apart, so ids
  // must be unique within the registry.
  ImGui::PushID(entry.id.c_str());
  ImVec2 pos = ImGui::GetCursorScreenPos();
  pos = {on_grid(pos.x), on_grid(pos.y)};
  ImGui::SetCursorScreenPos(pos);
  // The invisible button takes the click and the layout space. All that follows is painted on the
  // draw list over its rectangle and does not move the cursor.
  const bool clicked = ImGui::InvisibleButton("##card", size);
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  if (ui::UiContext* ctx = ui::current_ui()) record_ui_mark(*ctx, entry.id, ui::last_item_rect());
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  const ImVec2 end{pos.x + size.x, pos.y + size.y};
  const Badge badge = badge_of(lookup);
  if (selected) {
    dl.AddRectFilled(pos, end, ui::faded(accent_colour(), 0.16f), 8);
    dl.AddRect(pos, end, accent_colour(), 8, 0, 1.6f);
  } else {
    dl.AddRectFilled(pos, end, hovered ? pick(0xF7F6FA, 0x25242B) : pick(0xFFFFFF, 0x201F25), 8);
    dl.AddRect(pos, end, pick(0xDDD9E7, 0x37343F), 8, 0, 1.0f);
  }
  const float mid = pos.x + size.x * 0.5f;
  centred_text(dl, entry.icon, 24, {mid, pos.y + 23}, with_opacity(strong_colour(), badge.opacity));
  centred_text(dl, entry.name, 12, {mid, pos.y + 49}, with_opacity(normal_colour(), badge.opacity));
  const ImVec2 badge_size = ui::text_size(badge.text, {10});
  // The pill leaves 6 pixels on each side of the badge text and 2 above and below: text of 40 by
  // 10 gets a pill of 52 by 14, centred on the same point as the text.
  const ImVec2 pill_min{mid - badge_size.x * 0.5f - 6, pos.y + 69 - badge_size.y * 0.5f - 2};
  dl.AddRectFilled(pill_min, {pill_min.x + badge_size.x + 12, pill_min.y + badge_size.y + 4},
                   ui::faded(badge.colour, 0.15f), 8);
  centred_text(dl, badge.text, 10, {mid, pos.y + 69}, badge.colour);
  return clicked;
}

void card_group(ExportWindowState& window, EditorState& state, const CardGroup& group,
                ExportWindowRequests& requests) {
  // Measured once before the first card, since each card moves the cursor and changes the space
  // left.
  const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  bool first = true;
  for (const HookEntry& entry : window.registry) {
    if (entry.group != group.first && entry.group != group.second) continue;
    if (!first) {
      ImGui::SameLine();
      // SameLine has already moved the cursor to where the card would start. With the edge at 400,
      // a card starting at 310 would end at 414, so it goes to a new line. The first card skips
      // this test and is drawn however narrow the window is.
      if (ImGui::GetCursorScreenPos().x + 104 > right) ImGui::NewLine();
    }
    first = false;
    const PlayerLookup* lookup = find_lookup(window, entry.id);
    const bool selected = window.selected_platform && *window.selected_platform == entry.id;
    // platform_card stands first in the condition because it also draws the card; only its click
    // is dropped during an export, which keeps the selection on the platform being exported.
    if (!platform_card(entry, lookup, selected) || export_running(state)) continue;
    // Steam with an installed hook has its own window, so the click becomes a request and the
    // selection stays as it was. The remaining cards are skipped because show_export_wizard leaves
    // the page as well.
    if (entry.id == "steam" && lookup && std::holds_alternative<PlayerHookExport>(*lookup)) {
      requests.open_steam = true;
      return;
    }
    // A new platform starts from its own default folder and without the old result. Clicking the
    // card that is already selected keeps both.
    if (!selected) {
      window.custom_output_folder.reset();
      state.last_export.reset();
      window.selected_platform = entry.id;
    }
  }
}

// --- the selected platform ---

std::string found_line(const HookEntry& entry) {
  // Completes a sentence that starts with "Writes". The advice to copy the game elsewhere is left
  // out for the web and for the host platform, whose exports can be played on this computer.
  std::string description;
  if (entry.id == "web")
    description = "a web page (index.html + game files) for any web host or itch.io. Players need a browser with "
                  "WebGPU";
  else if (entry.id == "mac") description = "a .app bundle";
  else description = "a folder with the game and its executable";
  const bool here = entry.id == "web" || entry.id == host_platform;
  return fmt::format("Writes {}.{}", description, here ? "" : " Copy it to a computer running this system to play.");
}

// Draws nothing when the entry has no link. A click only queues the request in ui.requests.
void request_link(const HookEntry& entry, EditorUi& ui) {
  if (!entry.request_url) return;
  const std::string label = entry.request_label.value_or("Request access") + " \xE2\x86\x97";
  if (accent_button(label, true, "request_access"))
    ui.requests.push_back({EditorRequest::Kind::open_link, {}, *entry.request_url});
}

// False when the Hook's own panel took the page.
bool platform_body(const HookEntry& entry, const PlayerLookup* lookup, EditorState& state, EditorUi& ui) {
  if (!lookup) return true;
  // Kept at 1 or more even when the region has no width left, so it cannot reach 0, the default
  // that text() uses for lines given no wrap width.
  const float wrap = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  std::visit(
      [&](const auto& l) {
        using T = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<T, PlayerFound>) {
          text(found_line(entry), 12, muted_colour(), wrap);
          text("Player: " + l.path.string(), 10.5f, grey_colour(), wrap);
        } else if constexpr (std::is_same_v<T, PlayerBuildFromSource>) {
          text("Zub is running from source and this platform's player is out of date, so the export builds it first "
               "(this can take a minute).",
               12, muted_colour(), wrap);
        } else if constexpr (std::is_same_v<T, PlayerRequestAccess>) {
          text(entry.summary, 12, muted_colour(), wrap);
          projects::bullet_list(entry.requirements);
          ui::vspace(4);
          request_link(entry, ui);
          // Decides which hint follows: the Hook Manager has to be enabled in the open project
          // before it can install a hook, so without it, or without a project, the text names that
          // step first.
          const bool manager = state.project && is_hook_manager_enabled(state.project->resources.root);
          text(manager ? fmt::format("Already approved? Install the {} Hook from Project \xE2\x86\x92 Hook Manager, "
                                     "and this card turns Ready.",
                                     entry.name)
                       : fmt::format("Already approved? Enable the Hook Manager Torvel (Project \xE2\x86\x92 Torvel "
                                     "Manager), then install the {} Hook from Project \xE2\x86\x92 Hook Manager.",
                                     entry.name),
               11, grey_colour(), wrap);
        } else if constexpr (std::is_same_v<T, PlayerProblem> || std::is_same_v<T, PlayerUnsupported>) {
          text(l.message, 12, muted_colour(), wrap);
          projects::bullet_list(entry.requirements);
        } else {
          // The last branch is for PlayerHookExport alone. A new kind of lookup fails to compile
          // here until it gets a branch of its own.
          static_assert(std::is_same_v<T, PlayerHookExport>);
          // This return leaves only the visitor; hooks with a protocol are handled after the
          // visit, where the whole function can return false.
          if (l.command.protocol != 0) return;
          text(fmt::format("Exported by the installed {} hook ({}).", entry.name,
                           (l.command.hook_folder / l.command.program).string()),
               12, muted_colour(), wrap);
        }
      },
      *lookup);
  if (const auto* hook = std::get_if<PlayerHookExport>(lookup); hook && hook->command.protocol != 0) {
    // The Hook speaks the job protocol: its own panel takes the page.
    if (hook_services().hook_panel) hook_services().hook_panel(entry, state, ui);
    else text(fmt::format("The {} Hook runs its jobs from its own panel.", entry.name), 12, muted_colour(), wrap);
    // Makes show_export_wizard return no footer, so the window's own export button does not appear
    // next to the hook's panel.
    return false;
  }
  return true;
}

// --- output folder, protection, export row, last result ---

void output_folder_rows(ExportWindowState& window, const EditorState& state, ExportWindowRequests& requests) {
  const bool idle = !export_running(state);
  ui::label_in_cell("Output folder", {12, muted_colour()}, {86, 22});
  ui::same_line();
  // Empty when no known platform is selected or no project is open; the row then shows a blank
  // path.
  std::optional<fs::path> folder = export_output_folder(window, state);
  text(folder ? folder->string() : std::string(), 12, normal_colour());
  // An empty item 90 wide indents the buttons past the label cell in the row above.
  ImGui::Dummy({90, 0});
  ImGui::SameLine(0, 0);
  if (ui::soft_button("Choose\xE2\x80\xA6", idle)) requests.choose_output_folder = true;
  if (window.custom_output_folder) {
    ui::same_line();
    if (ui::soft_button("Use default", idle)) window.custom_output_folder.reset();
  }
}

// The words under the level buttons, for the chosen level.
struct ProtectionOption {
  ProtectionLevel level;
  std::string_view description;
};
constexpr ProtectionOption protection_options[] = {
    {ProtectionLevel::Standard, "Plain game files, as before: anyone can open, read or change them."},
    {ProtectionLevel::Signed,
     "Your game checks a signature before it loads anything. If the game data is changed, swapped for someone "
     "else's, or missing, it refuses to run. The files can still be read."},
    {ProtectionLevel::Encrypted,
     "Signed, and the game data is encrypted so its scripts and assets can't be browsed or copied casually. The game "
     "must decrypt it to play, so a determined person inspecting the running game can still recover it. Desktop "
     "only."},
};

void protection_section(ExportWindowState& window, EditorState& state, const HookEntry& entry,
                        ExportWindowRequests& requests) {
  ui::vspace(10);
  ui::panel_caption("PROTECTION");
  // A level kept from the previously selected platform may be refused by this one. It drops to
  // Standard before the selector is drawn, so the selector does not show a level that start_export
  // would refuse.
  if (export_security::check_protection_for_target(entry.id, entry.name, window.protection))
    window.protection = ProtectionLevel::Standard;
  projects::protection_level_selector(entry.id, entry.name, state, window.protection);
  for (const ProtectionOption& o : protection_options)
    if (o.level == window.protection)
      text(o.description, 11.5f, grey_colour(), std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  // Standard signs nothing, so the key rows are left out, just as start_export skips its key check
  // for this level.
  if (window.protection == ProtectionLevel::Standard) return;
  ui::vspace(4);
  fingerprint_display(window);
  key_row(window, state, requests);
  // The ordinary lack of a key is recognised by the start of its message, and fingerprint_display
  // already says "None yet" for it. If that wording changes where the error is made, it must
  // change here too.
  if (!window.key.fingerprint && !window.key.error.starts_with("No publisher key yet"))
    text(window.key.error, 11, error_colour(), std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  text("The private key stays in your Zub settings folder: never in the project or the export.", 11, grey_colour(),
       std::max(ImGui::GetContentRegionAvail().x, 1.0f));
}

void export_row(ExportWindowState& window, EditorState& state, EditorUi& ui, const HookEntry& entry,
                const PlayerLookup* lookup, bool exportable) {
  if (!export_running(state)) {
    // The button comes first in the condition so that it is drawn, dimmed if need be, even without
    // a lookup. Once a job exists, the busy row below takes its place.
    if (accent_button(fmt::format("Export for {}", entry.name), exportable, "export_go") && lookup)
      start_export(state, ui, entry, *lookup, window);
    return;
  }
  const bool builds = lookup && std::holds_alternative<PlayerBuildFromSource>(*lookup);
  projects::hook_busy_row(builds ? "Building the game player, then copying your game\xE2\x80\xA6"
                                 : "Copying your game\xE2\x80\xA6");
}

void result_buttons(const fs::path& path, const HookEntry& target, EditorState& state) {
  if (ui::soft_button("\xF0\x9F\x93\x82 Open folder")) state.report_error(open_in_explorer(folder_to_show(path)));
  // Only a build for the host platform or the web can be started from here; other targets leave
  // the text empty and get no second button.
  std::string_view run = target.id == host_platform ? "\xE2\x96\xB6 Run game"
                         : target.id == "web"       ? "\xE2\x96\xB6 Play in browser"
                                                    : "";
  if (run.empty()) return;
  ui::same_line();
  if (ui::soft_button(run)) state.report_error(play_export(path, target));
}

void last_result(EditorState& state, const HookEntry* entry, float width) {
  if (!state.last_export) return;
  // A failure is shown whichever platform is selected, while a success below belongs to the entry
  // it was exported for.
  if (const auto* failed = std::get_if<ExportFailed>(&*state.last_export)) {
    ui::vspace(10);
    text("Export failed: " + failed->message, 12, error_colour(), width);
    return;
  }
  const auto& done = std::get<ExportSucceeded>(*state.last_export);
  // Compares the whole entry, not just its id, so the box also disappears if a refresh has changed
  // the entry's details.
  if (!entry || !(done.options.target == *entry)) return;
  // Copies: a click below may replace the result.
  const fs::path path = done.path;
  const HookEntry target = done.options.target;
  ui::vspace(10);
  ui::FrameStyle frame;
  frame.fill = ui::faded(success_colour(), 0.12f);
  frame.outline = success_colour();
  frame.radii = {10, 10, 10, 10};
  frame.margin = {10, 10, 10, 10};
  // The frame's margins take 10 on each side: a width of 560 leaves 540 for the content.
  const float inner = std::max(width - 20, 1.0f);
  ui::begin_frame_box(frame);
  ImGui::BeginGroup();
  // Stretches the group to the full inner width, so the box does not shrink to a short path.
  ImGui::Dummy({inner, 0});
  text("\xE2\x9C\x94 Exported", 13, strong_colour());
  text(path.string(), 11.5f, muted_colour(), inner);
  result_buttons(path, target, state);
  ImGui::EndGroup();
  ui::end_frame_box();
}

// The platform the body ended on: the footer under it starts its export.
struct ExportFooter {
  // Both pointers lead into the window's registry and platforms. They hold for the rest of the
  // frame because export_window refreshes those lists before it draws the body. A returned footer
  // has a non-null entry; the lookup may be null.
  const HookEntry* entry = nullptr;
  const PlayerLookup* lookup = nullptr;
  bool exportable = false;
};

// The scrolling body; the export row and its result stand in the footer below it.
std::optional<ExportFooter> show_export_wizard(ExportWindowState& window, EditorState& state, EditorUi& ui,
                                               ExportWindowRequests& requests) {
  // Returns no footer in three cases: the Steam window was asked for, no known platform is
  // selected, or a hook's panel took the page.
  const float wrap = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const std::string title = state.project ? state.project->config.project.title : std::string();
  if (window.steam_mode) {
    text("Steam export", 18, strong_colour());
    text("Configure, validate, package and publish your game through the installed Steam Hook.", 12, grey_colour(),
         wrap);
  } else {
    text("Ship \xE2\x80\x9C" + title + "\xE2\x80\x9D", 18, strong_colour());
    text("Pick a platform. Zub writes a ready-to-run copy of your game, with every scene, model and script.", 12,
         grey_colour(), wrap);
  }
  ui::vspace(10);
  // The Steam window has no cards, as open_steam_export_window has already fixed its platform.
  if (!window.steam_mode) {
    for (const CardGroup& group : card_groups) {
      ui::panel_caption(group.heading);
      card_group(window, state, group, requests);
      ui::vspace(4);
      if (requests.open_steam) return std::nullopt;
    }
  }
  ui::vspace(6);
  ImGui::Separator();
  ui::vspace(6);
  const HookEntry* entry = selected_entry(window);
  if (!entry) return std::nullopt;
  const PlayerLookup* lookup = find_lookup(window, entry->id);
  const Badge badge = badge_of(lookup);
  ui::label(entry->icon, {20, strong_colour()});
  ui::same_line();
  ui::label(entry->name, {15, strong_colour()});
  ui::same_line();
  ui::label(badge.text, {11, badge.colour});
  if (!platform_body(*entry, lookup, state, ui)) return std::nullopt;
  const bool exportable = lookup && can_export(*lookup);
  if (exportable) {
    ui::vspace(8);
    output_folder_rows(window, state, requests);
    protection_section(window, state, *entry, requests);
  }
  // Returned for platforms that cannot be exported too, so their button still appears, only
  // dimmed.
  return ExportFooter{entry, lookup, exportable};
}

// The export row's height before the footer was ever drawn: the button the window opens with.
float export_row_estimate(const ExportWindowState& window) {
  // Stands in until export_window has measured a real footer. The 12 repeats the space the footer
  // starts with, so the two must stay equal.
  const HookEntry* entry = selected_entry(window);
  const std::string label = fmt::format("Export for {}", entry ? entry->name : std::string());
  return 12 + ImGui::GetStyle().ItemSpacing.y + ui::title_with_note_size(label, std::nullopt).y;
}

}  // namespace

// Replaces all the services at once. Unless a window has its own source of hooks, this must run
// before the window opens, or refresh_export_platforms finds no hooks and leaves the registry
// empty.
void provide_export_hooks(ExportHookServices services) { hook_services() = std::move(services); }

// The export and Steam windows each keep their own selection, folder and protection level, but
// both read the one export_job and last_export in EditorState.
ExportWindowState& export_window_state() {
  static ExportWindowState window;
  return window;
}

ExportWindowState& steam_export_window_state() {
  static ExportWindowState window{.steam_mode = true};
  return window;
}

// Maps two aliases to registry ids and passes anything else through. The result can be a view of
// the argument itself, so it must not outlive the string passed in.
std::string_view normalised_platform_id(std::string_view id) {
  if (id == "macos") return "mac";
  if (id == "html5") return "web";
  return id;
}

// The views point to string literals and stay valid. An unsupported platform is told apart by its
// message: one that starts with "Coming later" gets that badge, any other reads "Guide".
std::string_view export_badge_text(const PlayerLookup* lookup) {
  if (!lookup) return "Guide";
  return std::visit(
      [](const auto& l) -> std::string_view {
        using T = std::decay_t<decltype(l)>;
        if constexpr (std::is_same_v<T, PlayerFound>) return "Ready";
        else if constexpr (std::is_same_v<T, PlayerBuildFromSource>) return "Builds player";
        else if constexpr (std::is_same_v<T, PlayerProblem>) return l.refused ? "Refused" : "Needs player";
        else if constexpr (std::is_same_v<T, PlayerUnsupported>)
          return l.message.starts_with("Coming later") ? "Coming later" : "Guide";
        else if constexpr (std::is_same_v<T, PlayerRequestAccess>) return "Request access";
        else return "Ready (hook)";
      },
      *lookup);
}

// Refills the registry first and then looks up each of its entries, so both lists match. Pointers
// from find_entry and find_lookup are invalid afterwards.
void refresh_export_platforms(ExportWindowState& window, const EditorState& state) {
  if (window.hooks.hooks) window.registry = window.hooks.hooks();
  else if (hook_services().reload_hooks) window.registry = hook_services().reload_hooks();
  else window.registry.clear();
  const fs::path editor_folder = editor_folder_of(window);
  std::optional<fs::path> project;
  if (state.project) project = state.project->resources.root;
  window.platforms.clear();
  for (const HookEntry& entry : window.registry)
    window.platforms.emplace_back(entry.id, look_up(window, entry, editor_folder, project));
}

// Leaves either a fingerprint and an empty error, or an error and no fingerprint. A status of
// neither kind leaves window.key as it was.
void refresh_publisher_key_state(ExportWindowState& window) {
  PublisherKeyStatus status;
  refresh_publisher_key_status(status);
  if (const auto* id = std::get_if<PublisherKeyId>(&status)) window.key = {id->id, {}};
  else if (const auto* error = std::get_if<PublisherKeyError>(&status)) window.key = {std::nullopt, error->text};
}

void open_export_window(ExportWindowState& window, EditorState& state) {
  if (!state.project) {
    state.set_status("Open or create a project first (Project menu)");
    return;
  }
  window.open = true;
  // A height measured the last time the window was open may not fit now, so the first frame works
  // from the estimate again.
  window.footer_rows_height.reset();
  refresh_export_platforms(window, state);
  refresh_publisher_key_state(window);
  // Only fills an empty choice: a platform selected earlier survives closing and reopening the
  // window.
  if (!window.selected_platform) window.selected_platform = ExportSettings{}.target;
  state.last_export.reset();
}

void open_steam_export_window(ExportWindowState& from, ExportWindowState& steam, EditorState& state) {
  from.open = false;
  if (!state.project) {
    state.set_status("Open or create a project first (Project menu)");
    return;
  }
  steam.open = true;
  steam.footer_rows_height.reset();
  steam.steam_mode = true;
  steam.selected_platform = "steam";
  refresh_export_platforms(steam, state);
  refresh_publisher_key_state(steam);
  state.last_export.reset();
}

// Goes by export_seen_running, which start_export sets and export_window updates in each frame it
// draws, and not by the job itself.
bool close_export_window(ExportWindowState& window) {
  if (window.export_seen_running) return false;
  window.open = false;
  return true;
}

std::optional<fs::path> export_output_folder(const ExportWindowState& window, const EditorState& state) {
  const HookEntry* entry = selected_entry(window);
  if (!entry || !state.project) return std::nullopt;
  // A chosen folder is used exactly as it is. The default gets the entry id appended, so the
  // platforms of one game land in separate folders, such as "web" and "mac".
  if (window.custom_output_folder) return window.custom_output_folder;
  return default_export_root(state.project->config.project.title) / entry->id;
}

// The lookup passed in is left unused, because the player is searched for again below and may have
// changed since the card was drawn. Each refusal comes before the job starts, so the previous
// result stays in place.
void start_export(EditorState& state, EditorUi& ui, const HookEntry& entry, const PlayerLookup&, ExportWindowState& window) {
  std::optional<fs::path> folder = export_output_folder(window, state);
  if (!folder) return;
  if (export_running(state)) return state.report_error(Error("An export is already in progress"));
  if (auto refusal = export_security::check_protection_for_target(entry.id, entry.name, window.protection))
    return state.report_error(Error(*refusal));
  if (window.protection != ProtectionLevel::Standard) {
    // Only proves that the export will find a key; the key wipes its seed as it goes.
    if (auto key = load_export_publisher_key(std::nullopt); !key) return state.report_error(key);
  }
  // An export ships the files: every open document is saved first, or nothing ships.
  if (auto unsaved = save_before_export(state, ui)) return state.report_error(std::move(*unsaved));
  // The search leaves out the project, which the lookups for the cards do pass. A find_player set
  // in window.hooks still takes precedence, through look_up.
  auto options = export_project(state, entry, window.protection, *folder,
                                [&](const HookEntry& target, const fs::path& editor, const fs::path&) {
                                  return look_up(window, target, editor, std::nullopt);
                                });
  if (!options) return state.report_error(options);
  if (!window.hooks.editor_folder.empty()) options->editor_folder = window.hooks.editor_folder;
  // The fresh lookup can differ from the one that enabled the button. Problems and unsupported
  // platforms report their own message; can_export catches whatever kinds are left.
  if (const auto* p = std::get_if<PlayerProblem>(&options->player)) return state.report_error(Error(p->message));
  if (const auto* u = std::get_if<PlayerUnsupported>(&options->player)) return state.report_error(Error(u->message));
  if (!can_export(options->player)) return state.report_error(Error(fmt::format("{} cannot be exported yet", entry.name)));
  options->protection = window.protection;
  // Matches the std::nullopt given to the key check above.
  options->key_file.reset();
  ExportGameFn run = window.hooks.export_game ? window.hooks.export_game : ExportGameFn(export_game);
  if (auto started = state.start_export_job(std::move(*options), std::move(run)); !started)
    return state.report_error(started);
  // Reached only when the job has really started. Setting the flag here, without waiting for the
  // next frame, makes close_export_window refuse at once and lets export_window notice even a job
  // that ends before it draws again.
  state.last_export.reset();
  window.export_seen_running = true;
}

ExportWindowRequests export_window(ExportWindowState& window, EditorState& state, EditorUi& ui) {
  ExportWindowRequests requests;
  if (!window.open) return requests;
  const bool running = export_running(state);
  // The export has just ended. It may have built a player, so the lookups are renewed and the
  // badges follow. This has to come before the body takes pointers into the lists.
  if (window.export_seen_running && !running) {
    if (!window.steam_mode) refresh_export_platforms(window, state);
  }
  window.export_seen_running = running;
  // Asks for a frame every quarter of a second, so the end of the job shows even without any
  // input.
  if (running)
    if (ui::UiContext* ctx = ui::current_ui()) ui::request_repaint_after(*ctx, 0.25);
  const ImVec2 room = ImGui::GetContentRegionAvail();
  // Leaves 48 pixels free where it can: 500 gives 452, 900 is held at 560, and 300 is raised to
  // 320.
  const float width = std::clamp(room.x - 48, 320.0f, 560.0f);
  // The body scrolls and takes the window's height less the footer, which is always in
  // view: the export row and its result, the status line (as this frame shows it) and
  // Close at the foot. The footer's rows are as tall as they were last frame.
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const bool status_shown = state.status && ui::status_message_visible(*state.status, state.hooks.now());
  // Room for one line at least: a line the body sets in this frame shows at once.
  const float one_line = 6 + 2 * spacing + ui::text_size("Ag", {12}).y;
  const float status_height = std::max(
      status_shown ? 6 + 2 * spacing + ui::text_size(state.status->text, {12, 0, ui::FontFamily::proportional, width}).y
                   : 0.0f,
      one_line);
  // Taken before the body moves the cursor; it is the line that the Close button is set against at
  // the end.
  const float bottom = ImGui::GetCursorPosY() + room.y;
  // The height of the Close part is kept between frames in ImGui's storage. The first frame has no
  // stored value and uses the sum of its gaps and button size.
  ImGuiStorage& kept = *ImGui::GetStateStorage();
  const ImGuiID close_id = ImGui::GetID("export_close_height");
  const float close_part = kept.GetFloat(close_id, 6 + 2 * spacing + ui::button_size("Close", ui::soft_button_spec()).y);
  const float rows_part = window.footer_rows_height ? *window.footer_rows_height : export_row_estimate(window);
  // With 700 of room, a spacing of 4, 50 for the rows, 30 for the status and 40 for Close, the
  // body gets 576. Below 200 it shrinks no further, and the footer then reaches past the room.
  const float height = std::max(room.y - spacing - rows_part - status_height - close_part, 200.0f);
  // Separate names give the two windows separate scroll positions.
  ImGui::BeginChild(window.steam_mode ? "steam_export_wizard" : "export_wizard", {width, height}, false,
                    ImGuiWindowFlags_NoBackground);
  const std::optional<ExportFooter> footer = show_export_wizard(window, state, ui, requests);
  ImGui::EndChild();
  if (ui::UiContext* ctx = ui::current_ui()) record_ui_mark(*ctx, "export_body", ui::last_item_rect());

  const float rows_top = ImGui::GetCursorPosY();
  if (footer) {
    ImGui::BeginGroup();
    ui::vspace(12);
    export_row(window, state, ui, *footer->entry, footer->lookup, footer->exportable);
    last_result(state, footer->entry, width);
    ImGui::EndGroup();
  }
  // Comes to 0 when there is no footer, and that is stored as a real height, so the body takes
  // over the space in the next frame.
  const float rows_now = ImGui::GetCursorPosY() - rows_top;
  window.footer_rows_height = rows_now;
  // A footer that grew or shrank lays the body out again at once.
  if (rows_now != rows_part)
    if (ui::UiContext* ctx = ui::current_ui()) ui::request_repaint_after(*ctx, 0);

  // The editor's status line, below the body: the main window's lies behind this one.
  if (state.status && ui::status_message_visible(*state.status, state.hooks.now())) {
    // The status is tested again, not taken from status_shown, because a click in the body or the
    // export row may have set it since the heights were worked out.
    ui::vspace(6);
    text(state.status->text, 12, muted_colour(), width);
  }
  // Closing is refused while an export runs: the window shows its progress.
  // Close at the foot of the window, what is left over between it and the body.
  ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), bottom - close_part));
  // Measures the gap and the button as laid out, for the next frame to use. When the rows above
  // reach too far down, Close follows them instead of covering them.
  const float close_top = ImGui::GetCursorPosY();
  ui::vspace(6);
  requests.close = ui::soft_button("Close", !running);
  ui::mark_last_item("export_close");
  kept.SetFloat(close_id, ImGui::GetCursorPosY() - close_top);
  // consume_escape comes last in the condition, so the key is taken only when the window may
  // close; during an export it is left alone.
  if (ui::UiContext* ctx = ui::current_ui(); ctx && !running && ui::consume_escape(*ctx)) requests.close = true;
  return requests;
}

}  // namespace zub::editor
