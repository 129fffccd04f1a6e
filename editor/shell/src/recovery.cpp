#include "zub/editor/shell/recovery.hpp"

#include <algorithm>
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <new>
#include <system_error>

#include "zub/core/log.hpp"
#include "zub/diagram/graph.hpp"
#include "zub/editor/bounded_read.hpp"
#include "zub/editor/diagram_view_state.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/projects/settings.hpp"
#include "zub/editor/shell/shell_helpers.hpp"
#include "zub/editor/shell/tool_windows.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/typed_fields.hpp"
#include "zub/gamesys/scene_pieces.hpp"
#include "zub/platform/real_path.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/resource/file_read.hpp"

namespace zub::editor {

namespace fs = std::filesystem;

namespace {

auto logger() { return zub::log::get("zub_editor"); }

constexpr std::string_view project_file_name = "project.txt";

constexpr std::size_t longest_copy_name = 255;  // the system's limit on a name

// A copy whose name would pass that limit is named by a hash of its path, which then
// heads the copy on a line of its own. The encoder never starts a name with '~'.
bool named_by_hash(std::string_view name) { return name.starts_with('~'); }


// A text the document holds, copied so that another thread may write it.
UnsavedDocument text_document(std::string_view kind, std::string path, const std::string& text) {
  auto owned = std::make_shared<const std::string>(text);
  return {kind, std::move(path), document_hash(text), [owned](const PutText& put) { return put(*owned); }};
}

void unsaved_scene(EditorState& s, const EditorUi&, std::vector<UnsavedDocument>& out) {
  if (!s.project || !s.scene_is_dirty()) return;
  std::string target = s.scene_path ? *s.scene_path : s.project->config.project.main_scene;
  // What the world holds when its file could not be read is never written over it.
  if (s.unreadable_scene && *s.unreadable_scene == target) return;
  // The last history step; while playing, the one taken before Play, which Stop brings
  // back. A name or number being typed is in the world already, not yet in the step.
  auto scene = std::make_shared<HistoryScene>(s.current_snapshot);
  if (!s.playing && typed_fields_pending(s))
    if (auto captured = s.history_capture.changed(s.world(), s.world_serial, s.current_snapshot))
      *scene = std::move(*captured);
  // The steps share their unchanged leaves, which never change in place: the leaves
  // themselves tell a change, and the copy keeps them (and so their addresses) alive.
  std::uint64_t fingerprint = scene->version;
  for (const auto& branch : scene->branches())
    fingerprint = (fingerprint ^ reinterpret_cast<std::uintptr_t>(branch.get())) * 0x100000001b3ULL;
  fingerprint ^= scene->size() << 1;
  out.push_back({"scene", std::move(target), fingerprint, [scene](const PutText& put) {
                   const auto pieces = scene->pieces();
                   return gamesys::write_scene_pieces(scene->version, pieces, put);
                 }});
}

void unsaved_script_tabs(EditorState& s, const EditorUi&, std::vector<UnsavedDocument>& out) {
  for (const ScriptTab& tab : s.script_tabs)
    if (tab.dirty()) out.push_back(text_document("script tab", tab.path, tab.text));
}

void unsaved_interface(EditorState&, const EditorUi& ui, std::vector<UnsavedDocument>& out) {
  const auto& doc = ui.interface_document;
  if (doc && doc->dirty()) out.push_back(text_document("interface draft", doc->path, doc->text));
}

void unsaved_diagrams(EditorState& s, const EditorUi& ui, std::vector<UnsavedDocument>& out) {
  // A diagram is saved with each edit; one holds unsaved work only while its save fails.
  auto add = [&](const DiagramEditState& d) {
    if (!d.save_error || !d.path || d.load_error || !diagram_of_open_project(d, s)) return;
    auto text = diagram::graph_to_json(d.graph);
    if (!text) {
      out.push_back({"diagram", *d.path, 0, [error = text.error()](const PutText&) -> Result<void> {
                       return std::unexpected(error);
                     }});
      return;
    }
    out.push_back(text_document("diagram", *d.path, *text));
  };
  add(ui.diagram_view);
  for (const DiagramEditState& kept : ui.diagram_view.unsaved) add(kept);
}

void unsaved_project_settings(EditorState& s, const EditorUi&, std::vector<UnsavedDocument>& out) {
  // The key bindings are the editor's, not the project's: the copy is of zub.project.
  const ProjectSettingsWindow* window = unsaved_project_settings(s);
  if (window && window->config != window->base)
    out.push_back(text_document("project settings", std::string(projects::project_file_name),
                                project_settings_text(s, *window)));
}

bool scene_differs(const EditorState& s, const EditorUi*) { return s.scene_is_dirty(); }
bool script_tabs_differ(const EditorState& s, const EditorUi*) {
  return std::any_of(s.script_tabs.begin(), s.script_tabs.end(), [](const ScriptTab& t) { return t.dirty(); });
}
bool interface_differs(const EditorState&, const EditorUi* ui) {
  return ui && ui->interface_document && ui->interface_document->dirty();
}
bool diagrams_differ(const EditorState&, const EditorUi* ui) { return ui && diagram_documents_unsaved(ui->diagram_view); }
bool project_settings_differ(const EditorState& s, const EditorUi*) { return unsaved_project_settings(s) != nullptr; }

std::string could_not_save(std::string_view path, const Error& why) {
  return fmt::format("Couldn't save {}: {}", path, why.chain());
}

void save_scene_document(EditorState& s, EditorUi&, std::vector<std::string>& unsaved) {
  if (!s.scene_is_dirty()) return;
  if (auto saved = s.save_scene(); !saved) {
    s.report_error(saved);
    unsaved.push_back(could_not_save(s.scene_display_path(), saved.error()));
  }
}

void save_script_tabs(EditorState& s, EditorUi&, std::vector<std::string>& unsaved) {
  for (std::size_t i = 0; i < s.script_tabs.size(); ++i) {
    if (!s.script_tabs[i].dirty()) continue;
    if (!s.save_script_tab(i))
      unsaved.push_back(fmt::format("Couldn't save {}: {}", s.script_tabs[i].path,
                                    s.script_tabs[i].save_error.value_or("not written")));
  }
}

void save_interface(EditorState& s, EditorUi& ui, std::vector<std::string>& unsaved) {
  auto& doc = ui.interface_document;
  if (!doc || !doc->dirty()) return;
  if (auto saved = save_interface_document(*doc, s); !saved) {
    s.report_error(saved);
    unsaved.push_back(could_not_save(doc->path, saved.error()));
  }
}

void save_diagrams(EditorState& s, EditorUi& ui, std::vector<std::string>& unsaved) {
  for (std::string& line : save_diagram_documents(ui.diagram_view, s)) unsaved.push_back(std::move(line));
}

void save_project_settings_document(EditorState& s, EditorUi&, std::vector<std::string>& unsaved) {
  if (auto failed = save_project_settings_draft(s)) unsaved.push_back(std::move(*failed));
}

// The world and the script tabs go with the project's open itself.
void forget_with_the_world(EditorState&, EditorUi&) {}
void forget_interface(EditorState&, EditorUi& ui) { ui.interface_document.reset(); }
void forget_diagrams(EditorState&, EditorUi& ui) {
  DiagramEditState fresh;
  fresh.history_budget = ui.diagram_view.history_budget;
  ui.diagram_view = std::move(fresh);
}
void forget_project_settings(EditorState&, EditorUi& ui) { close_tool_window(ui, ToolWindowKind::ProjectSettings); }

constexpr OpenDocumentKind kinds[] = {
    {"scene", unsaved_scene, scene_differs, save_scene_document, forget_with_the_world, false},
    {"script tab", unsaved_script_tabs, script_tabs_differ, save_script_tabs, forget_with_the_world},
    {"interface draft", unsaved_interface, interface_differs, save_interface, forget_interface},
    {"diagram", unsaved_diagrams, diagrams_differ, save_diagrams, forget_diagrams},
    {"project settings", unsaved_project_settings, project_settings_differ, save_project_settings_document,
     forget_project_settings},
};

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ULL;
  return h;
}

fs::path real_or_absolute(const fs::path& path) {
  if (auto real = platform::real_path(path)) return *real;
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute.lexically_normal();
}

Result<std::string> text_of(const UnsavedDocument& doc) {
  std::string text;
  auto made = doc.text([&](std::string_view piece) -> Result<void> {
    try {
      text.append(piece);
    } catch (const std::bad_alloc&) {
      return fail("not enough memory for the recovery copy of {}", doc.path);
    } catch (const std::length_error&) {
      return fail("not enough memory for the recovery copy of {}", doc.path);
    }
    return {};
  });
  if (!made) return std::unexpected(made.error());
  return text;
}

// One round of the writer, made on the interface thread and carried out on its own.
struct CopyJob {
  fs::path folder, root;
  std::vector<UnsavedDocument> writes;
  std::vector<std::string> removals;  // project paths whose copies go
};
struct CopyDone {
  std::string path;
  std::uint64_t fingerprint = 0;
  std::optional<std::string> failure;
};

// What this run wrote: only these copies are ever removed by it without the user's word.
struct CopiesKept {
  fs::path folder;
  std::map<std::string, std::uint64_t, std::less<>> written;  // project path -> fingerprint of its copy
  std::optional<std::chrono::steady_clock::time_point> last;
  std::optional<std::string> last_failure;  // logged once per reason
  std::future<std::vector<CopyDone>> running;
  // The texts last copied, kept so that what a fingerprint was taken of stays alive
  // (a scene's leaves, by their addresses).
  std::map<std::string, std::function<Result<void>(const PutText&)>, std::less<>> copied;
};

CopiesKept& copies_kept() {
  static CopiesKept kept;
  return kept;
}

Result<void> prepare_folder(const fs::path& folder, const fs::path& root) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("creating {}: {}", folder.string(), ec.message());
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (fs::exists(folder / project_file_name, ec)) return {};
  if (auto named = platform::replace_file(folder / project_file_name, root.string() + "\n", 0600); !named)
    return fail("writing {}: {}", (folder / project_file_name).string(), named.error().message());
  return {};
}

// The writer's rounds and the held close's last one never write at once.
std::mutex& copy_writes() {
  static std::mutex writes;
  return writes;
}

std::vector<CopyDone> carry_out(const CopyJob& job) {
  std::lock_guard lock(copy_writes());
  std::vector<CopyDone> done;
  for (const UnsavedDocument& doc : job.writes) {
    CopyDone d{doc.path, doc.fingerprint, std::nullopt};
    auto text = text_of(doc);
    Result<void> written = text ? prepare_folder(job.folder, job.root) : std::unexpected(text.error());
    if (written) {
      const std::string name = recovery_file_name(doc.path);
      const fs::path copy = job.folder / name;
      if (named_by_hash(name)) text->insert(0, doc.path + "\n");
      if (auto replaced = platform::replace_file(copy, *text, 0600); !replaced)
        written = fail("writing {}: {}", copy.string(), replaced.error().message());
    }
    if (!written) d.failure = written.error().chain();
    done.push_back(std::move(d));
  }
  std::error_code ec;
  for (const std::string& path : job.removals) fs::remove(job.folder / recovery_file_name(path), ec);
  return done;
}

// Takes in the outcome of the round under way; `wait`: also when it is not done yet.
void take_finished(CopiesKept& kept, bool wait) {
  if (!kept.running.valid()) return;
  if (!wait && kept.running.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  for (CopyDone& d : kept.running.get()) {
    if (!d.failure) {
      kept.written[d.path] = d.fingerprint;
      continue;
    }
    if (kept.last_failure != d.failure) logger()->warn("no recovery copy of {}: {}", d.path, *d.failure);
    kept.last_failure = std::move(d.failure);
  }
}

void remove_written(CopiesKept& kept) {
  take_finished(kept, true);
  std::error_code ec;
  for (const auto& [path, fingerprint] : kept.written) fs::remove(kept.folder / recovery_file_name(path), ec);
  kept.written.clear();
  kept.copied.clear();
}

bool offered(const UnsavedDocument& doc) {
  const std::vector<RecoveryOffer>& offers = recovery_offers();
  return std::any_of(offers.begin(), offers.end(), [&](const RecoveryOffer& o) { return o.path == doc.path; });
}

// The last snapshot, handed from the interface thread to the close watch's.
struct Snapshot {
  std::optional<CopyJob> job;
  std::vector<std::string> lost;
};
struct SnapshotSlot {
  std::mutex mutex;
  Snapshot snapshot;
};
SnapshotSlot& snapshot_slot() {
  static SnapshotSlot slot;
  return slot;
}

void publish_snapshot(Snapshot snapshot) {
  SnapshotSlot& slot = snapshot_slot();
  Snapshot old;
  {
    std::lock_guard lock(slot.mutex);
    std::swap(old, slot.snapshot);
    slot.snapshot = std::move(snapshot);
  }
  // `old` (and the scene steps it holds) goes outside the lock.
}

}  // namespace

std::span<const OpenDocumentKind> open_document_kinds() { return kinds; }

std::vector<std::string> save_open_documents(EditorState& state, EditorUi& ui, DocumentsSaved which) {
  std::vector<std::string> unsaved;
  for (const OpenDocumentKind& kind : kinds) {
    if (which != DocumentsSaved::all && !kind.read_by_play) continue;
    if (kind.save) {
      kind.save(state, ui, unsaved);
      continue;
    }
    // A kind that cannot save yet: its documents count as unsaved, and keep their copies.
    std::vector<UnsavedDocument> open;
    kind.unsaved(state, ui, open);
    for (const UnsavedDocument& doc : open) unsaved.push_back(fmt::format("Couldn't save {}: not written", doc.path));
  }
  return unsaved;
}

void forget_open_documents(EditorState& state, EditorUi& ui) {
  for (const OpenDocumentKind& kind : kinds) kind.forget(state, ui);
}

std::vector<UnsavedDocument> unsaved_documents(EditorState& state, const EditorUi& ui) {
  std::vector<UnsavedDocument> out;
  for (const OpenDocumentKind& kind : kinds) kind.unsaved(state, ui, out);
  return out;
}

fs::path recovery_folder(const fs::path& settings, const fs::path& project_root) {
  const std::string real = real_or_absolute(project_root).string();
  return settings / "recovery" / fmt::format("{:016x}", fnv1a(real));
}

namespace {

// A project path as the writer names one: inside the project, no control character.
bool copy_path_allowed(std::string_view path) {
  if (path.empty() || path.starts_with('/')) return false;
  // A NUL would end the name early for the system; no project file holds a control character.
  if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) return false;
  for (const auto& part : fs::path(path))
    if (part == ".." || part == "." || part.empty()) return false;
  return true;
}

// The path at the head of a copy named by its hash, when it is the one the name is made of.
std::optional<std::string> path_heading_copy(const fs::path& copy, std::string_view name) {
  auto text = read_bounded_file(copy, resource::max_resource_file_bytes);
  if (!text) return std::nullopt;
  const auto line_end = text->find('\n');
  if (line_end == std::string::npos) return std::nullopt;
  std::string path = text->substr(0, line_end);
  if (!copy_path_allowed(path) || recovery_file_name(path) != name) return std::nullopt;
  return path;
}

}  // namespace

std::string recovery_file_name(std::string_view path) {
  std::string name;
  for (unsigned char c : path) {
    // A leading dot too: names starting with one are the writes' temporary siblings.
    const bool dot = c == '.' && !name.empty();
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || dot || c == '_' || c == '-')
      name += char(c);
    else
      name += fmt::format("%{:02X}", c);
  }
  if (name.size() > longest_copy_name) return fmt::format("~{:016x}", fnv1a(path));
  return name;
}

std::optional<std::string> path_of_recovery_file(std::string_view name) {
  if (name.empty() || name.starts_with('.') || name == project_file_name) return std::nullopt;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string path;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      path += name[i];
      continue;
    }
    if (i + 2 >= name.size()) return std::nullopt;
    const int hi = hex(name[i + 1]), lo = hex(name[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    path += char(hi * 16 + lo);
    i += 2;
  }
  // Only a path inside the project, as the writer names one.
  if (!copy_path_allowed(path) || recovery_file_name(path) != name) return std::nullopt;
  return path;
}

void keep_recovery_copies(EditorState& state, const EditorUi& ui, const std::optional<fs::path>& settings,
                          bool now_anyway) {
  CopiesKept& kept = copies_kept();
  take_finished(kept, now_anyway);
  if (kept.running.valid()) return;  // one round at a time, in order
  const auto now = std::chrono::steady_clock::now();
  if (!now_anyway && kept.last && now - *kept.last < recovery_interval) return;
  kept.last = now;
  if (!settings || !state.project || state.project->resources.pack) {
    remove_written(kept);
    return;
  }
  CopyJob job;
  job.root = real_or_absolute(state.project->resources.root);
  job.folder = recovery_folder(*settings, job.root);
  if (job.folder != kept.folder) {
    // Another project opened: the last one's work was saved or given up by then.
    remove_written(kept);
    kept.folder = job.folder;
  }
  std::vector<UnsavedDocument> docs = unsaved_documents(state, ui);
  for (UnsavedDocument& doc : docs) {
    // A copy the user has not answered for stays as the last run left it.
    if (offered(doc)) continue;
    auto at = kept.written.find(doc.path);
    if (at != kept.written.end() && at->second == doc.fingerprint) continue;
    kept.copied[doc.path] = doc.text;
    job.writes.push_back(std::move(doc));
  }
  // Saved or reverted since its copy: the copy goes.
  for (auto it = kept.written.begin(); it != kept.written.end();) {
    const bool open = std::any_of(docs.begin(), docs.end(), [&](const UnsavedDocument& d) { return d.path == it->first; });
    if (open) {
      ++it;
      continue;
    }
    job.removals.push_back(it->first);
    kept.copied.erase(it->first);
    it = kept.written.erase(it);
  }
  if (job.writes.empty() && job.removals.empty()) return;
  if (now_anyway) {
    kept.running = std::async(std::launch::deferred, carry_out, std::move(job));
    take_finished(kept, true);
    return;
  }
  kept.running = std::async(std::launch::async, carry_out, std::move(job));
}

void finish_recovery_copies() { take_finished(copies_kept(), true); }

void drop_recovery_copies() {
  CopiesKept& kept = copies_kept();
  remove_written(kept);
  publish_snapshot({std::nullopt, {"the unsaved work was given up"}});
}

void snapshot_open_documents(EditorState& state, const EditorUi& ui, const std::optional<fs::path>& settings) {
  Snapshot snapshot;
  std::vector<UnsavedDocument> docs = unsaved_documents(state, ui);
  const bool copies = settings && state.project && !state.project->resources.pack;
  if (copies && !docs.empty()) {
    CopyJob job;
    job.root = real_or_absolute(state.project->resources.root);
    job.folder = recovery_folder(*settings, job.root);
    snapshot.job = std::move(job);
  }
  for (UnsavedDocument& doc : docs) {
    if (!copies) snapshot.lost.push_back(fmt::format("{} {} has no recovery copy (no settings folder)", doc.kind, doc.path));
    else if (offered(doc))
      snapshot.lost.push_back(fmt::format("{} {}: only the copy of an earlier run is kept", doc.kind, doc.path));
    else snapshot.job->writes.push_back(std::move(doc));
  }
  publish_snapshot(std::move(snapshot));
}

SnapshotKept keep_snapshot_copies() {
  Snapshot snapshot;
  {
    SnapshotSlot& slot = snapshot_slot();
    std::lock_guard lock(slot.mutex);
    std::swap(snapshot, slot.snapshot);
  }
  SnapshotKept out;
  out.lost = std::move(snapshot.lost);
  if (!snapshot.job) return out;
  out.folder = snapshot.job->folder;
  for (CopyDone& d : carry_out(*snapshot.job)) {
    if (d.failure) out.lost.push_back(fmt::format("no recovery copy of {}: {}", d.path, *d.failure));
    else out.kept.push_back(std::move(d.path));
  }
  return out;
}

std::vector<RecoveryOffer>& recovery_offers() {
  static std::vector<RecoveryOffer> offers;
  return offers;
}

bool& recovery_card_hidden() {
  static bool hidden = false;
  return hidden;
}

void find_recovery_copies(const EditorState& state, const std::optional<fs::path>& settings) {
  std::vector<RecoveryOffer>& offers = recovery_offers();
  offers.clear();
  recovery_card_hidden() = false;
  if (!settings || !state.project || state.project->resources.pack) return;
  const fs::path root = real_or_absolute(state.project->resources.root);
  const fs::path folder = recovery_folder(*settings, root);
  // The folder is this project's only when it names it (two paths may share a hash).
  auto named = read_bounded_file(folder / project_file_name, settings_file_limit);
  if (!named || *named != root.string() + "\n") return;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    if (!it->is_regular_file(kind_ec) || it->is_symlink(kind_ec)) continue;
    const std::string name = it->path().filename().string();
    if (platform::is_replace_sibling(name)) continue;
    auto path = path_of_recovery_file(name);
    if (!path && named_by_hash(name)) path = path_heading_copy(it->path(), name);
    if (!path) continue;
    const auto copied = fs::last_write_time(it->path(), kind_ec);
    if (kind_ec) continue;
    std::error_code file_ec;
    const auto saved = fs::last_write_time(root / *path, file_ec);
    if (!file_ec && saved >= copied) continue;  // the file is as new: nothing to offer
    offers.push_back({std::move(*path), it->path()});
  }
  std::sort(offers.begin(), offers.end(), [](const RecoveryOffer& a, const RecoveryOffer& b) { return a.path < b.path; });
}

Result<void> restore_recovery_copy(EditorState& state, EditorUi& ui, const RecoveryOffer& offer) {
  if (!state.project) return fail("open or create a project first");
  const std::string main = state.scene_path ? *state.scene_path : state.project->config.project.main_scene;
  const bool open_scene = offer.path == main;
  const std::optional<std::size_t> tab = state.script_tab_of(offer.path);
  const bool settings = offer.path == projects::project_file_name;
  // Restoring over newer edits would lose them.
  if ((open_scene && state.scene_is_dirty()) || (tab && state.script_tabs[*tab].dirty()) ||
      (settings && unsaved_project_settings(state)))
    return fail("{} has changes of this run: save or undo them before restoring", offer.path);
  auto text = read_bounded_file(offer.copy, resource::max_resource_file_bytes);
  if (!text) return std::unexpected(text.error().context(fmt::format("restoring {}", offer.path)));
  if (named_by_hash(offer.copy.filename().string())) text->erase(0, text->find('\n') + 1);  // the path's line
  std::optional<FileSeen> seen;
  if (auto written = write_document_text(state.project->resources, offer.path, *text, seen, DocumentOverwrite::confirmed);
      !written)
    return std::unexpected(written.error().context(fmt::format("restoring {}", offer.path)));
  if (open_scene)
    if (auto reopened = change_open_scene(state, ui, offer.path, SceneChange::reload); !reopened) return reopened;
  if (settings)
    if (auto reread = projects::reload_project_config(state); !reread) return reread;
  if (tab) {
    ScriptTab& t = state.script_tabs[*tab];
    t.text = *text;
    t.saved_text = *text;
    t.seen = seen;
  }
  std::error_code ec;
  fs::remove(offer.copy, ec);
  state.set_status_owned(fmt::format("Restored {}", offer.path));
  return {};
}

void discard_recovery_copy(const RecoveryOffer& offer) {
  std::error_code ec;
  fs::remove(offer.copy, ec);
}

}  // namespace zub::editor
