/*
 * Provides the pickers for a model's mesh, its animation clip and a plain file path, together with
 * the rules for changing a Model through them. The drawing functions list the choices and pass a
 * click to the choose functions, which keep the shape, file and clip fields consistent.
 */
#include "zub/editor/inspector/field_widgets.hpp"

#include <imgui.h>

#include <algorithm>

#include "rows.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::inspector {
namespace {

// Indexed by the numeric value of MeshShape, so the order here has to match the enum.
constexpr std::string_view shape_names[] = {"Cube", "Sphere", "Plane", "Quad", "Cylinder", "Torus", "Pyramid"};

}  // namespace

std::string_view model_file_label(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A model file takes precedence: while mesh_asset is set no shape counts as selected, although
// model.mesh still holds one.
bool shape_selected(const gamesys::Model& model, gamesys::MeshShape shape) {
  return model.mesh_asset.empty() && model.mesh == shape;
}

// The clip name belonged to the file being dropped, so it is cleared along with it.
void choose_shape(gamesys::Model& model, gamesys::MeshShape shape) {
  model.mesh = shape;
  model.mesh_asset.clear();
  model.animation.clear();
}

// Picking the same file again keeps the chosen clip. The comparison has to come before the
// assignment, or it would find no difference.
void choose_model_file(gamesys::Model& model, std::string_view path) {
  if (model.mesh_asset != path) model.animation.clear();
  model.mesh_asset = std::string(path);
}

void choose_clip(gamesys::Model& model, std::string_view clip) {
  if (model.animation != clip) model.animation = std::string(clip);
}

std::string_view file_picker_face(std::string_view current) { return current.empty() ? "None" : current; }

std::string_view mesh_picker_face(const gamesys::Model& model) {
  if (!model.mesh_asset.empty()) return model_file_label(model.mesh_asset);
  // A shape value past the end of the table shows the last name instead of reading outside it.
  return shape_names[std::min<std::size_t>(static_cast<std::size_t>(model.mesh), std::size(shape_names) - 1)];
}

void mesh_picker_row(gamesys::Model& model, std::span<const std::string> model_files) {
  ui::hint_label("Mesh");
  ui::same_line();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 4, 60.0f));
  if (logged_combo("##mesh", mesh_picker_face(model))) {
    model_source_list(model, model_files);
    ImGui::EndCombo();
  } else if (!model.mesh_asset.empty()) {
    ui::tooltip_on_hover(model.mesh_asset);
  }
}

void model_source_list(gamesys::Model& model, std::span<const std::string> model_files) {
  for (std::size_t i = 0; i < std::size(shape_names); ++i) {
    auto shape = static_cast<gamesys::MeshShape>(i);
    if (ui::selectable(shape_names[i], shape_selected(model, shape))) choose_shape(model, shape);
  }
  for (std::size_t i = 0; i < model_files.size(); ++i) {
    const std::string& path = model_files[i];
    // Every row uses the same widget id, and files in different folders can share a visible name,
    // so the index keeps the rows apart.
    ImGui::PushID(static_cast<int>(i));
    bool clicked = ui::selectable_text("file", model_file_label(path), model.mesh_asset == path);
    ui::tooltip_on_hover(path);
    if (clicked) choose_model_file(model, path);
    ImGui::PopID();
  }
}

void clip_choice_list(gamesys::Model& model, std::span<const std::string> clip_names) {
  for (std::size_t i = 0; i < clip_names.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    if (ui::selectable(clip_names[i] + "##clip", model.animation == clip_names[i])) choose_clip(model, clip_names[i]);
    ImGui::PopID();
  }
}

void file_picker_row(std::string& current, std::span<const std::string> candidates) {
  ui::label_in_cell("File", {12, ui::role_colour(ui::Role::caption)}, {62, 20});
  ImGui::SameLine();
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 4, 1.0f));
  // EndCombo may be called only when the combo is open, so it stays inside this branch.
  if (ui::begin_combo("##file_picker", file_picker_face(current))) {
    if (ui::selectable("None", current.empty())) current.clear();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (ui::selectable_text("candidate", candidates[i], current == candidates[i])) current = candidates[i];
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

}  // namespace zub::editor::inspector
