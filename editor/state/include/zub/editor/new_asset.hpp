#pragma once
// The new-asset dialog (a script, a scene or an interface document by name) and the
// gathering of an export's options.

#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/export_job.hpp"

struct ImFont;

namespace zub::editor {

struct NewAssetTexts {
  std::string_view title;
  std::string_view hint;
  std::string_view saved_as;
};
NewAssetTexts new_asset_texts(NewAssetKind kind);

// Shows the new-asset dialog for a kind with an empty name. Refused on the status
// line without an open project, and for a scene or an interface while the open
// interface document has unsaved text (creating one would replace it).
void open_new_asset_modal(EditorState& state, EditorUi& ui, NewAssetKind kind);

// Acts on the typed name; the request stays pending only when the name is empty.
void confirm_new_asset(EditorState& state, EditorUi& ui, NewAssetRequest& request);

// The fonts the dialog draws with, baked by the caller at their real sizes. A null
// font draws with the context's current one.
struct NewAssetFonts {
  ImFont* title = nullptr;  // Inter, 19 pt
  ImFont* note = nullptr;   // Inter, 12 pt
  // The name field: the editor's text field (ui::text_input_with_hint), which this
  // library cannot reach itself. None draws no field.
  bool (*name_field)(const char* id, const char* hint, std::string& text, ImGuiInputTextFlags flags) = nullptr;
};

// Draws the dialog's content into the current ImGui window while `ui.new_asset` is
// set; every frame. The window around it is the caller's (the editor's modal).
void new_asset_dialog(EditorState& state, EditorUi& ui, const NewAssetFonts& fonts, bool dark_theme);

// Looks up the target's player from the editor's folder, for the open project.
using FindPlayerFn =
    std::function<PlayerLookup(const HookEntry&, const std::filesystem::path&, const std::filesystem::path&)>;

// Everything an export needs; nothing is written or started.
Result<ExportOptions> export_project(const EditorState& state, const HookEntry& target, ProtectionLevel protection,
                                     const std::filesystem::path& output_folder, const FindPlayerFn& find_player);

}  // namespace zub::editor
