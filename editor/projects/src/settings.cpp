/*
 * Draws the Project page over a working copy and saves or reloads the settings behind it. The page
 * changes only the copy; save_project_settings compares it with the configuration it was taken
 * from, checks the file on disk, lays the edited fields over the editor's current configuration
 * and writes the result. After a successful write or reload, the editor's configuration, its
 * record of the file and the physics are brought up to date together.
 */
#include "zub/editor/projects/settings.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fmt/format.h>
#include <toml++/toml.h>

#include "zub/collider/module.hpp"
#include "zub/core/text.hpp"
#include "zub/editor/bounded_read.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::projects {
namespace fs = std::filesystem;
namespace {

constexpr std::array<GravityPreset, 3> kGravity = {{
    {"Earth", {0.0f, -9.81f, 0.0f}},
    {"Moon", {0.0f, -1.62f, 0.0f}},
    {"Zero-G", {0.0f, 0.0f, 0.0f}},
}};

ImU32 secondary_colour() { return ui::light_theme() ? IM_COL32(104, 100, 115, 255) : IM_COL32(181, 177, 192, 255); }
ImU32 note_colour() { return ui::light_theme() ? IM_COL32(111, 107, 122, 255) : IM_COL32(145, 141, 158, 255); }

// The row's label in its 110 x 22 box; the widgets follow on the same line.
void row_label(std::string_view text) {
  // The box is reserved first, the label is drawn over it 3 points lower, and a second box of the
  // same size then becomes the last item. SameLine therefore starts the widgets in the same column
  // whatever the label's width; an empty text leaves a blank box that keeps the indentation.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({110, 22});
  if (!text.empty()) {
    ImGui::SetCursorScreenPos({at.x, at.y + 3});
    ui::label(text, {12, secondary_colour()});
    ImGui::SetCursorScreenPos({at.x, at.y});
    ImGui::Dummy({110, 22});
  }
  ImGui::SameLine();
}

void note(std::string_view text) { ui::label(text, {11, note_colour(), ui::FontFamily::proportional, 0}); }

bool text_field(const char* id, std::string& value) {
  ImGui::SetNextItemWidth(220);
  return ui::text_input(id, value);
}

void checkbox(const char* label, bool& value) {
  ImGui::Checkbox(label, &value);
  // ImGui draws the box itself, so the log entry is made by hand. It must follow the checkbox
  // directly, as it takes the last item's rectangle, and it records the value after any click.
  ui::log_drawn_text({label, ui::DrawnKind::checkbox, 13, 0, ui::last_item_rect(), true, value});
}

// Only `text` is lowered, so `end` must be given in lower case: "A.ZSCENE" ends with ".zscene".
bool lower_ends_with(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (std::size_t i = 0; i < end.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) return false;
  return true;
}

}  // namespace

std::span<const GravityPreset> gravity_presets() { return kGravity; }

bool lock_lists_mcp(const fs::path& project_folder) {
  auto lock = torvel::read_lock(project_folder);
  if (!lock) return false;
  // Only the id is looked at; nothing else in the entry affects the answer.
  return std::any_of(lock->torvel.begin(), lock->torvel.end(), [](const torvel::Locked& e) { return e.id == "zub.mcp"; });
}

resource::ProjectConfig edited_config(resource::ProjectConfig into, const resource::ProjectConfig& base,
                                      const resource::ProjectConfig& draft) {
  using resource::ProjectConfig;
  // Copies each listed field of one section when the draft differs from the base. If base and
  // draft have width 1280 and 1920, `into` gets 1920; if both have the main scene "a" while `into`
  // already has "b", "b" stays. A field changed on both sides takes the draft's value.
  auto take = [&](auto section, auto... fields) {
    ((draft.*section.*fields == base.*section.*fields ? void() : void(into.*section.*fields = draft.*section.*fields)),
     ...);
  };
  // These lists decide what a save carries over: a field added to the page must be listed here
  // too, or its edit is dropped.
  take(&ProjectConfig::project, &resource::ProjectSection::title, &resource::ProjectSection::version,
       &resource::ProjectSection::main_scene);
  take(&ProjectConfig::display, &resource::DisplaySection::width, &resource::DisplaySection::height,
       &resource::DisplaySection::vsync, &resource::DisplaySection::fullscreen);
  take(&ProjectConfig::physics, &resource::PhysicsSection::enabled, &resource::PhysicsSection::gravity,
       &resource::PhysicsSection::rate);
  take(&ProjectConfig::quib, &resource::QuibSection::enabled, &resource::QuibSection::friendly);
  take(&ProjectConfig::mcp, &resource::McpSection::enabled, &resource::McpSection::auto_start);
  return into;
}

SettingsSave save_project_settings(EditorState& state, const SettingsDraft& draft, DocumentOverwrite overwrite) {
  if (!state.project) return SettingsSave::saved;
  // The controls are compared with the editor's, but the configuration with the draft's own base,
  // so a change the editor made meanwhile does not count as the user's edit.
  const bool controls_differ = draft.controls != state.controls;
  const bool project_differs = draft.config != draft.base;
  // The controls are saved first and stay saved if the project file then fails or needs
  // confirmation. A second call finds them equal and goes straight to the project file.
  if (controls_differ) {
    if (auto saved = save_controls(draft.controls); !saved) {
      state.report_error(saved);
      return SettingsSave::failed;
    }
    state.controls = draft.controls;
    // When the project differs too, the status line is left to the outcome of that part.
    if (!project_differs) state.set_status("Editor controls saved");
  }
  if (project_differs) {
    const fs::path file = state.project->resources.root / project_file_name;
    // Another program's change is never written over without the user's word.
    if (overwrite == DocumentOverwrite::ask) {
      // One that no longer reads (damaged, or gone) was changed too.
      auto on_disk = resource::read_project_config(file);
      // A comment or a key of its own counts as much: the save writes the file whole.
      auto text = resource::read_resource_text(state.project->resources, project_file_name);
      // Text that cannot be read counts as rewritten. When the editor has no record of the file,
      // only the comparison of configurations below decides.
      const bool rewritten = !text || (state.project_file_seen &&
                                       !same_file_contents(*state.project_file_seen,
                                                           file_seen_of(state.project->resources, project_file_name, *text)));
      // The file is compared with what the editor holds now, not with the draft's base. The
      // missing case is tested first, because `*on_disk` may only be read when the file parsed.
      if (!on_disk || *on_disk != state.project->config || rewritten) {
        state.set_status_owned(fmt::format("{} {}", project_file_name, changed_on_disk_text));
        return SettingsSave::changed_on_disk;
      }
    }
    const resource::ProjectConfig config = edited_config(state.project->config, draft.base, draft.config);
    if (auto written = resource::write_project_config_file(config, file); !written) {
      state.report_error(written);
      return SettingsSave::failed;
    }
    // Set only after the write succeeded, so a failed save leaves the editor's configuration as it
    // was.
    state.project->config = config;
    // The file has just changed by this save; without renewing the record, the next save would
    // take it for another program's change.
    state.take_project_file_as_it_is();
    // The View menu has no row for a disabled assistant, so an open one could not be closed from
    // there.
    if (!config.quib.enabled) state.assistant_open = false;
    collider::physics_module_build(state.app, config.physics);
    state.set_status("Project settings saved");
  }
  return SettingsSave::saved;
}

Result<void> reload_project_config(EditorState& state) {
  if (!state.project) return fail("no project open");
  auto on_disk = resource::read_project_config(state.project->resources.root / project_file_name);
  // On a failed read the editor keeps the configuration it has.
  if (!on_disk) return std::unexpected(on_disk.error());
  // Replaces the configuration as a whole. A SettingsDraft taken earlier is not updated and still
  // has its old base.
  state.project->config = std::move(*on_disk);
  state.take_project_file_as_it_is();
  collider::physics_module_build(state.app, state.project->config.physics);
  return {};
}

// Writes only to `config`; `state` supplies the scene list and the project folder. Saving is a
// separate call.
void project_settings_page(EditorState& state, resource::ProjectConfig& config) {
  ui::panel_caption("PROJECT");
  row_label("Title");
  text_field("##title", config.project.title);
  ui::mark_last_item("settings_title");
  row_label("Version");
  text_field("##version", config.project.version);
  row_label("Main scene");
  ImGui::SetNextItemWidth(220);
  if (ui::begin_combo("##main_scene", config.project.main_scene)) {
    for (const std::string& path : state.project_files) {
      // The setting is TOML text, which holds only UTF-8 names.
      if (!lower_ends_with(path, ".zscene") || !is_valid_utf8(path)) continue;
      // Each row uses the same id "scene", so the path is what tells them apart.
      ui::push_name_id(path);
      if (ui::selectable_text("scene", path, path == config.project.main_scene)) config.project.main_scene = path;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }

  ImGui::Dummy({0, 8});
  ui::panel_caption("WINDOW (PLAYER)");
  row_label("Size");
  // Capped before the cast because a uint32 can exceed int: 4294967295 becomes 1073741824 instead
  // of a negative number. The copy is written back only when the control reports a change, so just
  // showing the page alters nothing.
  int width = static_cast<int>(std::min<std::uint32_t>(config.display.width, 1u << 30));
  int height = static_cast<int>(std::min<std::uint32_t>(config.display.height, 1u << 30));
  ImGui::SetNextItemWidth(90);
  if (ImGui::DragInt("##width", &width, 1.0f, 320, 7680, "%d px", ImGuiSliderFlags_AlwaysClamp))
    config.display.width = static_cast<std::uint32_t>(width);
  ImGui::SameLine();
  ImGui::TextUnformatted("×");
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90);
  if (ImGui::DragInt("##height", &height, 1.0f, 240, 4320, "%d px", ImGuiSliderFlags_AlwaysClamp))
    config.display.height = static_cast<std::uint32_t>(height);
  row_label("");
  checkbox("VSync", config.display.vsync);
  ImGui::SameLine();
  checkbox("Fullscreen", config.display.fullscreen);

  ImGui::Dummy({0, 8});
  ui::panel_caption("PHYSICS");
  row_label("Simulation");
  checkbox("Simulate rigid bodies", config.physics.enabled);
  ui::tooltip_on_hover("Off: colliders still report touches and triggers, nothing falls");
  row_label("Gravity");
  const char* formats[] = {"X %.2f", "Y %.2f", "Z %.2f"};
  // The fields edit the working copy in place through these pointers; equal limits of 0 and 0 mean
  // no limit to ImGui.
  float* axes[] = {&config.physics.gravity.x, &config.physics.gravity.y, &config.physics.gravity.z};
  for (int i = 0; i < 3; ++i) {
    if (i) ImGui::SameLine();
    // The three fields share the label "##gravity" and need the index to be distinct.
    ImGui::PushID(i);
    ImGui::SetNextItemWidth(70);
    // Kept so that an entry which is not a finite number can be refused in favour of the previous
    // value.
    const float before = *axes[i];
    ImGui::DragFloat("##gravity", axes[i], 0.05f, 0, 0, formats[i]);
    ui::refuse_non_finite(*axes[i], before);
    ImGui::PopID();
  }
  row_label("");
  for (std::size_t i = 0; i < kGravity.size(); ++i) {
    if (i) ImGui::SameLine();
    // The axis fields above are already drawn by now, so they show the preset from the next frame
    // on.
    if (ui::button(kGravity[i].label)) config.physics.gravity = kGravity[i].gravity;
    ui::mark_last_item(fmt::format("gravity_{}", kGravity[i].label));
  }
  row_label("Step rate");
  int rate = static_cast<int>(std::min<std::uint32_t>(config.physics.rate, 1u << 30));
  ImGui::SetNextItemWidth(220);
  // A typed value is held to the slider's range too: a rate of 0 would stop physics.
  if (ImGui::SliderInt("##rate", &rate, 30, 240, "%d Hz", ImGuiSliderFlags_AlwaysClamp))
    config.physics.rate = static_cast<std::uint32_t>(rate);
  ui::mark_last_item("settings_step_rate");
  note("Physics changes apply immediately, even while playing.");

  ImGui::Separator();
  checkbox("Quib", config.quib.enabled);
  // Tested after the checkbox, so the row below appears or goes in the same frame as the click.
  // Hiding it leaves the friendly setting as it was.
  if (config.quib.enabled) {
    checkbox("Friendly Quib", config.quib.friendly);
    ui::tooltip_on_hover("Use puppy artwork, emoji, and playful labels");
  }

  // The lock is read again on each drawing, so the section follows a change to it while the page
  // is open. While hidden, the MCP settings in the copy stay unchanged.
  if (state.project && lock_lists_mcp(state.project->resources.root)) {
    ImGui::Separator();
    ui::panel_caption("MCP (ZUB AUTOMATION)");
    checkbox("Enable local MCP", config.mcp.enabled);
    checkbox("Start MCP automatically", config.mcp.auto_start);
    ui::tooltip_on_hover("Starts the project MCP endpoint when this project opens.");
    note("The editor manages a project-local loopback endpoint. AI clients can be configured to connect to it.");
  }
}

}  // namespace zub::editor::projects
