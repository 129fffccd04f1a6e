#include "zub/editor/state.hpp"
#include "order.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <system_error>
#include <thread>

#include "zub/audio/editor.hpp"
#include "zub/collider/state.hpp"
#include "zub/core/log.hpp"
#include "zub/diagram/runtime.hpp"
#include "zub/engine/grass.hpp"
#include "zub/gamedata/gamedata.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/gamesys/scene_pieces.hpp"
#include "zub/input/input.hpp"
#include "zub/editor/templates.hpp"
#include "zub/engine/modules.hpp"
#include "zub/engine/water.hpp"
#include "zub/path/path.hpp"
#include "zub/resource/project_check.hpp"
#include "zub/resource/text_read.hpp"
#include "zub/rigg/runtime.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"
#include "zub/torvel/install.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/script/systems.hpp"
#include "zub/voxel/module.hpp"

namespace zub::editor {
namespace {

core::App fresh_world(const std::filesystem::path& root, const resource::ProjectConfig& config) {
  core::App app;  // holds Time (all zero, scale 1) and an empty Console
  engine::add_engine_modules(app, root, config);
  app.paused = true;  // game logic runs only in play mode
  return app;
}

// The world just loaded becomes the scene at `path`: nothing selected, no history.
void begin_scene(EditorState& s, std::string_view path) {
  s.scene_path = std::string(path);
  s.unreadable_scene.reset();
  s.scene_changed_on_disk.reset();
  s.selected.reset();
  s.undo_stack.clear();
  s.redo_stack.clear();
  s.current_snapshot = s.history_capture.capture(s.world(), s.world_serial);
}

// Spawning leaves out a parent link that would close a loop; the user hears of it.
// Entity i was made from record i, which has the name it was given.
void note_broken_loops(EditorState& s, const gamesys::StagedScene& scene, const std::vector<Entity>& created,
                       std::string_view path) {
  for (std::size_t i = 0; i < scene.size() && i < created.size(); ++i) {
    if (!scene.parents[i] || s.world().get<scene::Parent>(created[i])) continue;
    auto name = s.world().get<scene::Name>(created[i]);
    s.log_console().push(core::console_level::warning, "editor",
                         fmt::format("in {}: the parents of {} (entity {}) loop back to it, so it was made a root",
                                     path, name ? std::string_view(name->value) : std::string_view(), scene.ids[i]));
  }
}

// Empties the editor's world of the open scene and of what its runtimes made for it.
void clear_scene_world(World& w) {
  script::stop_scripts(w);
  if (auto grass = engine::take_grass_runtime(w)) engine::despawn_grass_entities(w, std::move(*grass));
  if (auto water = engine::take_water_runtime(w)) engine::despawn_water_entities(w, std::move(*water));
  voxel::reset_voxel_world(w);
  collider::reset_physics(w);
  path::reset_path_progress(w);
  w.clear();
}

}  // namespace

// ---- status line

void EditorState::set_status(std::string_view text) { set_status_owned(std::string(text)); }

void EditorState::set_status_owned(std::string text) { status = StatusMessage{std::move(text), hooks.now()}; }

void EditorState::report_error(std::optional<Error> error) {
  if (!error) return;
  std::string line = error->chain();
  log::get("zub_editor::state")->error("{}", line);
  log_console().push(core::console_level::error, "editor", line);
  set_status_owned(std::move(line));
}

core::Console& EditorState::log_console() { return *app.world.resource_mut<core::Console>(); }

std::string EditorState::scene_display_path() const { return scene_path ? *scene_path : "untitled.zscene"; }

std::string entity_display_name(const World& world, Entity entity) {
  if (!world.is_alive(entity)) return "Entity";
  if (auto name = world.get<scene::Name>(entity)) return name->value;
  return "Entity";
}

std::vector<Entity> hierarchy_order(const World& world) {
  std::vector<Entity> out;
  scene::collect_subtrees_into(world, scene::root_entities(world), out);
  return out;
}

SceneFile capture_editor_scene(World& world) {
  auto roots = scene::root_entities(world);
  SceneFile file;
  file.version = 1;
  file.entities = gamesys::capture_scene(world, roots);
  return file;
}

std::optional<std::uint64_t> position_of(const World& world, std::optional<Entity> entity) {
  if (!entity) return std::nullopt;
  auto order = hierarchy_order(world);
  auto it = std::find(order.begin(), order.end(), *entity);
  if (it == order.end()) return std::nullopt;
  return static_cast<std::uint64_t>(it - order.begin());
}

std::optional<Entity> entity_at(const std::vector<Entity>& created, std::optional<std::uint64_t> position) {
  if (!position || *position >= created.size()) return std::nullopt;
  return created[*position];
}

// ---- the editor world

EditorState new_editor_world(EditorHooks hooks) {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  if (ec) cwd.clear();
  EditorState state{.app = fresh_world(cwd, resource::ProjectConfig{})};
  state.hooks = std::move(hooks);
  return state;
}

namespace {

// The open check's manifests, read off this thread, side by side, as the Torvel list
// reads them: the list that follows the open takes them instead of reading them again.
std::map<std::string, Result<std::string>, std::less<>> installed_versions(const std::filesystem::path& project,
                                                                          const std::vector<std::string>& ids) {
  std::vector<Result<std::string>> read(ids.size(), fail("its manifest was not read"));
  const std::size_t lanes = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  auto lane = [&](std::size_t first) {
    for (std::size_t i = first; i < ids.size(); i += lanes) read[i] = torvel::installed_manifest_version(project, ids[i]);
  };
  {
    std::vector<std::jthread> running;
    for (std::size_t first = 0; first < std::min(lanes, ids.size()); ++first) {
      try {
        running.emplace_back(lane, first);
      } catch (const std::system_error&) {
        lane(first);
      }
    }
  }
  std::map<std::string, Result<std::string>, std::less<>> out;
  for (std::size_t i = 0; i < ids.size(); ++i) out.insert_or_assign(ids[i], std::move(read[i]));
  return out;
}

}  // namespace

Result<void> EditorState::open_project(const std::filesystem::path& path) {
  if (playing) stop_play();
  if (hooks.check_open_requirements) {
    if (auto checked = hooks.check_open_requirements(path); !checked) return std::unexpected(checked.error());
  } else if (auto checked = resource::run_project_check(path, installed_versions); !checked) {
    return std::unexpected(checked.error());
  }
  auto loaded = resource::open_project_folder(path);
  if (!loaded) return std::unexpected(loaded.error());
  // Resource paths count a leading '/' from the project folder, so an absolute main
  // scene would be read and written somewhere else inside it.
  if (const std::string& main = loaded->config.project.main_scene; !gamesys::check_scene_path(main))
    return std::unexpected(Error(fmt::format("resource path `{}` must stay inside the project", main))
                               .context("main_scene in zub.project"));

  drop_typed_fields(*this);
  // The last project's deleted files cannot come back into this one.
  forget_deleted_files();
  deleted_files_folder.reset();
  app = fresh_world(loaded->resources.root, loaded->config);
  ++world_serial;
  script_tabs.clear();
  active_script_tab.reset();
  show_script.reset();
  script_changed_on_disk.reset();
  selected.reset();
  project = std::move(*loaded);
  take_project_file_as_it_is();
  // A save killed half-way leaves its hidden temporary file; nothing else removes it.
  for (const std::string& left : resource::remove_stale_temporary_files(project->resources))
    log_console().push(core::console_level::info, "editor",
                       fmt::format("removed {}, left by a save that did not finish", left));
  // An install or uninstall killed half-way leaves its work folders in torvels/.staging.
  // Another editor working on this project's Torvels right now is left alone.
  auto cleared = torvel::clear_staging_leftovers(project->resources.root, std::chrono::milliseconds(0));
  if (!cleared)
    log_console().push(core::console_level::info, "editor",
                       fmt::format("torvels/.staging was left as it is: {}", cleared.error().chain()));
  else
    for (const std::string& line : *cleared) log_console().push(core::console_level::info, "editor", line);
  // Nothing of the previous project's scene may survive into this one, even when
  // the new main scene cannot be opened.
  scene_path.reset();
  unreadable_scene.reset();
  scene_file_seen.reset();
  scene_changed_on_disk.reset();
  current_snapshot = HistoryScene{};
  saved_snapshot = HistoryScene{};
  undo_stack.clear();
  redo_stack.clear();
  history_capture.reset();
  file_watch.reset();
  refresh_project_files(true);

  std::string main_scene = project->config.project.main_scene;
  // Something other than a file in the scene's place (a pipe, a device) is named, and
  // never taken for a missing scene that a save may create.
  if (auto checked = check_file_or_missing(project->resources, main_scene); !checked) {
    unreadable_scene = main_scene;
    return std::unexpected(checked.error().context("opening the main scene"));
  }
  if (resource::resource_exists(project->resources, main_scene)) {
    if (auto opened = open_scene(main_scene); !opened) {
      unreadable_scene = main_scene;
      return opened;
    }
  } else {
    new_scene_at(main_scene);
  }
  log_console().push(core::console_level::info, "editor", fmt::format("opened project {}", project->config.project.title));
  return {};
}

Result<void> EditorState::open_scene(std::string_view path_asked) {
  // Our own copy: the caller's view may be `scene_path` itself, which opening replaces.
  const std::string path_owned(path_asked);
  const std::string_view path = path_owned;
  if (playing) stop_play();
  if (!project) return fail("no project open");
  // The file's stamp before the read tells later whether it changed, without reading it.
  auto stamp = stamp_before_reading(project->resources, path);
  auto read = resource::read_resource_text_unchecked(project->resources, path);
  if (!read) return std::unexpected(read.error());
  // The text's hash, which later tells whether another program wrote the file, is made
  // beside the check that it is UTF-8 while the scene is staged. Staged, as the player
  // loads scenes: the records go straight into staging worlds, with no document of them
  // all on the way.
  std::size_t text_hash = 0;
  auto staged = resource::use_resource_text(
      path, *read, [&](std::string_view text) { return gamesys::stage_scene(text).context(fmt::format("in {}", path)); },
      [](Error e) { return e; }, [&](std::string_view text) { text_hash = document_hash(text); });
  if (!staged) return std::unexpected(staged.error());
  const std::size_t text_size = read->text.view().size();
  // The records are the scene's own now.
  const std::jthread letting_go = platform::let_go_aside(std::move(read->text));
  // Everything spawning can refuse is checked before the open scene is emptied.
  if (auto linked = gamesys::check_scene_links(*staged); !linked)
    return std::unexpected(std::move(linked.error()).context(fmt::format("in {}", path)));
  drop_typed_fields(*this);
  clear_scene_world(world());
  auto created = gamesys::place_scene(world(), std::move(*staged));
  if (!created) return std::unexpected(created.error());
  // The old scene's history is freed on a thread of its own while the new one is
  // captured: freeing the records of a large scene costs about as much.
  struct OldHistory {
    HistoryScene current, saved;
    std::vector<HistoryScene> undo, redo;
    SceneCapture capture;
  };
  auto old = std::make_unique<OldHistory>(OldHistory{std::exchange(current_snapshot, {}), std::exchange(saved_snapshot, {}),
                                                     std::exchange(undo_stack, {}), std::exchange(redo_stack, {}),
                                                     std::exchange(history_capture, {})});
  std::jthread releasing;
  try {
    releasing = std::jthread([old = std::move(old)]() mutable { old.reset(); });
  } catch (const std::system_error&) {
    // Freed here instead, when the lambda that holds it goes.
  }
  note_broken_loops(*this, *staged, *created, path);

  begin_scene(*this, path);
  saved_snapshot = current_snapshot;
  scene_file_seen = file_seen_of(project->resources, path, text_size, text_hash, stamp);
  frame_all();
  return {};
}

void EditorState::new_scene_at(std::string_view path_asked) {
  const std::string path_owned(path_asked);  // the view may be `scene_path`, which this replaces
  const std::string_view path = path_owned;
  drop_typed_fields(*this);
  report_error(load_snapshot(default_scene()));
  begin_scene(*this, path);
  saved_snapshot = HistoryScene{};
  scene_file_seen.reset();
  if (project) {
    // Something there that cannot be read is taken as a file changed since: a save asks.
    auto now = file_seen_now(project->resources, path);
    FileSeen unreadable;
    unreadable.exists = true;
    scene_file_seen = now ? *now : unreadable;
  }
}

Result<std::vector<Entity>> EditorState::load_snapshot(const SceneFile& document) {
  World& w = world();
  clear_scene_world(w);
  return gamesys::spawn_scene(w, document);
}

Result<std::vector<Entity>> EditorState::load_snapshot(SceneFile&& document) {
  World& w = world();
  clear_scene_world(w);
  return gamesys::spawn_scene(w, std::move(document));
}

void EditorState::refresh_project_files(bool force) {
  if (!project) {
    file_watch.reset();
    if (!project_files.empty()) ++project_files_version;
    project_files.clear();
    return;
  }
  auto now = hooks.now();
  if (!file_watch || !(file_watch->resources() == project->resources)) {
    file_watch.reset();
    file_watch = std::make_unique<resource::ProjectFileWatch>(
        project->resources, [](std::string_view path) { return path != "zub.project" && asset_kind_label(path); },
        project_files);
    ++project_files_version;
    files_refreshed_at = now;
    return;
  }
  // The system tells of every change as it is made, ours included, so a forced refresh
  // finds the files just written too.
  if (file_watch->update(project_files)) ++project_files_version;
  if (file_watch->watching()) return;
  // Without a watch, the project is listed again every 2 s off this thread.
  if (force) {
    file_watch->list_now(project_files);
    ++project_files_version;
    files_refreshed_at = now;
    return;
  }
  if (files_refreshed_at && now >= *files_refreshed_at && now - *files_refreshed_at < std::chrono::seconds(2)) return;
  files_refreshed_at = now;
  file_watch->list_in_background();
}

void EditorState::announce_model_ready(std::string_view model_path) {
  refresh_project_files(true);
  set_status(fmt::format("{} is available under Assets → Models", model_path));
}

// ---- saving

Result<void> EditorState::save_scene(DocumentOverwrite overwrite) {
  if (playing) return fail("stop the game before saving");
  if (!project) return fail("open or create a project first");
  std::string target = scene_path ? *scene_path : project->config.project.main_scene;
  // The world is empty when its file could not be read; writing it would destroy the file.
  if (unreadable_scene && *unreadable_scene == target)
    return fail("{} could not be opened, so Zub won't overwrite it", target);
  commit_typed_fields(*this);
  // The history's capture of the world, read again only where it changed since.
  HistoryScene captured = history_capture.changed(world(), world_serial, current_snapshot).value_or(current_snapshot);
  // Written while it is made.
  const auto pieces = captured.pieces();
  auto text = [&](const PutText& put) { return gamesys::write_scene_pieces(captured.version, pieces, put); };
  // Another editor or program may have written the file since it was read: never
  // replace its work without asking. A scene not yet read from `target` has nothing
  // to check against.
  std::optional<FileSeen> seen = scene_path && *scene_path == target ? scene_file_seen : std::nullopt;
  if (auto written = write_document_text(project->resources, target, text, seen, overwrite); !written) {
    if (is_changed_on_disk(written.error())) scene_changed_on_disk = target;
    return written;
  }
  saved_snapshot = std::move(captured);
  scene_path = target;
  scene_file_seen = std::move(seen);
  scene_changed_on_disk.reset();
  set_status(fmt::format("Saved {}", target));
  refresh_project_files(true);
  return {};
}

bool EditorState::scene_is_dirty() const {
  // While playing, the step taken before Play holds the edits that Stop brings back.
  return typed_fields_pending(*this) || !same_document(current_snapshot, saved_snapshot);
}

Result<void> EditorState::save_if_dirty() {
  if (!playing) commit_typed_fields(*this);
  if (playing || same_document(current_snapshot, saved_snapshot)) return {};
  return save_scene();
}

// ---- play

void EditorState::take_project_file_as_it_is() {
  project_file_seen.reset();
  if (!project) return;
  constexpr std::string_view file = "zub.project";
  if (auto text = resource::read_resource_text(project->resources, file))
    project_file_seen = file_seen_of(project->resources, file, *text);
}

void EditorState::start_play() {
  if (playing) return;
  // What is being typed belongs to the scene play starts from and comes back to, and the
  // last edit becomes a step first: it is part of what Stop restores and Save writes.
  commit_typed_fields(*this);
  sync_history(true);
  World& w = world();
  gamedata::reload_game_data(w);
  diagram::reset_diagram_runtime(w);
  SceneFile captured = capture_editor_scene(w);
  play_snapshot = PlaySnapshot{std::move(captured), position_of(w, selected)};
  app.paused = false;
  w.resource_mut<core::Time>()->elapsed = 0;
  app.startup_done = false;
  playing = true;
  game_camera = true;
  log_console().push(core::console_level::info, "editor", "▶ play");
}

void EditorState::stop_play() {
  if (!playing) return;
  World& w = world();
  script::stop_scripts(w);
  collider::reset_physics(w);
  path::reset_path_progress(w);
  audio::stop_scene_audio(w);
  diagram::reset_diagram_runtime(w);
  if (auto rigs = w.get_resource_mut<rigg::RigRuntime>()) {
    rigs->playback.clear();
    rigs->autoplay_done = false;
  }
  app.paused = true;
  w.resource_mut<core::Time>()->elapsed = 0;
  playing = false;
  game_camera = false;
  drop_typed_fields(*this);  // typed into the played world
  auto snapshot = std::move(play_snapshot);
  play_snapshot.reset();
  if (snapshot) {
    auto created = load_snapshot(snapshot->scene);
    if (!created) report_error(std::optional<Error>(created.error()));
    else selected = entity_at(*created, snapshot->selected_index);
  }
  if (auto input = w.get_resource_mut<input::Input>()) input::input_reset(*input);
  if (auto overrides = w.get_resource_mut<gamesys::InterfaceOverrides>()) *overrides = {};
  if (auto lines = w.get_resource_mut<gamesys::DebugLines>()) lines->lines.clear();
  log_console().push(core::console_level::info, "editor", "■ stop");
}

// ---- history

namespace {

// Steps the history drops are freed on a thread of their own: the records only they
// hold (a large move's shifted half of the scene) take milliseconds to free, which the
// frame that drops them need not wait for. Without a thread they are freed here.
void release_aside(std::vector<HistoryScene> dropped) {
  if (dropped.empty()) return;
  try {
    std::thread([steps = std::move(dropped)]() mutable { steps.clear(); }).detach();
  } catch (const std::system_error&) {
  }
}

}  // namespace

void EditorState::sync_history(bool settled) {
  if (!settled || playing) return;
  auto captured = history_capture.changed(world(), world_serial, current_snapshot);
  if (!captured) return;
  std::vector<HistoryScene> dropped = std::exchange(redo_stack, {});
  if (undo_stack.size() >= 200) {
    const auto oldest = undo_stack.begin() + std::ptrdiff_t(undo_stack.size() - 199);
    dropped.insert(dropped.end(), std::make_move_iterator(undo_stack.begin()), std::make_move_iterator(oldest));
    undo_stack.erase(undo_stack.begin(), oldest);
  }
  undo_stack.push_back(std::move(current_snapshot));
  current_snapshot = std::move(*captured);
  release_aside(std::move(dropped));
}

// An edit still under the pointer (a stroke, a drag) is finished first: it becomes a
// step of its own, so undo takes back exactly it and redo brings it again, and the
// tools see the history move and end it.
void EditorState::finish_pointer_edit() {
  commit_typed_fields(*this);
  sync_history(true);
  ++history_moves;
}

void EditorState::undo() {
  if (playing) return;
  finish_pointer_edit();
  if (undo_delete()) return;
  if (undo_stack.empty()) return;
  HistoryScene entry = std::move(undo_stack.back());
  undo_stack.pop_back();
  redo_stack.push_back(current_snapshot);
  restore_snapshot(std::move(entry));
}

void EditorState::redo() {
  if (playing) return;
  finish_pointer_edit();
  if (redo_stack.empty()) return;
  HistoryScene entry = std::move(redo_stack.back());
  redo_stack.pop_back();
  undo_stack.push_back(current_snapshot);
  restore_snapshot(std::move(entry));
}

void EditorState::restore_snapshot(SceneFile document) {
  HistoryScene entry(document);
  restore_snapshot(std::move(entry));
}

void EditorState::restore_snapshot(HistoryScene document) {
  // Most steps change only the entities they concern; the others keep their handles.
  if (history_capture.restore(world(), world_serial, current_snapshot, document, selected)) {
    current_snapshot = std::move(document);
    return;
  }
  auto position = position_of(world(), selected);
  auto created = load_snapshot(document.document());
  if (!created) {
    report_error(std::optional<Error>(created.error()));
    return;
  }
  selected = entity_at(*created, position);
  current_snapshot = std::move(document);
  history_capture.reset();
}

}  // namespace zub::editor
