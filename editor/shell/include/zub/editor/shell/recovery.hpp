#pragma once
// Recovery copies: the text of every open document that differs from its file, written
// within two seconds of a change to a folder of the project's own in the settings
// folder, so that a kill, a crash or a power cut loses at most those two seconds. The
// next open of the project offers each copy newer than its file (Restore or Discard);
// nothing is restored or deleted without the user's word.
//
//   settings/recovery/<16 hex digits of the project's real path>/project.txt  the project root
//   settings/recovery/<…>/scripts%2Fa.x                                        the text of scripts/a.x
//   settings/recovery/<…>/~<16 hex digits>      a path whose name would be too long: the path's line, then the text

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/editor/documents.hpp"
#include "zub/editor/editor_ui.hpp"

namespace zub::editor {

struct EditorState;
struct EditorUi;

// One open document that holds work its file does not: its project path and its text,
// made exactly as its save writes it. `text` owns what it reads, so that it may be made
// on another thread; `fingerprint` tells cheaply whether it changed since the last copy.
struct UnsavedDocument {
  std::string_view kind;
  std::string path;
  std::uint64_t fingerprint = 0;
  std::function<Result<void>(const PutText&)> text;
};

// Every kind of document the editor keeps open, each with the documents of that kind
// that differ from their files now. A new kind is one row.
struct OpenDocumentKind {
  std::string_view name;
  void (*unsaved)(EditorState& state, const EditorUi& ui, std::vector<UnsavedDocument>& out);
  // Whether any document of the kind differs from its file, told without making texts.
  // Without `ui` only kinds the state holds answer.
  bool (*differs)(const EditorState& state, const EditorUi* ui);
  // Writes every document of the kind that differs from its file, each checked against
  // the file as read; a line ("Couldn't save <path>: <reason>") for each that could not
  // be, which keeps its recovery copy. One failure never stops the others.
  void (*save)(EditorState& state, EditorUi& ui, std::vector<std::string>& unsaved);
  // Gives up the kind's documents once their project is no longer open, saved or not:
  // none of them may stay to be written into the project that follows.
  void (*forget)(EditorState& state, EditorUi& ui);
  // Whether Play reads the kind's files (a scene is played from the world itself).
  bool read_by_play = true;
};
std::span<const OpenDocumentKind> open_document_kinds();
// Saves the documents of every kind (or of those Play reads), as each kind's `save`.
std::vector<std::string> save_open_documents(EditorState& state, EditorUi& ui, DocumentsSaved which);
// Every kind's `forget`, as a project closes.
void forget_open_documents(EditorState& state, EditorUi& ui);
std::vector<UnsavedDocument> unsaved_documents(EditorState& state, const EditorUi& ui);

// The project's folder of copies; none without a settings folder.
std::filesystem::path recovery_folder(const std::filesystem::path& settings, const std::filesystem::path& project_root);
// A copy's file name for a project path, and back (none for a name no copy has).
std::string recovery_file_name(std::string_view path);
std::optional<std::string> path_of_recovery_file(std::string_view name);

inline constexpr std::chrono::milliseconds recovery_interval{1000};

// Writes the copy of each document that changed since its last copy and removes the
// copies of those saved since, at most once per `recovery_interval`, on a thread of its
// own. `now_anyway`: at once, and finished on return (the close's last look).
void keep_recovery_copies(EditorState& state, const EditorUi& ui, const std::optional<std::filesystem::path>& settings,
                          bool now_anyway = false);
// The user chose to lose the unsaved work: the copies this run wrote go with it.
void drop_recovery_copies();
// Waits for the round under way, if any.
void finish_recovery_copies();

// The open documents as they stand, taken on the interface thread between frames for a
// close that cannot wait for the frame loop (a frame held up in the driver): the copies
// are then written from this, never from the live state.
void snapshot_open_documents(EditorState& state, const EditorUi& ui,
                             const std::optional<std::filesystem::path>& settings);
struct SnapshotKept {
  std::vector<std::string> kept;  // project paths whose copies now hold the snapshot
  std::optional<std::filesystem::path> folder;
  std::vector<std::string> lost;  // lines naming work no copy holds
};
// Writes the copies of the last snapshot, on any thread, after the round under way.
SnapshotKept keep_snapshot_copies();

// A copy found when the project opened, newer than its file (or with no file left).
struct RecoveryOffer {
  std::string path;
  std::filesystem::path copy;
};
// Looks for copies of the project just opened; the card offers them.
void find_recovery_copies(const EditorState& state, const std::optional<std::filesystem::path>& settings);
std::vector<RecoveryOffer>& recovery_offers();
// Set by the card's Later: the offers stay (and their copies untouched) but the card
// does not show again until the next open.
bool& recovery_card_hidden();
// Restore: the copy's text becomes the file's (the open scene read again) and the copy goes.
Result<void> restore_recovery_copy(EditorState& state, EditorUi& ui, const RecoveryOffer& offer);
// Discard: the copy goes, the file stays.
void discard_recovery_copy(const RecoveryOffer& offer);

}  // namespace zub::editor
