// What tiles do to the scene: switching scenes, placing Fabs, sprites, sounds and
// models, and turning an SVG sprite into a PNG the renderer can use.

#include <stb/stb_image_write.h>

#include <fmt/format.h>

#include "zub/editor/assets/assets_view.hpp"
#include "zub/preview/previewers.hpp"
#include "zub/editor/assets/rules.hpp"
#include "zub/editor/image_preview.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor::assets {
namespace {

// Carries out what a click on an asset asks of the scene: opening another scene, spawning a Fab,
// or adding a sound, sprite or model. place_asset picks the action from the tile's label after
// checking that the editor is in a state to accept it, and an SVG sprite first passes through
// rasterise_svg_sprite, whose stored PNG is placed instead. Steps that can fail return early, and
// their errors go to the editor state or, from the rasteriser, back to the caller.
bool interface_unsaved(const EditorUi& ui) { return ui.interface_document && ui.interface_document->dirty(); }

// Write callback for stb: context is the vector that rasterise_svg_sprite passes in. It appends,
// so output that comes in several pieces is joined in order.
void collect_png(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

void switch_scene(EditorState& state, EditorUi& ui, std::string_view path) {
  state.report_error(change_open_scene(state, ui, path, SceneChange::open));
}

// The Fab is read and parsed in full before the world is touched, so a missing or malformed file
// spawns nothing.
void place_fab(EditorState& state, std::string_view path) {
  if (state.playing) {
    state.report_error(Error("Stop play mode before placing a Fab"));
    return;
  }
  if (!state.project) {
    state.report_error(Error("No project open"));
    return;
  }
  auto text = resource::read_resource_text(state.project->resources, path);
  if (!text) return state.report_error(text);
  auto document = gamesys::read_scene_file(*text);
  if (!document) return state.report_error(document);
  World& world = state.world();
  auto created = gamesys::spawn_scene(world, std::move(*document));
  if (!created) return state.report_error(created);
  // Must come before front(), which is undefined on an empty list.
  if (created->empty()) {
    state.report_error(Error("That Fab is empty"));
    return;
  }
  Entity first = created->front();
  // Only the first entity is moved to the camera's target, and only its translation is replaced,
  // so its rotation and scale stay as the Fab has them. An entity without a Transform gets one
  // here.
  if (world.has<scene::Transform>(first)) world.get_mut<scene::Transform>(first)->translation = state.editor_camera.target;
  else world.insert(first, scene::Transform{state.editor_camera.target});
  // Has to follow the change of translation, so that what is derived from the transforms takes in
  // the new position.
  scene::propagate_transforms(world);
  state.selected = first;
  // Numbers all roots again from 0, old and new alike, in the order root_entities gives them; four
  // roots get 0 to 3.
  std::uint32_t i = 0;
  for (Entity root : scene::root_entities(world)) world.insert(root, scene::RootOrder{i++});
}

// Returns the path of the stored PNG. No earlier result is looked up, so placing the same SVG
// again renders and stores it again.
Result<std::string> rasterise_svg_sprite(EditorState& state, std::string_view path) {
  if (!state.project) return fail("No project open");
  auto bytes = resource::read_resource_bytes(state.project->resources, path);
  if (!bytes) return std::unexpected(bytes.error());
  auto image = preview_svg(*bytes, "svg", path);
  if (!image) return std::unexpected(image.error());
  std::vector<std::uint8_t> png;
  // The size tests come first and short-circuit, so stb is never called for an image without
  // pixels. Rows are tightly packed RGBA: 100 pixels across make a stride of 400 bytes.
  if (image->width == 0 || image->height == 0 ||
      !stbi_write_png_to_func(collect_png, &png, static_cast<int>(image->width), static_cast<int>(image->height), 4,
                              image->pixels.data(), static_cast<int>(image->width * 4)))
    return fail("{} could not be encoded as PNG", path);
  std::string stem = file_stem(path).value_or("");
  // Keeps the file from being named just ".png" when the path yields no stem.
  if (stem.empty()) stem = "sprite";
  auto stored = store_unique_file(state.project->resources, "sprites", stem + ".png", png);
  if (!stored) return std::unexpected(stored.error());
  state.refresh_project_files(true);
  return stored;
}

void place_asset(EditorState& state, EditorUi& ui, std::string_view label, std::string_view path) {
  if (state.playing) return;
  // Checked before anything is added, because a successful placement ends by leaving the documents
  // in the main view.
  if (interface_unsaved(ui)) {
    state.set_status("Save or revert the current interface before placing an asset.");
    return;
  }
  if (!usable_in_scene(state, path)) return;
  if (label == "Sounds") {
    state.add_sound_object(path, std::nullopt);
  } else if (label == "Sprites") {
    if (preview::path_extension(path) == "svg") {
      auto png = rasterise_svg_sprite(state, path);
      if (!png) return state.report_error(png);
      // The sprite refers to the new PNG and not to the SVG that was clicked.
      state.add_sprite_object(*png, std::nullopt);
    } else {
      state.add_sprite_object(path, std::nullopt);
    }
  } else if (label == "Models") {
    if (placeable_model(path)) {
      if (auto placed = state.place_model(path); !placed) return state.report_error(placed);
    } else {
      if (!state.project) {
        state.report_error(Error("No project open"));
        return;
      }
      // A model that cannot be placed as it is goes to the importer, which is given the resolved
      // file and not the project path. The import is only queued here, yet that already counts as
      // success for the step below.
      auto file = resource::resolve_resource_path(state.project->resources, path);
      if (!file) return state.report_error(file);
      if (auto queued = state.queue_model_import(*file, true); !queued) return state.report_error(queued);
    }
  } else {
    return;
  }
  // Reached only when no branch returned early, so a reported error or an unknown label leaves the
  // main view as it was.
  leave_main_view_documents(state, ui);
}

}  // namespace zub::editor::assets
