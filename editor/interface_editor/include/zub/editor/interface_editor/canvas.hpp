#pragma once
// The interface editor's canvas: the open document laid out in a design rectangle
// and painted as the game will roughly show it; a click selects, a drag moves, a
// drag on the lower right square resizes. With Live Preview on or while playing it
// reacts like the running interface instead: hover and focus styles, logic classes,
// "pressed", and a button's OnPress while playing.
//
//   interface_editor_canvas(state, doc, *ImGui::GetWindowDrawList(), design, "root");
//   end_interface_drag(doc);   // once no button is down: the drag becomes one undo step

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/interface_editor/layout.hpp"
#include "zub/editor/ui/ui_values.hpp"
#include "zub/resource/resources.hpp"

namespace zub::editor::interface_editor {

// Hands a decoded sprite (8-bit RGBA, straight alpha) to the window's painter as a
// texture named `name`; none when it cannot. Without one the canvas keeps the
// decoded size and draws no picture.
using SpriteUploader =
    std::function<std::optional<ui::SharedTexture>(std::string_view name, const resource::ResourceImage& image)>;
void set_sprite_uploader(SpriteUploader uploader);

// The included documents one layout pass has looked at, by the path resolved: each is
// looked at once per pass and held while the pass walks it.
using IncludePass = std::map<std::string, std::shared_ptr<const IncludedInterface>, std::less<>>;
// The included document's root for an "xui" element at `path`, parsed once per file
// and again when it changes; none with the reason in `canvas_error`.
const xui::Element* included_interface(const EditorState& state, InterfaceDocument& doc, const xui::Element& include,
                                       std::string_view path, IncludePass& pass);
// The cache entry of a sprite, reloaded when its file's modification time changed.
const SpriteCacheEntry& sprite_entry(const EditorState& state, InterfaceDocument& doc, std::string_view path);

// The boxes of this frame for the document (includes resolved through the caches).
void interface_layout(const EditorState& state, InterfaceDocument& doc, CanvasRect design, CanvasRect clip,
                      std::string_view root_path, std::vector<LayoutBox>& out);

// Draws and edits the document inside `design`, clipped to the painter's clip rectangle.
// `root_path` is "root" in the editor and "runtime" over the running game.
void interface_editor_canvas(EditorState& state, InterfaceDocument& doc, ImDrawList& painter, CanvasRect design,
                             std::string_view root_path = "root");

// Ends a recorded move or resize once no pointer button is down, committing the tree
// into the text as one undo step.
void end_interface_drag(InterfaceDocument& doc);

}  // namespace zub::editor::interface_editor
