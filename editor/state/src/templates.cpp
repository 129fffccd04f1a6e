/*
 * Builds the starting content for new work: the two camera entities, the sun, a complete default
 * scene and the text of a new script. default_scene joins the 3D camera, the sun and a spinning
 * cube under ids 0, 1 and 2, which it hands out by hand, so an added entity needs an id of its
 * own.
 */
#include "zub/editor/templates.hpp"

#include <fmt/format.h>

#include "zub/scene/transform.hpp"

namespace zub::editor {

using gamesys::EntityData;
using gamesys::SceneFile;

EntityData camera_3d_entity(std::uint32_t id) {
  EntityData e;
  e.id = id;
  e.name = "Camera";
  e.transform.translation = {0.0f, 2.4f, 7.0f};
  // The translation has to be set before this call, because the rotation is worked out from where
  // the camera stands, here (0, 2.4, 7) looking at (0, 0.6, 0).
  scene::transform_look_at(e.transform, {0.0f, 0.6f, 0.0f}, {0.0f, 1.0f, 0.0f});
  e.camera = gamesys::Camera{};  // perspective 50°, 0.05 to 500
  return e;
}

EntityData sun_entity(std::uint32_t id) {
  EntityData e;
  e.id = id;
  e.name = "Sun";
  // Quaternion products do not commute, so swapping the two factors gives the sun another
  // orientation.
  e.transform.rotation =
      quat_from_axis_angle({0.0f, 1.0f, 0.0f}, 0.6f) * quat_from_axis_angle({1.0f, 0.0f, 0.0f}, -0.9f);
  e.light = gamesys::Light{};
  return e;
}

EntityData camera_2d_entity(std::uint32_t id) {
  EntityData e;
  e.id = id;
  e.name = "Camera";
  e.transform.translation = {0.0f, 0.0f, 10.0f};
  gamesys::Camera camera;
  camera.projection = gamesys::Orthographic{10.0f, -100.0f, 100.0f};
  e.camera = camera;
  return e;
}

SceneFile default_scene() {
  SceneFile file;
  file.entities.push_back(camera_3d_entity(0));
  file.entities.push_back(sun_entity(1));
  EntityData cube;
  cube.id = 2;
  cube.name = "Cube";
  cube.transform.translation = {0.0f, 0.75f, 0.0f};
  cube.transform.scale = {1.2f, 1.2f, 1.2f};
  make_spinner_cube(cube);
  file.entities.push_back(std::move(cube));
  return file;
}

// Replaces the record's model and script and leaves its id, name and transform alone, so
// default_scene can set those first.
void make_spinner_cube(EntityData& record) {
  gamesys::Model model;
  model.mesh = gamesys::MeshShape::Cube;
  model.color = {0.76f, 0.66f, 1.0f, 1.0f};
  record.model = model;
  gamesys::Script script;
  script.path = "scripts/spinner.x";
  record.script = script;
}

// fmt reads braces as placeholders, so a literal brace added to this text must be doubled; the
// square brackets pass through as they are.
std::string script_template(std::string_view cls) {
  return fmt::format(
      "# {0}: attach this script to an entity in the inspector.\n"
      "TAKE Transform, Input, Time\n"
      "\n"
      "CREATE {0}[\n"
      "    EDIT FLOAT Speed: 2.0\n"
      "\n"
      "    VOID CREATE Init()[\n"
      "        DISPLAY[\"{0} ready\"]\n"
      "    ]\n"
      "\n"
      "    VOID CREATE Update(FLOAT dt)[\n"
      "        # Move with the arrow keys.\n"
      "        FLOAT X: Input.Axis(\"Left\", \"Right\")\n"
      "        FLOAT Y: Input.Axis(\"Down\", \"Up\")\n"
      "        Transform.Move(X * Speed * dt, Y * Speed * dt, 0)\n"
      "    ]\n"
      "]\n",
      cls);
}

}  // namespace zub::editor
