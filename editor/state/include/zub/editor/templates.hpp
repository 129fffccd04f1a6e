#pragma once
// What new things start from: the scene of a new scene (and of a project whose main
// scene file is missing), the entities every project template shares, and the text
// of a new script.

#include <cstdint>
#include <string>
#include <string_view>

#include "zub/gamesys/scene_file.hpp"

namespace zub::editor {

// "Camera" at (0, 2.4, 7) looking at (0, 0.6, 0), perspective 50°, 0.05 to 500.
gamesys::EntityData camera_3d_entity(std::uint32_t id);
// "Sun": the default directional light, turned 0.6 rad about Y, then -0.9 rad about X.
gamesys::EntityData sun_entity(std::uint32_t id);
// "Camera" at (0, 0, 10), orthographic, 10 high, -100 to 100.
gamesys::EntityData camera_2d_entity(std::uint32_t id);

// Camera, Sun and a lilac Cube spinning by scripts/spinner.x.
gamesys::SceneFile default_scene();
// A lilac cube model driven by exactly scripts/spinner.x with no values, in place of
// the record's model and script.
void make_spinner_cube(gamesys::EntityData& record);

// A new script's text: a class that moves its entity with the arrow keys.
std::string script_template(std::string_view class_name);

}  // namespace zub::editor
