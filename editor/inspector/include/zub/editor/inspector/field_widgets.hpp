#pragma once
// Field widgets of the component sections: the Model section's mesh source and clip
// lists (the bodies of their drop-downs) and the file picker row. The colour row is
// ui::colour_row.
//
//   if (ImGui::BeginCombo("##mesh", face)) { model_source_list(copy, models); ImGui::EndCombo(); }

#include <span>
#include <string>
#include <string_view>

#include "zub/gamesys/components/model.hpp"

namespace zub::editor::inspector {

// --- rules ---
// The part after the last "/", or the whole path.
std::string_view model_file_label(std::string_view path);
// Shown selected: a shape only while no model file is set.
bool shape_selected(const gamesys::Model& model, gamesys::MeshShape shape);
// A shape empties the file and the clip; another file empties the clip.
void choose_shape(gamesys::Model& model, gamesys::MeshShape shape);
void choose_model_file(gamesys::Model& model, std::string_view path);
void choose_clip(gamesys::Model& model, std::string_view clip);
// "None" for an empty file.
std::string_view file_picker_face(std::string_view current);

// The face of the Mesh row: the model file's name, else the shape's.
std::string_view mesh_picker_face(const gamesys::Model& model);

// --- drawing ---
// The Model section's Mesh row: "Mesh" and a drop-down (at least 60 points wide) of
// the shapes and the model files; hovering it shows the whole model path.
void mesh_picker_row(gamesys::Model& model, std::span<const std::string> model_files);

// --- drawing (inside an open drop-down) ---
void model_source_list(gamesys::Model& model, std::span<const std::string> model_files);
void clip_choice_list(gamesys::Model& model, std::span<const std::string> clip_names);
// "File" and a drop-down of "None" and the candidates.
void file_picker_row(std::string& current, std::span<const std::string> candidates);

}  // namespace zub::editor::inspector
