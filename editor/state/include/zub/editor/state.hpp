#pragma once
// EditorState: the editor's one state record (open project, editor world, scene
// snapshots and history, play mode, selection, status line, file list, camera and
// view switches) and the operations on it. Only the UI thread touches it.
//
//   EditorState s = new_editor_world();
//   s.report_error(s.open_project("/games/demo"));
//   s.sync_history(true);              // once per frame, after the world update
//   s.report_error(s.save_scene());

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/core/app.hpp"
#include "zub/core/error.hpp"
#include "zub/editor/asset_preview.hpp"
#include "zub/preview/previewers.hpp"
#include "zub/editor/controls.hpp"
#include "zub/editor/documents.hpp"
#include "zub/editor/export_job.hpp"
#include "zub/editor/history.hpp"
#include "zub/editor/picker_files.hpp"
#include "zub/editor/quib_panel.hpp"
#include "zub/editor/stitched_terrain.hpp"
#include "zub/editor/typed_fields.hpp"
#include "zub/editor/workers.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/render/scene_view.hpp"
#include "zub/resource/project_file_watch.hpp"
#include "zub/core/document_text.hpp"
#include "zub/resource/resources.hpp"

namespace zub::editor {

using ecs::Entity;
using ecs::World;
using gamesys::EntityData;
using gamesys::SceneFile;

using Clock = std::chrono::steady_clock;

struct StatusMessage {
  std::string text;
  Clock::time_point shown_at;
};

// An open script: the whole file as typed, what was last read or saved, and the file
// as then seen.
struct ScriptTab {
  std::string path;
  std::string saved_text;
  DocumentText text;
  std::optional<std::string> error;  // the script check's
  std::optional<FileSeen> seen;
  std::optional<std::string> save_error;  // the last save's, until one succeeds
  bool dirty() const { return text.str() != saved_text; }
};

struct PlaySnapshot {
  SceneFile scene;
  std::optional<std::uint64_t> selected_index;
};

// The editor's orbit camera. While `focusing`, the frame step eases target, distance
// and height_2d towards the focus values.
struct EditorCamera {
  bool focusing = false;
  Vec3 focus_target{};
  float focus_distance = 0;
  float focus_height_2d = 0;
  Vec3 target{0.0f, 0.5f, 0.0f};
  float yaw = 0.6f;
  float pitch = 0.42f;    // kept in [-1.54, 1.54]
  float distance = 9.0f;  // 3D orbit distance
  float height_2d = 10.0f;  // visible height of the 2D view
  bool is_2d = false;
  bool auto_rotate = false;
};

// Rig mode's editing record; false `pose_mode` is Fit.
struct RigEditorState {
  bool pose_mode = false;  // false: Fit
  bool weights_view = false;
  bool timeline_visible = false;  // the "Animation" toggle
  // A Fit edit seen while a button was held: the rest pose is taken on release.
  bool rest_capture_pending = false;
  Entity rest_capture_rig;
  // The timeline of the rig being edited.
  std::optional<Entity> timeline_rig;  // the owner it showed last
  std::optional<std::string> selected_clip;
  float clip_time = 0;
  bool previewing = false;
  bool auto_key = false;
  std::uint64_t pose_fingerprint = 0;  // 0: none seen yet
  std::string new_clip_name;
};

// What the state reads of the outside world, replaceable by tests.
struct EditorHooks {
  // Monotonic time for the status line and the file-list refresh.
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  // Nanoseconds part of the wall clock: the seed of generated terrain.
  std::function<std::uint32_t()> terrain_seed;
  // The project requirement check for the phase open; none runs the Project Check.
  std::function<Result<void>(const std::filesystem::path&)> check_open_requirements;
  // Converts one model file into the project's models folder (runs on the import worker).
  ImportModelFn import_model;
  // Builds what a preview shows (runs on a preview thread).
  preview::PreviewBuilder build_asset_preview = preview::build_asset_preview;
};

struct ModelImports {
  Sender<ModelImportJob> jobs;
  Receiver<ModelImportResult> results;
  std::uint64_t pending = 0;
  std::shared_ptr<ImportControl> control;

  ModelImports(Sender<ModelImportJob> j, Receiver<ModelImportResult> r, std::uint64_t p,
               std::shared_ptr<ImportControl> c = nullptr)
      : jobs(std::move(j)), results(std::move(r)), pending(p), control(std::move(c)) {}
  ModelImports(ModelImports&&) noexcept = default;
  ModelImports& operator=(ModelImports&&) noexcept = default;
  // Leaving the editor kills a running conversion; its folder is removed before this returns.
  ~ModelImports();
};

struct EditorUi;
enum class SceneChange : std::uint8_t;

struct EditorState {
  // Project and world
  std::optional<resource::Project> project;
  core::App app;
  std::uint64_t world_serial = 0;  // grows whenever `app` is replaced
  std::optional<std::string> scene_path;
  std::vector<std::string> project_files;
  std::uint64_t project_files_version = 0;  // grows whenever refresh_project_files changes them
  PickerFiles picker_files{};  // what the pickers offer of project_files
  // Keeps project_files up to date from what changes in the project's folders.
  std::unique_ptr<resource::ProjectFileWatch> file_watch;
  std::optional<Clock::time_point> files_refreshed_at;
  std::optional<ModelImports> model_imports;
  std::optional<std::string> previewed_sound;
  std::optional<ExportJob> export_job;
  std::optional<ExportReport> last_export;
  Controls controls;
  std::vector<ScriptTab> script_tabs;
  std::optional<std::size_t> active_script_tab;
  // A script open_script was asked for, until the main view shows it.
  std::optional<std::string> show_script;
  // Set when a script's save found its file changed on disk: the path, until the user
  // chooses Overwrite, Reload or Cancel.
  std::optional<std::string> script_changed_on_disk;
  // Scene snapshots and history
  // Steps share what they do not change with the steps next to them and with
  // current_snapshot, so a new step costs the leaves its change falls in. The saved
  // snapshot shares them too: telling an unchanged scene clean reads no record.
  HistoryScene current_snapshot;
  HistoryScene saved_snapshot;
  std::vector<HistoryScene> undo_stack;
  std::vector<HistoryScene> redo_stack;
  // Counts undo and redo. A pointer edit (a sculpt stroke, a gizmo drag) that began
  // under another count was finished by them and must not go on painting.
  std::uint64_t history_moves = 0;
  // What sync_history saw of the world at its last capture; a settled frame reads
  // only the storages that changed since.
  SceneCapture history_capture;
  std::optional<PlaySnapshot> play_snapshot;
  // The scene file that could not be read when it was opened: it is never written over.
  std::optional<std::string> unreadable_scene;
  // The open scene's file as last read or written; none while not known.
  std::optional<FileSeen> scene_file_seen;
  // zub.project as the editor last read or wrote it: a settings save asks when another
  // program wrote it since, even where the settings it holds read the same.
  std::optional<FileSeen> project_file_seen;
  void take_project_file_as_it_is();
  // Set when a save found the scene's file changed on disk: the path, until the user
  // chooses Overwrite, Reload or Cancel.
  std::optional<std::string> scene_changed_on_disk;
  // Selection, play and status
  std::optional<Entity> selected;
  bool playing = false;
  std::optional<StatusMessage> status;
  Entity rename_target;
  std::optional<std::string> rename_text;
  std::optional<TypedField> typed_field;  // an inspector field still being typed into
  EditorCamera editor_camera;
  std::optional<EditorCamera> last_usable_camera;
  // View switches and tools
  bool show_wireframe = false;
  bool show_lighting = true;
  bool show_grid = true;
  bool console_open = false;
  bool game_camera = false;
  bool canvas_mode = false;
  bool rig_mode = false;
  RigEditorState rig_editor;
  bool show_colliders = true;
  bool show_volumes = true;
  bool diagram_open = false;
  bool assistant_open = false;
  // The assistant panel (the Console's "Ask Quib" and --quib-ask hand it their question).
  QuibPanel assistant = new_quib_panel();
  std::uint8_t sculpt_tool = 255;
  float brush_size = 4.0f;
  float brush_strength = 0.5f;

  EditorHooks hooks;

  // --- status line ---
  void set_status(std::string_view text);
  void set_status_owned(std::string text);
  // The one sink of user-facing failures: log, Console and status line.
  void report_error(std::optional<Error> error);
  template <class T>
  void report_error(const Result<T>& result) {
    if (!result) report_error(std::optional<Error>(result.error()));
  }
  core::Console& log_console();
  std::string scene_display_path() const;

  // --- projects and scenes ---
  Result<void> open_project(const std::filesystem::path& path);

 private:
  // Replace the open scene: reached only through change_open_scene, which keeps the
  // edits of the scene they replace.
  Result<void> open_scene(std::string_view path);
  void new_scene_at(std::string_view path);
  friend Result<void> change_open_scene(EditorState& state, EditorUi& ui, std::string_view path, SceneChange change);

 public:
  Result<std::vector<Entity>> load_snapshot(const SceneFile& document);
  Result<std::vector<Entity>> load_snapshot(SceneFile&& document);
  void refresh_project_files(bool force);
  void announce_model_ready(std::string_view model_path);
  Result<void> queue_model_import(const std::filesystem::path& source, bool place);
  // The project path of the imported file, or none when a model went to the import worker.
  Result<std::optional<std::string>> import_files(const std::filesystem::path& source);
  bool poll_model_imports();

  // --- saving ---
  // Refuses (unless confirmed) to write over a file that changed on disk since the
  // editor read it: "{path} changed on disk since Zub read it", with
  // scene_changed_on_disk set.
  Result<void> save_scene(DocumentOverwrite overwrite = DocumentOverwrite::ask);
  Result<void> save_if_dirty();
  // Also while playing: the edits made before Play count.
  bool scene_is_dirty() const;

  // --- play ---
 private:
  // Reached only through start_play(state, ui), which saves what the game reads first.
  void start_play();
  friend void start_play(EditorState& state, EditorUi& ui);

 public:
  void stop_play();

  // --- history ---
  void sync_history(bool settled);
  // Undo and redo first finish what is being typed or drawn (see history_moves).
  void finish_pointer_edit();
  void undo();
  void redo();
  void restore_snapshot(SceneFile document);
  void restore_snapshot(HistoryScene document);

  // --- editor camera ---
  // Both leave the camera where it is, and say so, where what they would frame is too far
  // out to be drawn; entities too far out are left out of the framing.
  void frame_all();
  void focus_selection();
  // Once a frame, before the Scene View is drawn: a camera that cannot be drawn goes
  // back to the last one that could (the default camera when there was none).
  void keep_camera_usable();
  void camera_navigate(float move_x, float move_y, float zoom, float dt, bool fast);
  void say_too_far_to_frame(Entity entity);

  // --- entity edits ---
  void delete_entity(Entity entity);
  void duplicate_entity_into_scene(Entity entity);
  void move_entity(Entity entity, std::optional<Entity> parent, std::uint64_t index);

  // --- adding objects ---
  Entity add_object(std::uint8_t kind, std::optional<Entity> parent);
  Entity add_sprite_object(std::string_view path, std::optional<Vec3> position);
  Entity add_sound_object(std::string_view path, std::optional<Vec3> position);
  void assign_sound_clip(Entity entity, std::string_view path);
  Result<void> place_model(std::string_view path);

  // --- assets ---
  std::optional<std::string> create_script(std::string_view name);
  Result<std::string> create_prefab(Entity entity);
  Result<std::string> create_interface(std::string_view name);
  // Writes an empty diagram at "diagrams/<name>.zdiagram" (then _2, _3, ...) named after
  // the object ("logic" when that gives nothing) and attaches it; none without a project
  // or when writing failed (reported).
  std::optional<std::string> create_diagram_asset(Entity entity);
  // Opens the whole file as a script tab (or makes its open tab the active one) and
  // asks the main view to show it; false when it could not be read (reported).
  bool open_script(std::string_view path);
  // The index of the open tab of `path`, or none.
  std::optional<std::size_t> script_tab_of(std::string_view path) const;
  // Writes the tab whole, refusing (unless confirmed) a file changed on disk since it
  // was read (script_changed_on_disk set); false when it was not written (reported).
  bool save_script_tab(std::size_t index, DocumentOverwrite overwrite = DocumentOverwrite::ask);
  // Reads the tab's file again, dropping what was typed; false when it could not be read.
  bool reload_script_tab(std::size_t index);
  // A tab shown again follows its file when another program wrote it since: with no
  // edits it takes the file as it is now; with edits script_changed_on_disk asks.
  void follow_script_file(std::size_t index);
  void close_script_tab(std::size_t index);

  // --- export ---
  // "An export is already in progress" while one runs; else starts the "zub-export" thread.
  Result<void> start_export_job(ExportOptions options, ExportGameFn export_game);
  // True while the export still runs.
  bool poll_export_result();

  // --- sound preview ---
  // Plays the project's sound file, or stops it when that very file is previewing.
  void sound_preview(std::string_view path);
  void stop_sound_preview();
  std::optional<std::string> previewed_sound_path();

  // --- project files ---
  // The new path and the number of references updated. Each document that could not
  // be read back keeps its old references, is named in a Console warning and is
  // added to `not_updated` when given.
  Result<std::pair<std::string, std::uint64_t>> rename_file(std::string_view old_path, std::string_view new_name,
                                                            std::vector<std::string>* not_updated = nullptr);
  // Kept aside in `deleted_files_folder` when the shell gave one, so undo brings it back.
  Result<void> delete_file(std::string_view path);
  // The objects of the open scene (by name) and the project files that name the path,
  // found as a rename finds its references.
  std::vector<std::string> users_of_file(std::string_view path);
  // Removes what earlier deletes kept aside; the project they came from is closing.
  void forget_deleted_files();
  // Puts back the last deleted file when no scene step came after it; true when it was its turn.
  bool undo_delete();

  struct DeletedFile {
    std::string path;
    std::filesystem::path kept;
    std::size_t undo_depth = 0;  // undo steps there were when it was deleted
  };
  std::optional<std::filesystem::path> deleted_files_folder;
  std::vector<DeletedFile> deleted_files;
  std::uint64_t deleted_serial = 0;

  World& world() { return app.world; }
  const World& world() const { return app.world; }
};

// A state with a fresh, paused world on the current folder and the default configuration.
EditorState new_editor_world(EditorHooks hooks = {});

// A copy of the entity's Name; "Entity" when it has none or is not alive.
std::string entity_display_name(const World& world, Entity entity);

// Every entity: roots in root order, each followed depth-first by its subtree.
std::vector<Entity> hierarchy_order(const World& world);

// The world as a version-1 document, roots in root order.
SceneFile capture_editor_scene(World& world);

// Record lists of equal length compared field by field; a NaN equals a NaN, -0.0 equals 0.0.
bool same_scene(const std::vector<EntityData>& a, const std::vector<EntityData>& b);
bool same_record(const EntityData& a, const EntityData& b);
bool same_document(const SceneFile& a, const SceneFile& b);
bool same_document(const HistoryScene& a, const SceneFile& b);
bool same_document(const HistoryScene& a, const HistoryScene& b);

struct Bounds {
  Vec3 centre;
  float radius = 0;
};
// The box around every entity's sphere, as a centre and half its diagonal; none
// when no entity has a GlobalTransform. An entity whose box is not finite, or lies too
// far out for single precision to tell its sides apart, is left out; the first such is
// put in `too_far`.
std::optional<Bounds> entity_bounds(const World& world, const std::vector<Entity>& entities,
                                    std::optional<Entity>* too_far = nullptr);
// The camera's view can be drawn: every value finite and its matrices invertible.
bool editor_camera_usable(const EditorCamera& camera);
// Where the editor camera sits: the orbit's eye in 3D, 50 above the target on +z in 2D.
Vec3 editor_camera_eye(const EditorCamera& camera);
Vec3 editor_camera_eye(const EditorState& state);
// World to camera of the editor camera (right-handed look-at, up +y): orbiting the target
// in 3D, looking down -z in 2D. Finite at pitch +-90 degrees and at distance 0.
Mat4 editor_camera_view(const EditorCamera& camera);
Mat4 editor_camera_view(const EditorState& state);
// The Scene View's camera for the renderer at an aspect ratio (width / height). The
// 2D switch is the grid plane (grid_mode 1, the XY plane; 0 in 3D, and the frame sets
// 2 when the grid is hidden) and the view's range is grid_fade.
render::SceneView editor_scene_view(const EditorState& state, float aspect);
render::SceneView editor_scene_view(const EditorCamera& camera, float aspect);
// The Scene View background in the light theme: the active game camera's own clear
// colour when it was changed from the default dark one, otherwise white.
Vec4 light_theme_clear_colour(const World& world);

// The document a new scene starts from.

// The shortest label of the object in the hierarchy: "CAMERA", "LIGHT", ... "EMPTY".
std::string_view object_kind_label(const World& world, Entity entity);

// The file name without its last extension ("hero" of "sprites/hero.png"); a name
// whose only dot is its first character is its own stem.
std::optional<std::string> file_stem(std::string_view path);

// Stores bytes as folder/name in the project, reusing an identical file, else
// folder/stem-2.ext, -3, ...; the project path of the stored file.
Result<std::string> store_unique_file(const resource::Resources& project, std::string_view folder,
                                      std::string_view file_name, std::span<const std::uint8_t> bytes);

// The project path of the file at `path`, or of one in the same folder whose name
// differs only in ASCII letter case; none when there is neither.
std::optional<std::string> existing_project_file(const resource::Resources& project, std::string_view path);

// --- list queries: each walks its list once, in order ---
// Models other than ground planes, and sprites without a model: what frame_all frames.
std::vector<Entity> frame_filter(const World& world, const std::vector<Entity>& entities);
// The paths that have an asset kind, order kept.
std::vector<std::string> keep_asset_files(std::vector<std::string> paths);
std::uint64_t count_cinematic_shots(const World& world, const std::vector<Entity>& entities, Entity skip,
                                    std::uint64_t start);
std::vector<Entity> filter_by_stitch_groups(const World& world, const std::vector<Entity>& entities,
                                            const std::vector<std::string>& groups);
bool stitch_group_in_use(const World& world, const std::vector<Entity>& entities, Entity skip, std::string_view group);
std::optional<Entity> first_rig_volume(const World& world, const std::vector<Entity>& entities);
std::vector<std::string> names_in_both(const std::vector<std::string>& names, const std::vector<std::string>& first,
                                       const std::vector<std::string>& second);
// The first record of another entity that holds a value; the given entity's own are passed over.
template <class T>
std::optional<std::pair<Entity, T>> first_record_of_other_entity(
    const std::vector<std::pair<Entity, std::optional<T>>>& records, Entity entity) {
  for (const auto& [owner, value] : records)
    if (owner != entity && value) return std::pair<Entity, T>{owner, *value};
  return std::nullopt;
}

// The asset group of a project path by its extension, or none.
std::optional<std::string_view> asset_kind_label(std::string_view path);

}  // namespace zub::editor
