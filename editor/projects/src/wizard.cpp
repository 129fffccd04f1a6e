/*
 * Holds the state rules and the drawing of the new project dialog. Edits to the name or parent
 * recompute the folder name for as long as it follows the name, and typing a folder name by hand
 * ends that. Each frame draws the fields first and then validates the resulting state, so the
 * message, the Create button and the request agree with what was just typed. The dialog creates
 * nothing itself: it reports an outcome, and the caller acts on it.
 */
#include "zub/editor/projects/wizard.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <expected>
#include <fmt/format.h>
#include <system_error>

#include "zub/core/text.hpp"
#include "zub/editor/ui/modal.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::projects {
namespace fs = std::filesystem;
namespace {

// template_info indexes this table by the enumerator's numeric value, so the entries have to stay
// in enumerator order. The order on screen is set by kPicker.
constexpr std::array<TemplateInfo, 6> kTemplates = {{
    {ProjectTemplate::starter_3d, "◆", "3D Starter",
     "A camera, a sun and a spinning cube with an x script. The quickest way to start in 3D."},
    {ProjectTemplate::empty_3d, "◇", "Empty 3D", "A camera and a sun. Build everything yourself."},
    {ProjectTemplate::explorer_3d, "⛰", "3D Explorer",
     "Rolling hills and a camera you fly with WASD and the mouse (FreeCamera.x). Great for worlds and levels."},
    {ProjectTemplate::diagram_starter, "◫", "Diagram Starter",
     "A cube that rises and changes color, built with a Diagram using nodes and wires."},
    {ProjectTemplate::starter_2d, "▣", "2D Starter",
     "A 2D camera, ground, and a player square that moves with the arrow keys."},
    {ProjectTemplate::empty_2d, "□", "Empty 2D", "A 2D (orthographic) camera only."},
}};
// Display order only: the templates with content come first and the two empty ones last.
constexpr std::array<TemplateInfo, 6> kPicker = {kTemplates[0], kTemplates[2], kTemplates[3],
                                                 kTemplates[4], kTemplates[1], kTemplates[5]};

constexpr std::string_view kGeneral[] = {"Violet Run",    "Starlight Drift", "Cube Odyssey",
                                         "Moonlit Arena", "Ember Trail",     "Orbit Garden"};
constexpr std::string_view kExplorer[] = {"Skyward Isles", "Valley of Echoes", "Lost Meadow", "Far Horizon",
                                          "Mossy Peaks"};
constexpr std::string_view kDiagram[] = {"Clockwork Lab", "Signal Garden", "Gear Works", "Logic Lane",
                                         "Switchyard"};
constexpr std::string_view k2d[] = {"Pixel Dash", "Tiny Knight", "Neon Hopper", "Paper Quest", "Box Runner"};

constexpr std::string_view kFolderMessage =
    "Use a single folder name without slashes, reserved names, or special characters.";

// The systems' limit on one name in a path, in bytes, and on a whole path; the
// template writes its deepest files this far below the project folder.
constexpr std::size_t kLongestName = 255;
constexpr std::size_t kLongestPath = 4095;
constexpr std::size_t kTemplateDepth = 64;

std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }

// Does nothing once the user has typed a folder name. Otherwise it looks at the disk for a free
// name, so the result depends on what the parent folder holds at that moment.
void refresh_folder(NewProjectWizard& w) {
  if (w.folder_follows_name) w.folder_name = unique_project_folder(fs::path(trimmed(w.parent_folder)), w.name);
}

bool text_field(const char* id, std::string& value, float width) {
  ImGui::SetNextItemWidth(width);
  return ui::text_input(id, value);
}

}  // namespace

std::span<const TemplateInfo> template_picker() { return kPicker; }

const TemplateInfo& template_info(ProjectTemplate t) {
  // A value past the end of the table falls back to the last entry instead of reading beyond it.
  return kTemplates[std::min<std::size_t>(static_cast<std::size_t>(t), kTemplates.size() - 1)];
}

std::span<const std::string_view> suggested_names(ProjectTemplate t) {
  switch (t) {
    case ProjectTemplate::starter_3d:
    case ProjectTemplate::empty_3d: return kGeneral;
    case ProjectTemplate::explorer_3d: return kExplorer;
    case ProjectTemplate::diagram_starter: return kDiagram;
    case ProjectTemplate::starter_2d:
    case ProjectTemplate::empty_2d: return k2d;
  }
  // Reached only by a value outside the enumerators. The list is never empty, which suggest_name
  // needs for its modulo.
  return kGeneral;
}

// Computes the folder name directly as well, so it is filled in whatever folder_follows_name
// starts as.
NewProjectWizard new_wizard_state(const fs::path& parent) {
  NewProjectWizard w;
  set_wizard_parent(w, parent);
  w.folder_name = unique_project_folder(fs::path(trimmed(w.parent_folder)), w.name);
  return w;
}

void set_wizard_parent(NewProjectWizard& w, const fs::path& folder) {
  w.parent_folder = utf8_lossy(folder.string());
  refresh_folder(w);
}

// Steps through the current template's names and wraps round: with the five explorer names, a
// counter of 6 picks index 1, "Valley of Echoes". The folder is refreshed after the name because
// it is derived from it.
void suggest_name(NewProjectWizard& w) {
  auto names = suggested_names(w.template_);
  w.name = std::string(names[w.suggestion_counter % names.size()]);
  ++w.suggestion_counter;
  refresh_folder(w);
}

// Restarts the suggestions, so the next one is the first of the new template's list. The current
// name and folder stay as they are.
void choose_template(NewProjectWizard& w, ProjectTemplate t) {
  w.template_ = t;
  w.suggestion_counter = 0;
}

void name_or_parent_changed(NewProjectWizard& w) { refresh_folder(w); }

// Turns any text into one usable folder name, replacing bad characters with '-', so "a/b:c"
// becomes "a-b-c". Running it on its own result changes nothing, and validate_new_project relies
// on that: a folder name is acceptable exactly when this function returns it unchanged.
std::string sanitize_folder_name(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  std::string out;
  for (std::size_t i = 0; i < t.size();) {
    const Utf8Char c = decode_utf8(t, i);
    const std::int32_t code = c.code;
    // A byte that starts no UTF-8 character counts as a control: the name is shown,
    // written to zub.project and compared as text.
    const bool control = code < 0 || code <= 0x1f || (code >= 0x7f && code <= 0x9f);
    // The bound of 0x80 has to come before the cast: U+013A cut down to one byte would be 0x3A, a
    // colon, and a harmless letter would be replaced. The test for 0 is there because strchr also
    // matches the string's terminator.
    const bool reserved = code >= 0 && code < 0x80 && std::strchr("<>:\"/\\|?*", static_cast<char>(code)) &&
                          code != 0;
    if (control || reserved) out += '-';
    else out.append(t.substr(i, c.size));
    // Moves by the whole character, so a multi-byte one is copied intact. The loop ends only if
    // the decoder reports a size of at least 1 for bad bytes too.
    i += c.size;
  }
  while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
  // Text made only of dots and spaces ends up here, ".." included.
  if (out.empty()) return "Zub Game";
  // Windows reserves device names whatever their case or extension, so only the part before the
  // first dot is compared, in upper case: "con.txt" gives "CON" and is replaced. "COM1" is caught,
  // while "COM0" and "COM10" are not.
  std::string stem = out.substr(0, out.find('.'));
  for (char& ch : stem)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  const bool device = stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" ||
                      (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
                       stem[3] <= '9');
  return device ? "Zub Game" : out;
}

// Tries the plain name, then adds numbers from 2: if "Violet Run" and "Violet Run 2" exist, the
// result is "Violet Run 3". Nothing is reserved, so the name can be taken before the project is
// created.
std::string unique_project_folder(const fs::path& parent, std::string_view name) {
  const std::string base = sanitize_folder_name(name);
  for (std::uint64_t n = 1;; ++n) {
    std::string candidate = n == 1 ? base : fmt::format("{} {}", base, n);
    std::error_code ec;
    // An entry whose metadata cannot be read counts as not there.
    if (!fs::exists(fs::symlink_status(parent / candidate, ec)) || ec) return candidate;
  }
}

// Returns the absolute target folder, or a message for the user. The cheap text checks come first,
// then those that need the file system. It works on trimmed copies and creates nothing.
std::expected<fs::path, std::string> validate_new_project(const NewProjectWizard& w) {
  const std::string name = trimmed(w.name), parent = trimmed(w.parent_folder), folder = trimmed(w.folder_name);
  if (name.empty()) return std::unexpected("Enter a project name.");
  if (parent.empty()) return std::unexpected("Choose a parent folder.");
  if (folder.empty() || folder == "." || folder == ".." || sanitize_folder_name(folder) != folder)
    return std::unexpected(std::string(kFolderMessage));
  std::error_code ec;
  // A relative parent is resolved against the current directory, so the length checks below see
  // the full path.
  const fs::path absolute = fs::absolute(fs::path(parent), ec);
  if (ec) return std::unexpected(ec.message());
  // Only an existing parent that is no directory is refused; a parent that does not exist yet
  // passes.
  if (fs::exists(absolute, ec) && !fs::is_directory(absolute, ec)) return std::unexpected("The parent location is a file.");
  if (folder.size() > kLongestName)
    return std::unexpected(fmt::format("The folder name is too long: a folder name may have at most {} bytes.", kLongestName));
  const fs::path target = absolute / folder;
  for (const fs::path& part : absolute)
    if (part.native().size() > kLongestName)
      return std::unexpected(fmt::format("A folder name in the parent folder is too long: a folder name may have at most {} bytes.", kLongestName));
  // The target itself may have at most 4095 - 64 = 4031 bytes, which is the number the message
  // shows.
  if (target.native().size() + kTemplateDepth > kLongestPath)
    return std::unexpected(fmt::format("The project folder's path is too long: it may have at most {} bytes.", kLongestPath - kTemplateDepth));
  // Links are not followed, so a link at the target is refused even when it leads to an empty
  // folder.
  const fs::file_status status = fs::symlink_status(target, ec);
  if (!fs::exists(status)) return target;
  if (fs::is_directory(status)) {
    fs::directory_iterator it(target, ec);
    if (ec) return std::unexpected(ec.message());
    if (it == fs::directory_iterator()) return target;
  }
  return std::unexpected("The project folder must be empty.");
}

// Draws one frame of the dialog and returns what the user did in it. The popup is reopened
// whenever it is not open, so the caller has to stop calling this after a close outcome, or the
// dialog comes back in the next frame.
WizardOutcome new_project_wizard(ui::UiContext& ui, NewProjectWizard& w, bool own_window) {
  WizardOutcome out;
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  // At most 590 - 28 = 562 wide; a narrower screen shrinks it.
  const float width = std::min(screen.x, 590.0f) - 28;
  if (!ImGui::IsPopupOpen("new_project_wizard")) ImGui::OpenPopup("new_project_wizard");
  if (own_window) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(screen);
  } else {
    ImGui::SetNextWindowPos(ImVec2(screen.x / 2, screen.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  }
  bool open = true;
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | (own_window ? ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove
                                                                           : ImGuiWindowFlags_AlwaysAutoResize);
  // ImGui allows EndPopup only after a successful begin, so this path returns without it.
  if (!ImGui::BeginPopupModal("new_project_wizard", &open, flags)) {
    out.kind = WizardOutcome::Kind::close;
    return out;
  }
  const bool primary_press = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  // take_backdrop_press stands first so that it runs in every frame; behind the && it would be
  // skipped whenever the left button was not clicked.
  const bool backdrop_press = ui::take_backdrop_press() && primary_press;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextUnformatted("New Project");
  ImGui::TextUnformatted("Choose a template and where Zub should create the project.");
  ImGui::Dummy(ImVec2(0, 10));
  // A screen 400 high gives 400 - 230 = 170 for the form, and one below 330 still gets 100. The
  // part subtracted stays outside the child, so the messages and buttons do not scroll away with
  // the fields.
  const float scroll_height = std::max(screen.y - 230, 100.0f);
  // Scrolls only on a small screen: the form is about 290 points high.
  ImGui::BeginChild("new_project_scroll", ImVec2(width, std::min(scroll_height, 290.0f)));
  ImGui::TextUnformatted("Template");
  bool first = true;
  for (const TemplateInfo& t : template_picker()) {
    const std::string label = fmt::format("{} {}", t.icon, t.label);
    const float button = ImGui::CalcTextSize(label.c_str()).x + 16;
    if (!first) {
      ImGui::SameLine();
      // Wraps by hand: after SameLine the remaining width is known, and a button that does not fit
      // moves to the next line.
      if (ImGui::GetContentRegionAvail().x < button) ImGui::NewLine();
    }
    first = false;
    if (ImGui::Selectable(label.c_str(), w.template_ == t.value, 0, ImVec2(button - 8, 0))) choose_template(w, t.value);
    ui::record_ui_mark(ui, "template " + std::string(t.label),
                       {{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y},
                        {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}});
  }
  ImGui::TextWrapped("%s", std::string(template_info(w.template_).description).c_str());
  ImGui::Dummy(ImVec2(0, 8));
  if (ImGui::BeginTable("new_project_fields", 2)) {
    ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
    ImGui::TableSetupColumn("field", ImGuiTableColumnFlags_WidthStretch);
    auto row = [](const char* label) {
      ImGui::TableNextRow();
      ImGui::TableSetColumnIndex(0);
      ImGui::TextUnformatted(label);
      ImGui::TableSetColumnIndex(1);
    };
    row("Project name");
    if (text_field("##project_name", w.name, 220)) name_or_parent_changed(w);
    ImGui::SameLine();
    if (ImGui::Button("Suggest name")) suggest_name(w);
    row("Parent folder");
    if (text_field("##parent_folder", w.parent_folder, 220)) name_or_parent_changed(w);
    ImGui::SameLine();
    if (ImGui::Button("Browse…")) out.kind = WizardOutcome::Kind::browse;
    ui::record_ui_mark(ui, "wizard_browse",
                       {{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y},
                        {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}});
    row("Project folder name");
    // Any manual edit detaches the folder from the name, so later name or parent changes do not
    // overwrite it. "Suggest folder" attaches it again.
    if (text_field("##folder_name", w.folder_name, 220)) w.folder_follows_name = false;
    ImGui::SameLine();
    if (ImGui::Button("Suggest folder")) {
      w.folder_follows_name = true;
      refresh_folder(w);
    }
    row("Game window");
    int width_px = static_cast<int>(w.width), height_px = static_cast<int>(w.height);
    ImGui::SetNextItemWidth(90);
    // AlwaysClamp also applies to typed values, so the number stored is within 320 to 7680 and the
    // conversion to unsigned never sees a negative.
    if (ImGui::DragInt("##game_width", &width_px, 1.0f, 320, 7680, "%d px", ImGuiSliderFlags_AlwaysClamp))
      w.width = static_cast<std::uint32_t>(width_px);
    ImGui::SameLine();
    ImGui::TextUnformatted("×");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90);
    if (ImGui::DragInt("##game_height", &height_px, 1.0f, 240, 4320, "%d px", ImGuiSliderFlags_AlwaysClamp))
      w.height = static_cast<std::uint32_t>(height_px);
    row("Physics");
    ImGui::Checkbox("Simulate rigid bodies", &w.physics_enabled);
    ImGui::EndTable();
  }
  ImGui::EndChild();
  const ImVec4 error = ui::light_theme() ? ImVec4(196 / 255.0f, 43 / 255.0f, 75 / 255.0f, 1)
                                         : ImVec4(1, 143 / 255.0f, 163 / 255.0f, 1);
  // Runs in every frame and queries the file system, so a folder that appears or vanishes while
  // the dialog is open changes the message and the button.
  const auto target = validate_new_project(w);
  if (target) ImGui::TextWrapped("Creates %s", target->string().c_str());
  else ImGui::TextColored(error, "%s", target.error().c_str());
  // A failure stored in the state by the caller; this function only shows it and never clears it.
  if (w.error) ImGui::TextColored(error, "%s", w.error->c_str());
  ImGui::Dummy(ImVec2(0, 8));
  ImGui::BeginDisabled(!target);
  const bool create = ImGui::Button("Create Project");
  ImGui::EndDisabled();
  ui::record_ui_mark(ui, "create_project",
                     {{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y},
                      {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}});
  ImGui::SameLine();
  const bool cancel = ImGui::Button("Cancel");
  ImGui::PopTextWrapPos();
  if (create && target) {
    out.kind = WizardOutcome::Kind::create;
    // Uses the validated absolute path, not the raw folder fields. The request is filled only
    // together with the create outcome.
    out.request = NewProjectRequest{*target, w.name, w.width, w.height, w.physics_enabled, w.template_};
  }
  if (cancel) out.kind = WizardOutcome::Kind::close;
  // Escape or a click outside closes, whatever else happened in the frame.
  const bool outside = !own_window && backdrop_press;
  if (ui::escape_pressed(ui) || outside) out.kind = WizardOutcome::Kind::close;
  // Runs last so that closing wins: if Create and Escape fall in the same frame, the request is
  // dropped and no project is made.
  if (out.kind == WizardOutcome::Kind::close) {
    out.request.reset();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
  return out;
}

}  // namespace zub::editor::projects
