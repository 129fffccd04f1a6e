/*
 * Builds the starting content of a new project and writes it to disk. The scene and diagram
 * builders are pure and return data, while write_template_project creates the project, saves its
 * settings, writes the chosen template's script or diagram, and writes the main scene last. Scenes
 * refer to scripts and diagrams by path only, so each path in a builder has to match the one
 * written for that template. Errors return at once, and nothing already written is removed.
 */
#include "zub/editor/projects/templates.hpp"

#include <fmt/format.h>
#include <system_error>

#include "zub/core/text.hpp"
#include "zub/editor/templates.hpp"
#include "zub/gamesys/terrain.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor::projects {
namespace fs = std::filesystem;

using gamesys::EntityData;
using gamesys::SceneFile;

namespace {

// The bob is computed from Start plus an offset, not added to the current position, so it never
// drifts. Init has to store Start before the first Update, or the object would bob around the
// default vector.
constexpr std::string_view kSpinner = R"(# Spins the object and bobs it up and down.
TAKE Transform, Time, Math

CREATE Spinner[
    EDIT FLOAT Speed: 45.0
    EDIT FLOAT Height: 0.25
    VECTOR Start: VECTOR()

    VOID CREATE Init()[
        Start: Transform.Position
    ]

    VOID CREATE Update(FLOAT dt)[
        Transform.Rotate(0, Speed * dt, 0)
        FLOAT Y: Math.Sin(Time.Elapsed * 2.0) * Height
        Transform.Position: Start + VECTOR(0, Y, 0)
    ]
]
)";

// With yaw and pitch both 0 the script looks along (0, 0, -1), which is why Init negates X and Z
// before Atan2: Look then rebuilds the same direction on the first frame instead of jumping. One
// wheel step multiplies Speed by 1.15, so 5.0 becomes 5.75. The easing covers 1 - e^(-Smoothing *
// dt) of the remaining gap, about 15% for a dt of 0.016, and two half steps land where one full
// step does. The text here has bare line feeds; free_camera_script converts them.
constexpr std::string_view kFreeCamera = R"(# FreeCamera: fly a camera around the scene.
#
# Attach to any object with a Camera (or anything else, really) and press Play.
#
#   Look      hold the right mouse button and move the mouse
#             (or use the arrow keys)
#   Move      W A S D
#   Up/Down   E / Q   (Space / Ctrl also work)
#   Faster    hold Shift
#   Speed     scroll the mouse wheel to change the base speed
#
# Movement eases in and out so the camera glides instead of snapping.
TAKE Transform, Input, Math

CREATE FreeCamera[
    EDIT FLOAT Speed: 5.0           # units per second
    EDIT FLOAT FastMultiplier: 3.0  # while Shift is held
    EDIT FLOAT MinSpeed: 0.5
    EDIT FLOAT MaxSpeed: 100.0
    EDIT FLOAT LookSensitivity: 0.15  # degrees per pixel of mouse movement
    EDIT FLOAT KeyLookSpeed: 90.0     # degrees per second with the arrow keys
    EDIT FLOAT Smoothing: 10.0        # higher = snappier, lower = floatier
    EDIT BOOL InvertY: FALSE

    FLOAT Yaw: 0.0     # degrees around the world Y axis
    FLOAT Pitch: 0.0   # degrees up (+) or down (-)
    VECTOR Velocity: VECTOR(0, 0, 0)

    VOID CREATE Init()[
        # Start looking wherever the camera already points.
        VECTOR F: Transform.Forward
        Yaw: Math.Degrees(Math.Atan2(0 - F.X, 0 - F.Z))
        Pitch: Math.Degrees(Math.Asin(Math.Clamp(F.Y, -1, 1)))
        DISPLAY["FreeCamera: right-drag to look, WASD to move, E/Q up/down, Shift faster, scroll for speed."]
    ]

    VOID CREATE Update(FLOAT dt)[
        Look(dt)
        Fly(dt)
    ]

    VOID CREATE Look(FLOAT dt)[
        IF(Input.Down("MouseRight"))[
            VECTOR M: Input.MouseDelta
            FLOAT Vertical: M.Y
            IF(InvertY)[
                Vertical: 0 - Vertical
            ]
            Yaw: Yaw - M.X * LookSensitivity
            Pitch: Pitch - Vertical * LookSensitivity
        ]
        Yaw: Yaw + Input.Axis("Right", "Left") * KeyLookSpeed * dt
        Pitch: Pitch + Input.Axis("Down", "Up") * KeyLookSpeed * dt
        # Stop just short of straight up/down so the view never flips.
        Pitch: Math.Clamp(Pitch, -89, 89)

        FLOAT Y: Math.Radians(Yaw)
        FLOAT P: Math.Radians(Pitch)
        VECTOR Ahead: VECTOR(0 - Math.Sin(Y) * Math.Cos(P), Math.Sin(P), 0 - Math.Cos(Y) * Math.Cos(P))
        Transform.LookAt(Transform.Position + Ahead)
    ]

    VOID CREATE Fly(FLOAT dt)[
        # Scroll changes the cruising speed.
        FLOAT Wheel: Input.Scroll
        IF(Wheel != 0)[
            Speed: Math.Clamp(Speed * Math.Pow(1.15, Wheel), MinSpeed, MaxSpeed)
        ]

        FLOAT Forward: Input.Axis("S", "W")
        FLOAT Side: Input.Axis("A", "D")
        FLOAT Lift: Math.Clamp(Input.Axis("Q", "E") + Input.Axis("Ctrl", "Space"), -1, 1)

        # Walk relative to where the camera faces; lift is always straight up.
        VECTOR Wish: Transform.Forward * Forward + Transform.Right * Side + VECTOR(0, Lift, 0)
        FLOAT Length: Math.Sqrt(Wish.X * Wish.X + Wish.Y * Wish.Y + Wish.Z * Wish.Z)
        IF(Length > 1)[
            Wish: Wish * (1 / Length)  # diagonals aren't faster
        ]

        FLOAT Current: Speed
        IF(Input.Down("Shift"))[
            Current: Speed * FastMultiplier
        ]

        # Ease toward the target velocity (frame-rate independent).
        FLOAT Blend: 1 - Math.Pow(2.718281828, 0 - Smoothing * dt)
        Velocity: Velocity + (Wish * Current - Velocity) * Blend
        Transform.Move(Velocity * dt)
    ]
]
)";

gamesys::Model coloured(gamesys::MeshShape mesh, Vec4 colour) {
  gamesys::Model m;
  m.mesh = mesh;
  m.color = colour;
  return m;
}

gamesys::Script script_at(std::string_view path) {
  gamesys::Script s;
  s.path = std::string(path);
  return s;
}

gamesys::Sprite sprite(Vec2 size, Vec4 colour) {
  gamesys::Sprite s;
  s.size = size;
  s.color = colour;
  return s;
}

// Serialises before touching the disk, so a scene that cannot be turned into text leaves the main
// scene file alone. The destination comes from the project's own config, not from a fixed name.
Result<void> write_scene(const resource::Project& project, const SceneFile& scene) {
  auto text = gamesys::write_scene_file(scene);
  if (!text) return std::unexpected(std::move(text.error()));
  return resource::write_resource(project.resources, project.config.project.main_scene, *text);
}

}  // namespace

// The view points into a compile-time constant, so it stays valid for the whole run.
std::string_view spinner_script() { return kSpinner; }

// Returns the script with CRLF line ends: "a\nb" becomes "a\r\nb". It expects bare line feeds in
// the source text, since an existing carriage return would be doubled.
std::string free_camera_script() {
  std::string out;
  // One '\r' is added per line, and the script has fewer than 128 lines, so the string does not
  // grow again while it is filled.
  out.reserve(kFreeCamera.size() + 128);
  for (char c : kFreeCamera) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Three entities with ids 0, 1 and 2, which have to stay distinct when one is added. FreeCamera
// reads its starting yaw and pitch from the camera's transform, so the aim set here is also where
// play begins.
SceneFile explorer_scene() {
  SceneFile file;
  EntityData camera = camera_3d_entity(0);
  camera.transform.translation = {0.0f, 9.0f, 22.0f};
  camera.transform.rotation = Quat::identity();
  // Looking from (0, 9, 22) to (0, 2, 0) drops 7 units over 22, a downward tilt of about 18
  // degrees.
  scene::transform_look_at(camera.transform, {0.0f, 2.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
  // Has to match, letter case included, the path write_template_project uses for this script.
  camera.script = script_at("scripts/FreeCamera.x");
  file.entities.push_back(std::move(camera));
  file.entities.push_back(sun_entity(1));
  EntityData ground;
  ground.id = 2;
  ground.name = "Terrain";
  ground.transform.translation = {0.0f, -0.5f, 0.0f};
  gamesys::terrain::Terrain terrain;
  terrain.size = 64;
  terrain.resolution = 129;
  // One height per grid sample, 129 * 129 = 16641 in all, so this count has to change together
  // with resolution.
  terrain.heights.assign(129 * 129, 0.0f);
  gamesys::terrain::terrain_generate(terrain, 7, 7.0f, 0.55f, 0.0f, 0.0f);
  ground.terrain = terrain;  // the colours, levels and collider are the defaults
  file.entities.push_back(std::move(ground));
  return file;
}

// Serves both 2D templates: without a player the scene is the camera alone, and the ground is left
// out too.
SceneFile scene_2d(bool with_player) {
  SceneFile file;
  file.entities.push_back(camera_2d_entity(0));
  if (!with_player) return file;
  EntityData ground;
  ground.id = 1;
  ground.name = "Ground";
  ground.transform.translation = {0.0f, -3.0f, 0.0f};
  ground.sprite = sprite({16.0f, 1.0f}, {0.3f, 0.26f, 0.42f, 1.0f});
  file.entities.push_back(std::move(ground));
  EntityData player;
  player.id = 2;
  player.name = "Player";
  // With positions taken as centres, the ground's top is at -3.0 + 0.5 = -2.5 and the player's
  // underside at -2.0 - 0.5 = -2.5, so the player starts resting on the ground without overlap.
  player.transform.translation = {0.0f, -2.0f, 0.0f};
  player.sprite = sprite({1.0f, 1.0f}, {0.76f, 0.66f, 1.0f, 1.0f});
  player.script = script_at("scripts/player.x");
  file.entities.push_back(std::move(player));
  return file;
}

// The cube holds no script; its behaviour comes from the diagram file it names, which
// write_template_project fills from lift_diagram.
SceneFile lift_scene() {
  SceneFile file;
  file.entities.push_back(camera_3d_entity(0));
  file.entities.push_back(sun_entity(1));
  EntityData lift;
  lift.id = 2;
  lift.name = "Lift";
  // Half a unit up puts the underside of a one-unit cube at y 0, level with the floor.
  lift.transform.translation = {0.0f, 0.5f, 0.0f};
  lift.model = coloured(gamesys::MeshShape::Cube, {0.76f, 0.66f, 1.0f, 1.0f});
  gamesys::bridge::Diagram diagram;
  diagram.graph = "diagrams/lift.zdiagram";
  lift.diagram = diagram;
  file.entities.push_back(std::move(lift));
  EntityData floor;
  floor.id = 3;
  floor.name = "Floor";
  floor.transform.scale = {8.0f, 1.0f, 8.0f};
  floor.model = coloured(gamesys::MeshShape::Plane, {0.25f, 0.22f, 0.32f, 1.0f});
  file.entities.push_back(std::move(floor));
  return file;
}

// A chain of three nodes: the start node's "then" triggers the move, and the move's "completed"
// triggers the tint, so the colour changes only after the movement has ended. Each node targets
// SelfObject, so the graph names no entity and acts on whichever one carries it.
diagram::Graph lift_diagram() {
  using diagram::Node;
  using diagram::Value;
  diagram::Graph g;
  g.version = 0;
  Node start{1, diagram::kind::OnStart{}, Vec2{0, 0}, {}, diagram::SelfObject{}};
  Node move{2, diagram::kind::MoveOverTime{}, Vec2{320, 0}, {}, diagram::SelfObject{}};
  move.inputs["destination"] = Value{Vec3{0.0f, 2.5f, 0.0f}};
  move.inputs["duration"] = Value{2.0};
  Node tint{3, diagram::kind::SetTint{}, Vec2{640, 80}, {}, diagram::SelfObject{}};
  tint.inputs["color"] = Value{Vec4{0.4f, 0.95f, 0.6f, 1.0f}};
  g.nodes = {start, move, tint};
  // Links find their ends by node id and port name, so renumbering a node above means changing its
  // links here as well.
  g.links = {{{1, "then"}, {2, "exec"}}, {{2, "completed"}, {3, "exec"}}};
  g.next_id = 3;
  return g;
}

// Accepts a folder that is absent or empty. The check is made here again even though the wizard
// validates the same path, because the folder can change between the two and this function can be
// called without the wizard.
Result<resource::Project> write_template_project(const fs::path& folder, const NewProjectRequest& request) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as present and fails at the
  // listing below instead of being taken for a free name.
  if (fs::exists(fs::symlink_status(folder, ec))) {
    // A plain file at this path cannot be opened as a directory, so it is reported as a listing
    // error.
    fs::directory_iterator it(folder, ec);
    if (ec) return std::unexpected(Error(fmt::format("listing {}: {}", folder.string(), ec.message())));
    // An iterator equal to the end iterator means no entries; a single hidden file is enough to
    // refuse the folder.
    if (it != fs::directory_iterator())
      return std::unexpected(Error(fmt::format("{} isn't empty. Pick a new folder name.", folder.string())));
  }
  // The wizard passes the name as typed, so surrounding white space is removed here.
  auto project = resource::create_project(folder, trim_white_space(request.name));
  if (!project) return std::unexpected(std::move(project.error()));
  project->config.display.width = request.width;
  project->config.display.height = request.height;
  project->config.physics.enabled = request.physics_enabled;
  // create_project was given only the folder and name, so the size and physics choices exist just
  // in memory until this save.
  if (auto saved = resource::save_project_config(*project); !saved) return std::unexpected(std::move(saved.error()));

  auto write = [&](std::string_view path, std::string_view text) {
    return resource::write_resource(project->resources, path, text);
  };
  // Starts out as success, so the templates that write no extra file pass the check after the
  // switch.
  Result<void> files;
  SceneFile scene;
  switch (request.template_) {
    case ProjectTemplate::starter_3d:
      files = write("scripts/spinner.x", kSpinner);
      scene = default_scene();
      break;
    case ProjectTemplate::empty_3d:
      scene.entities = {camera_3d_entity(0), sun_entity(1)};
      break;
    case ProjectTemplate::explorer_3d:
      files = write("scripts/FreeCamera.x", free_camera_script());
      scene = explorer_scene();
      break;
    // The braces give text its own scope; without them the later case labels would jump past its
    // initialisation, which C++ rejects.
    case ProjectTemplate::diagram_starter: {
      auto text = diagram::graph_to_json(lift_diagram());
      if (!text) return std::unexpected(std::move(text.error()));
      files = write("diagrams/lift.zdiagram", *text);
      scene = lift_scene();
      break;
    }
    case ProjectTemplate::starter_2d:
      // The player entity in scene_2d(true) refers to this same path.
      files = write("scripts/player.x", script_template("Player"));
      scene = scene_2d(true);
      break;
    case ProjectTemplate::empty_2d:
      scene = scene_2d(false);
      break;
  }
  // One check covers every branch and comes before the scene is written, so a main scene is not
  // saved when its script or diagram failed.
  if (!files) return std::unexpected(std::move(files.error()));
  if (auto written = write_scene(*project, scene); !written) return std::unexpected(std::move(written.error()));
  return project;
}

}  // namespace zub::editor::projects
