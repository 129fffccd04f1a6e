/*
 * Writes a template project, opens it, and then sets up the editor's view for that template. Each
 * step needs the one before: a failed write returns before the current project is touched, and the
 * view is changed only once the new project is open.
 */
#include "zub/editor/projects/create.hpp"

#include <fmt/format.h>

#include "zub/editor/projects/templates.hpp"
#include "zub/editor/viewport/navigation.hpp"
#include "zub/scene/components.hpp"

namespace zub::editor::projects {

Result<void> create_project_from_template(EditorState& state, const std::filesystem::path& folder,
                                          const NewProjectRequest& request) {
  auto written = write_template_project(folder, request);
  if (!written) return std::unexpected(written.error().context(fmt::format("creating {}", folder.string())));
  if (auto opened = state.open_project(folder); !opened) return opened;
  const ProjectTemplate t = request.template_;
  EditorCamera& camera = state.editor_camera;
  camera.is_2d = t == ProjectTemplate::starter_2d || t == ProjectTemplate::empty_2d;
  // The 2D height is derived from the current camera distance, so it is set only for 2D templates.
  if (camera.is_2d) camera.height_2d = viewport::height_2d_for_distance(camera.distance);
  // The Diagram view belongs to the diagram template; another project starts without it.
  state.diagram_open = t == ProjectTemplate::diagram_starter;
  if (t == ProjectTemplate::diagram_starter) {
    World& world = state.world();
    // The first entity with this name is selected; when there is none, the selection is left
    // alone.
    for (Entity e : world.entities())
      if (auto name = world.get<scene::Name>(e); name && name->value == "Lift") {
        state.selected = e;
        break;
      }
  }
  // Runs last, after the camera's mode and 2D height are set.
  state.frame_all();
  return {};
}

}  // namespace zub::editor::projects
