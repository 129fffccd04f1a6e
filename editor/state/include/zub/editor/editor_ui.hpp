#pragma once
// EditorUi: the interface state of the main window (docks, views, what the main
// view shows, the open interface document), never written to disk; and the
// InterfaceDocument being edited, with its bounded text history.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "zub/resource/file_cache.hpp"
#include "zub/core/error.hpp"
#include "zub/editor/asset_kinds.hpp"
#include "zub/editor/asset_preview.hpp"
#include "zub/editor/diagram_view_state.hpp"
#include "zub/editor/state.hpp"
#include "zub/shadow/plan.hpp"
#include "zub/xui/doc.hpp"

namespace zub::editor {

// A move or resize of the canvas in progress: the element and its values at the press.
struct InterfaceDrag {
  std::string path;
  float x = 0, y = 0, width = 0, height = 0;
  // Set by an undo or redo during the drag, which first made it a step of its own: the
  // held button moves nothing more until it is let go.
  bool ended = false;
};

// An included document, parsed once per file however it is named, and again when the
// file changes.
struct IncludedInterface {
  std::optional<xui::Element> root;
  std::string error;  // the path first asked for, ": " and the reason, when `root` is none
};

// A sprite of the canvas, decoded once per file and again when the file changes. The
// texture is the UI painter's; `keep_alive` holds it while the entry lives.
struct SpriteCacheEntry {
  std::optional<std::string> error;  // the path, ": " and the reason
  std::uint32_t width = 0, height = 0;
  std::uint64_t texture = 0;  // 0: decoded but not uploaded (no painter)
  std::shared_ptr<void> keep_alive;
};

struct InterfaceDocument {
  std::string path;
  std::string text;
  std::string saved_text;
  std::optional<FileSeen> seen;  // the file as read or last saved; none: taken from saved_text
  // The project it was read from (its world serial): never written into another one.
  std::optional<std::uint64_t> project_serial;
  // A save found the file written by someone else since: the question (Overwrite / Reload).
  bool changed_on_disk = false;
  std::vector<std::string> undo;  // oldest first, at most 64
  std::vector<std::string> redo;  // oldest first
  std::optional<xui::Element> tree;
  std::optional<std::string> parse_error;
  std::optional<std::string> selected_path;  // "root", then "." and a child index per level
  std::map<std::string, std::string> element_cache;  // emptied whenever the tree is rebuilt
  bool source_tab = false;
  bool live_preview = false;
  // The canvas: the latest include or sprite failure of the pass, the drag under way,
  // the classes Live Preview added per element path, and the per-document caches.
  std::optional<std::string> canvas_error;
  std::optional<InterfaceDrag> drag;
  std::map<std::string, std::vector<std::string>> live_classes;  // a LogicClasses
  // By file: an include's tree does not depend on the name it was reached by (the
  // includes inside it resolve against this document's folder, not its own). Shared so
  // that a pass keeps the trees it walks while a later name finds the file changed.
  resource::FileCache<std::shared_ptr<const IncludedInterface>> include_cache;
  resource::FileCache<SpriteCacheEntry> texture_cache;  // by file, however a document names it

  bool dirty() const { return text != saved_text; }
};

inline constexpr std::size_t interface_undo_limit = 64;

// Reads and parses a document ("open a project first" without a project; a document
// that does not parse opens with `parse_error` set).
Result<InterfaceDocument> load_interface_document(EditorState& state, std::string_view path);
// Refuses (unless confirmed) to write over a file someone else wrote since it was read,
// with `changed_on_disk` set.
Result<void> save_interface_document(InterfaceDocument& doc, EditorState& state,
                                     DocumentOverwrite overwrite = DocumentOverwrite::ask);
void push_interface_undo(InterfaceDocument& doc, std::string previous);
void commit_interface_tree(InterfaceDocument& doc);
// Only while editable (no parse error, Canvas view, Live Preview off) with a selection.
void delete_selected_element(InterfaceDocument& doc);
void interface_undo(InterfaceDocument& doc);
void interface_redo(InterfaceDocument& doc);
void reparse_interface_document(InterfaceDocument& doc);
// "Restore the last saved source": the replaced text becomes one undo step.
void revert_interface_document(InterfaceDocument& doc);
// The same back to the file as it is now, which someone else may have written since it
// was read: what shows as clean is what the file holds.
void revert_interface_document(InterfaceDocument& doc, EditorState& state);
// The element a path names: "root", then a decimal child index (an optional leading
// "+") per "."-separated part; none for anything else or an index out of range.
xui::Element* element_at_path(xui::Element& root, std::string_view path);
const xui::Element* element_at_path(const xui::Element& root, std::string_view path);

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct RenameRequest {
  std::string path;
  std::string name;
  bool select_all = true;  // the name field takes focus with its text selected, once
  std::string first_name;  // the name the dialog opened with: anything else was typed
};

// The new-asset dialog's request: what to create and the name typed so far.
enum class NewAssetKind : std::uint8_t { script = 0, scene = 1, interface = 2 };
struct NewAssetRequest {
  NewAssetKind kind = NewAssetKind::script;
  std::string name;
  bool focus = true;  // the name field takes focus once
};

// Where a switch that found work it could not save goes once the user chooses to lose
// that work.
struct RefusedSwitch {
  enum class To : std::uint8_t { project, new_project, scene };
  To to = To::project;
  std::filesystem::path path;  // the project folder or the scene; none for a new project
};

// Blocking or window-level work a panel asks for; the frame carries the queue
// out after painting, in order.
struct EditorRequest {
  enum class Kind : std::uint8_t {
    open_project_dialog,    // pick a folder, then switch to it
    switch_project,         // `path`
    import_files_dialog,    // pick files, then import them
    import_publisher_key,   // pick a key file, then copy it into the settings folder
    save_theme,             // `flag`: light
    open_link,              // `text`: http or https address
    wizard_parent_dialog,   // pick the new-project wizard's parent folder
    create_project,         // the new-project wizard's create request
    export_folder_dialog,   // pick the export window's output folder
    store_image_dialog,     // pick an image for the store listing; `flag`: the cover art
    close_without_saving,   // end the run although the close found work it could not save
    switch_without_saving,  // go on to EditorUi::refused_switch, losing what close_refused lists
  };
  Kind kind = Kind::open_project_dialog;
  std::filesystem::path path;
  std::string text;
  bool flag = false;
};

// Asked in the editor when no native file dialog can be shown: the path typed so far
// and the request it completes (its `path` is filled from the text).
struct PathPrompt {
  std::string title;
  EditorRequest request;
  std::string text;
  bool focus = true;
};

// The seven views, in menu order; the number is what toggle_view takes.
// What a save of the open documents covers: all of them (the close, a project switch,
// an export), or those whose files Play reads (the scene is played from the world).
enum class DocumentsSaved : std::uint8_t { all, read_by_play };
using SaveOpenDocuments = std::vector<std::string> (*)(EditorState&, EditorUi&, DocumentsSaved);

enum class View : std::uint8_t { objects, assets, inspector, diagram, game_view, console, quib };

// The Assets view's categories, kept while the project's files and the search stay as
// they were, so that an idle frame does not sort the whole project again.
struct AssetListing {
  ProjectFilesStamp stamp;
  bool searching = false;
  std::string query;
  bool made = false;
  // The files the categories' views point into: a tile's action may list the project's
  // files again while they are drawn.
  std::vector<std::string> files;
  std::vector<std::pair<const AssetKind*, std::vector<std::string_view>>> categories;
};

struct EditorUi {
  bool left_dock_open = true;
  bool objects_open = true;
  bool assets_open = true;
  bool left_dock_on_assets = false;
  bool pointer_over_assets = false;  // over the Assets view in the last frame
  std::shared_ptr<AssetListing> asset_listing = std::make_shared<AssetListing>();
  bool inspector_open = true;
  bool main_view_open = true;
  bool game_input_captured = false;
  bool preview_mode = false;
  bool help_open = false;
  std::optional<bool> diagram_in_main;
  bool windows_suppressed = false;
  Rect main_view_rect;
  bool main_view_hovered = false;
  bool main_view_dragging = false;
  std::optional<Entity> last_selection;
  std::optional<PreviewTab> open_tab;
  std::optional<std::string> preview_path;
  std::optional<InterfaceDocument> interface_document;
  DiagramEditState diagram_view;
  std::optional<RenameRequest> rename_request;
  std::optional<std::string> rename_error;  // shown in the rename window
  std::optional<NewAssetRequest> new_asset;  // none: the new-asset dialog is closed
  std::vector<std::filesystem::path> recent_projects;
  std::vector<std::filesystem::path> other_projects;
  std::string gpu_name;
  // The sizes the scene viewport and the camera preview inset want their targets to have.
  std::array<std::uint32_t, 2> viewport_size{0, 0};
  std::array<std::uint32_t, 2> camera_preview_size{0, 0};
  std::optional<Entity> camera_preview;  // the camera the preview inset shows
  // The UI painter's texture handles of the two view targets.
  std::optional<std::uint64_t> viewport_texture;
  std::optional<std::uint64_t> camera_preview_texture;
  float fps = 0;
  std::uint64_t console_seen_errors = 0;
  // The world the seen count belongs to; a replaced world starts the count over.
  std::uint64_t console_seen_world = 0;
  // The shadow-volume figures of the last Scene View pass, when the renderer gave them.
  std::optional<shadow::ShadowVolumeStats> shadow_report;
  bool assistant_just_opened = false;
  // The header's search text (the hierarchy filters by it too) and its kind filter, 0 to 6.
  std::string search_query;
  std::uint8_t search_kind = 0;
  // Hierarchy rows folded shut.
  std::unordered_set<Entity> collapsed_entities;
  // Interface element rows folded shut, by element path.
  std::set<std::string, std::less<>> collapsed_element_paths;

  // Carried out by the frame after painting.
  std::vector<EditorRequest> requests;
  std::optional<PathPrompt> path_prompt;
  // Files dropped onto the window since the last frame, with the pointer then.
  std::vector<std::filesystem::path> dropped_files;
  // Tool-window states; each kind is open while its state is set.
  std::optional<std::string> delete_confirm_path;
  std::optional<std::string> delete_error;  // shown in the delete window
  // What still names the file the delete window asks about, found once when it opens.
  std::optional<std::string> delete_users_of;
  std::vector<std::string> delete_users;
  bool project_settings_open = false;
  bool torvel_manager_open = false;
  bool hook_manager_open = false;
  bool wizard_open = false;
  // Set when closing (or a switch) found work it could not save: a line for each, with
  // the reason. The window stays open until the user closes without saving or closes again.
  std::optional<std::vector<std::string>> close_refused;
  // The script tab whose × found unsaved edits: the close asks Save, Close without
  // saving or Keep editing first.
  std::optional<std::string> closing_script_tab;
  // Set with close_refused when a switch (of project or scene), not the close, found it.
  std::optional<RefusedSwitch> refused_switch;
  // The text fields asked for (object and asset names, a new asset's name, a typed path,
  // the node search) that were open at the last look, one bit each.
  std::uint32_t fields_asked = 0;
  // The editor's list of open documents, saved (set by the shell, which keeps the list);
  // a line for each that could not be saved.
  SaveOpenDocuments save_open_documents = nullptr;
};

EditorUi new_editor_ui(std::vector<std::filesystem::path> recent, std::vector<std::filesystem::path> other);

// Refuses to hide the last open view ("Keep at least one view open.").
void toggle_view(EditorUi& ui, EditorState& state, View view);
std::uint32_t open_view_count(const EditorUi& ui, const EditorState& state);
bool assistant_available(const EditorState& state);
void hide_main_view_effects(EditorUi& ui);
void open_in_main_view(EditorUi& ui, EditorState& state, std::string_view path);
// The one way a document comes into the interface editor, whoever asks (Assets, search,
// New → Interface…): the open one when it is that path; refused with a status while
// another one has unsaved edits; a load error goes to report_error and changes nothing.
// True when the document at `path` shows.
bool open_interface_document(EditorState& state, EditorUi& ui, std::string_view path);
// Whether another document may take the open one's place (false, with the status, while
// it has unsaved edits).
bool interface_document_replaceable(EditorState& state, const EditorUi& ui, std::string_view path);
void show_scene_in_main_view(EditorUi& ui, EditorState& state);
void begin_asset_rename(EditorUi& ui, std::string_view path);
// The main view back on the scene: the interface editor closed (unsaved edits are the
// caller's to keep), the preview left with the sound it played, the diagram view back.
void leave_main_view_documents(EditorState& state, EditorUi& ui);
// How the open scene is replaced.
enum class SceneChange : std::uint8_t {
  open,      // another scene file; the open scene's edits are saved first
  make_new,  // a new scene at the path, written at once; the open scene's edits saved first
  // By the user's word, losing the open scene's edits:
  open_without_saving,  // another scene file (the card's "Open without saving")
  reload,               // the file read again (Reload, a restored recovery copy)
};
// The one way the open scene is replaced, whoever asks (Assets, search, New → Scene…, a
// card). While playing it is refused ("Stop the game before switching scenes."): the
// world before Play holds edits that only Stop brings back. A save that fails keeps the
// scene and asks with the close's card (Keep editing, or open without saving). The error
// of what stopped it; also in the status line.
Result<void> change_open_scene(EditorState& state, EditorUi& ui, std::string_view path, SceneChange change);

// Play, with what it reads from files saved first: refused (with the reason) while any
// of them could not be saved, so the game never runs other text than the editor shows.
void start_play(EditorState& state, EditorUi& ui);
// What an export ships, saved first: the first line of what could not be, or nothing.
std::optional<Error> save_before_export(EditorState& state, EditorUi& ui);

}  // namespace zub::editor
