#pragma once
// The six project templates and the writer that makes a project from one.
//
//   auto project = write_template_project(request.folder, request);
//
// Nothing written before a failure is removed: a project whose script was written but
// whose scene failed keeps both, and shows the default scene when opened.

#include <filesystem>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/diagram/graph.hpp"
#include "zub/editor/projects/wizard.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/resource/resources.hpp"

namespace zub::editor::projects {

// Rolling hills (seed 7) and a camera flying by scripts/FreeCamera.x.
gamesys::SceneFile explorer_scene();
// The 2D camera, and with the player a ground strip and a square moved by scripts/player.x.
gamesys::SceneFile scene_2d(bool with_player);
// A lilac cube on a floor, driven by diagrams/lift.zdiagram.
gamesys::SceneFile lift_scene();
// OnStart → MoveOverTime → SetTint.
diagram::Graph lift_diagram();

// The template scripts: the spinner with LF line ends, the free camera with CR LF.
std::string_view spinner_script();
std::string free_camera_script();

Result<resource::Project> write_template_project(const std::filesystem::path& folder, const NewProjectRequest& request);

}  // namespace zub::editor::projects
