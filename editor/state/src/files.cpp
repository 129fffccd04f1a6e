// Renaming and deleting project files, with the references to a renamed file.

#include <algorithm>
#include <system_error>
#include <unordered_map>

#include "zub/editor/references.hpp"
#include "zub/editor/state.hpp"
#include "order.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/writer.hpp"
#include "zub/script/extensions.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

std::string_view trim(std::string_view s) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool forbidden_in_name(std::string_view name) {
  if (name.starts_with('.')) return true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c <= 0x1F || c == 0x7F) return true;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < name.size()) {
      auto d = static_cast<unsigned char>(name[i + 1]);
      if (d >= 0x80 && d <= 0x9F) return true;
    }
    switch (c) {
      case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|': return true;
      default: break;
    }
  }
  return false;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool regular_file_at(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::uint64_t replace_quoted(std::string& text, std::string_view old_quoted, std::string_view new_quoted) {
  std::uint64_t count = 0;
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    auto hit = text.find(old_quoted, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out += new_quoted;
    pos = hit + old_quoted.size();
    ++count;
  }
  if (count == 0) return 0;
  out.append(text, pos);
  text = std::move(out);
  return count;
}

// One file under two spellings: equal paths, or two names of the same file (links,
// "./" parts, letter case on a folder that folds it).
bool same_file(const fs::path& a, const fs::path& b) {
  if (a.lexically_normal() == b.lexically_normal()) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// The project is its file: renamed or deleted, no editor (nor the player) opens the
// folder again, and its settings draft has nowhere to go.
Result<void> keep_project_file(const resource::Resources& res, const fs::path& file, std::string_view done) {
  if (same_file(file, res.root / "zub.project")) return fail("The project file cannot be {}", done);
  return {};
}

// Scripts and interfaces name files in double quotes.
std::vector<std::string> quoting_files(const resource::Resources& res) {
  std::vector<std::string> files;
  for (std::string_view ext : script::script_extensions) {
    auto listed = resource::list_resources(res, ext);
    files.insert(files.end(), listed.begin(), listed.end());
  }
  for (std::string& file : resource::list_resources(res, "xui")) files.push_back(std::move(file));
  return files;
}

// Scenes and diagrams name files as JSON string values.
std::vector<std::string> json_files(const resource::Resources& res) {
  std::vector<std::string> files = resource::list_resources(res, "zscene");
  for (std::string& file : resource::list_resources(res, "zdiagram")) files.push_back(std::move(file));
  return files;
}

bool names_value(const json::Value& tree, std::string_view text) {
  if (tree.is_string()) return tree.as_string() == text;
  if (tree.is_array())
    for (const auto& v : tree.as_array())
      if (names_value(v, text)) return true;
  if (tree.is_object())
    for (const auto& [key, v] : tree.as_object())
      if (names_value(v, text)) return true;
  return false;
}

}  // namespace

std::optional<std::string> existing_project_file(const resource::Resources& project, std::string_view path) {
  if (resource::resource_exists(project, path)) return std::string(path);
  auto file = resource::resolve_resource_path(project, path);
  if (!file) return std::nullopt;
  // On a folder that keeps case, a name differing only in case is still the same
  // file wherever the project is copied to a folder that folds it.
  const std::string wanted = file->filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(file->parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!ascii_iequal(name, wanted)) continue;
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? name : fmt::format("{}/{}", path.substr(0, slash), name);
  }
  return std::nullopt;
}

std::uint64_t rewrite_value_references(json::Value& tree, std::string_view old_text, std::string_view new_text) {
  if (tree.is_string()) {
    if (tree.as_string() != old_text) return 0;
    tree.as_string() = std::string(new_text);
    return 1;
  }
  std::uint64_t count = 0;
  if (tree.is_array())
    for (auto& v : tree.as_array()) count += rewrite_value_references(v, old_text, new_text);
  else if (tree.is_object())
    for (auto& [key, v] : tree.as_object()) count += rewrite_value_references(v, old_text, new_text);
  return count;
}

Result<std::optional<std::pair<SceneFile, std::uint64_t>>> try_rewrite_scene_references(const SceneFile& document,
                                                                                       std::string_view old_path,
                                                                                       std::string_view new_path) {
  json::Value tree = gamesys::scene_file_to_value(document);
  std::uint64_t count = rewrite_value_references(tree, old_path, new_path);
  if (count == 0) return std::nullopt;
  auto back = gamesys::scene_file_from_value(std::move(tree));
  if (!back) {
    // A float that is not finite is a null in the tree; the scene writer names its field.
    if (auto text = gamesys::write_scene_file(document); !text) return std::unexpected(std::move(text.error()));
    return std::unexpected(std::move(back.error()));
  }
  return std::pair{std::move(*back), count};
}

std::optional<std::pair<SceneFile, std::uint64_t>> rewrite_scene_references(const SceneFile& document,
                                                                            std::string_view old_path,
                                                                            std::string_view new_path) {
  auto rewritten = try_rewrite_scene_references(document, old_path, new_path);
  if (!rewritten) return std::nullopt;
  return std::move(*rewritten);
}

Result<std::pair<std::string, std::uint64_t>> EditorState::rename_file(std::string_view old_path_asked,
                                                                       std::string_view new_name,
                                                                       std::vector<std::string>* not_updated) {
  // Our own copy: the caller's view may be `scene_path` or a tab's path, which the rename replaces.
  const std::string old_path_owned(old_path_asked);
  const std::string_view old_path = old_path_owned;
  if (playing) return fail("Stop the game before renaming files");
  if (!project) return fail("no project open");
  std::string_view name = trim(new_name);
  if (name.empty()) return fail("Give it a name");
  if (forbidden_in_name(name)) return fail("Names can't contain / \\ : * ? \" < > | or start with a dot");

  auto slash = old_path.rfind('/');
  std::string_view old_file = slash == std::string_view::npos ? old_path : old_path.substr(slash + 1);
  std::string file_name(name);
  if (auto dot = old_file.rfind('.'); dot != std::string_view::npos && dot > 0) {
    file_name += '.';
    file_name += old_file.substr(dot + 1);
  }
  std::string new_path =
      slash == std::string_view::npos ? file_name : fmt::format("{}/{}", old_path.substr(0, slash), file_name);
  if (new_path == old_path) return std::pair{new_path, std::uint64_t{0}};
  if (auto savable = check_savable_name(new_path); !savable) return std::unexpected(savable.error());

  const resource::Resources& res = project->resources;
  // Both names go through the resource rules and the folders they stand in must really
  // be the project's: nothing outside it is touched, through a linked folder neither.
  auto old_file_path = resource::resolve_resource_entry(res, old_path);
  if (!old_file_path) return std::unexpected(old_file_path.error());
  auto new_file_path = resource::resolve_resource_entry(res, new_path);
  if (!new_file_path) return std::unexpected(new_file_path.error());
  if (auto kept = keep_project_file(res, *old_file_path, "renamed"); !kept) return std::unexpected(kept.error());
  if (!regular_file_at(*old_file_path)) return fail("{} no longer exists", old_path);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(*new_file_path, ec))) {
    // A change of case only is fine on a file system that folds case, where both
    // names are one file; a distinct file of the other spelling is never replaced.
    bool same_file = ascii_iequal(new_path, old_path) && fs::equivalent(*old_file_path, *new_file_path, ec) && !ec;
    if (!same_file) return fail("There's already a file called {}", file_name);
  }
  fs::rename(*old_file_path, *new_file_path, ec);
  if (ec) return std::unexpected(Error(ec.message()).context(fmt::format("renaming {}", old_path)));

  // All or nothing: every file is written before anything the editor holds changes,
  // and a failure puts back the files written so far and then the old name.
  struct Rewritten {
    std::string file, before;
  };
  std::vector<Rewritten> rewritten_files;
  auto undo = [&](Error why) -> std::unexpected<Error> {
    for (auto it = rewritten_files.rbegin(); it != rewritten_files.rend(); ++it)
      if (auto back = resource::write_resource(res, it->file, it->before); !back)
        log_console().push(core::console_level::warning, "editor",
                           fmt::format("{} still refers to {}: {}", it->file, new_path, back.error().chain()));
    std::error_code back_ec;
    fs::rename(*new_file_path, *old_file_path, back_ec);
    if (back_ec)
      log_console().push(core::console_level::warning, "editor",
                         fmt::format("{} keeps the name {}: {}", old_path, new_path, back_ec.message()));
    return std::unexpected(std::move(why));
  };

  std::uint64_t count = 0;
  // A document that keeps its old references says so, once, with the reason.
  auto kept_old_references = [&](std::string_view document, const Error& reason) {
    log_console().push(core::console_level::warning, "editor",
                       fmt::format("{} still refers to {}: {}", document, old_path, reason.chain()));
    if (not_updated) not_updated->emplace_back(document);
  };
  auto world_rewrite = try_rewrite_scene_references(capture_editor_scene(world()), old_path, new_path);
  if (!world_rewrite) {
    kept_old_references(scene_display_path(), world_rewrite.error());
    world_rewrite = std::nullopt;
  }
  const bool world_rewritten = world_rewrite->has_value();
  const std::optional<std::string> open_scene =
      scene_path && *scene_path == old_path ? std::optional<std::string>(new_path) : scene_path;

  std::optional<FileSeen> open_scene_seen;
  for (const std::string& file : json_files(res)) {
    {
      const std::string_view ext = file.ends_with(".zscene") ? "zscene" : "zdiagram";
      auto text = resource::read_resource_text(res, file);
      if (!text) continue;
      auto tree = json::parse(*text);
      if (!tree) continue;
      std::uint64_t replaced = rewrite_value_references(*tree, old_path, new_path);
      if (replaced == 0) continue;
      std::string out;
      if (ext == "zscene") {
        auto doc = gamesys::scene_file_from_value(std::move(*tree));
        if (!doc) {
          kept_old_references(file, doc.error());
          continue;
        }
        auto written = gamesys::write_scene_file(*doc);
        if (!written) {
          kept_old_references(file, written.error());
          continue;
        }
        out = std::move(*written);
      } else {
        out = json::to_string(*tree) + "\n";
      }
      // The open scene's file stays "as Zub read it" only when it was so before.
      const bool open_scene_file = open_scene && *open_scene == file;
      const bool seen_before = open_scene_file && scene_file_seen &&
                               same_file_contents(*scene_file_seen, file_seen_of(res, file, *text));
      if (auto written = resource::write_resource(res, file, out); !written) return undo(written.error());
      rewritten_files.push_back({file, std::move(*text)});
      if (seen_before) open_scene_seen = file_seen_of(res, file, out);
      if (!(world_rewritten && open_scene_file)) count += replaced;
    }
  }

  struct TabRewrite {
    std::size_t tab;
    std::string text;
    bool seen_before;
  };
  std::vector<TabRewrite> tab_rewrites;
  std::vector<std::string> rewritten_scripts;
  std::string old_quoted = fmt::format("\"{}\"", old_path);
  std::string new_quoted = fmt::format("\"{}\"", new_path);
  for (const std::string& file : quoting_files(res)) {
    auto text = resource::read_resource_text(res, file);
    if (!text) continue;
    const auto open = script_tab_of(file);
    // An open tab's file stays "as Zub read it" only when it was so before: another
    // program's change, written back with the new path, is still asked about on save.
    const bool seen_before = open && script_tabs[*open].seen &&
                             same_file_contents(*script_tabs[*open].seen, file_seen_of(res, file, *text));
    std::string out = *text;
    std::uint64_t replaced = replace_quoted(out, old_quoted, new_quoted);
    if (replaced == 0) continue;
    if (auto written = resource::write_resource(res, file, out); !written) return undo(written.error());
    rewritten_files.push_back({file, std::move(*text)});
    count += replaced;
    if (open) {
      tab_rewrites.push_back({*open, std::move(out), seen_before});
      rewritten_scripts.push_back(file);
    }
  }

  std::optional<resource::ProjectConfig> config;
  if (project->config.project.main_scene == old_path) {
    // Only the one field changes: what another program wrote to the file since it was
    // read stays, and the editor holds the file as it is now.
    constexpr std::string_view config_file = "zub.project";
    auto text = resource::read_resource_text(res, config_file);
    if (!text) return undo(text.error());
    auto parsed = resource::parse_project_config(*text);
    if (!parsed) return undo(std::move(parsed.error()).context(fmt::format("parsing {}", config_file)));
    config = std::move(*parsed);
    config->project.main_scene = new_path;
    if (auto saved = resource::write_project_config_file(*config, project->resources.root / config_file); !saved)
      return undo(saved.error());
    rewritten_files.push_back({std::string(config_file), std::move(*text)});
    count += 1;
  }

  // The files hold the new name: now what the editor holds follows.
  if (const auto& rewritten = *world_rewrite) {
    auto position = position_of(world(), selected);
    auto created = load_snapshot(rewritten->first);
    if (!created) return undo(created.error());
    selected = entity_at(*created, position);
    current_snapshot = history_capture.capture(world(), world_serial);
    count += rewritten->second;
  }
  if (auto saved = try_rewrite_scene_references(saved_snapshot.document(), old_path, new_path); !saved)
    kept_old_references(fmt::format("The saved copy of {}", scene_display_path()), saved.error());
  else if (*saved)
    saved_snapshot = HistoryScene((*saved)->first.version, std::move((*saved)->first.entities), &current_snapshot);
  // History steps leaf by leaf, so what a rename does not touch stays shared; a leaf
  // that several steps share is rewritten once.
  std::unordered_map<const HistoryLeaf*, std::shared_ptr<const HistoryLeaf>> rewritten_leaves;
  std::string step_name;
  bool step_kept = false;  // one warning per step, whatever number of its parts failed
  auto rewrite_leaf = [&](const std::shared_ptr<const HistoryLeaf>& leaf) -> std::shared_ptr<const HistoryLeaf> {
    auto [at, fresh] = rewritten_leaves.try_emplace(leaf.get());
    if (!fresh) return at->second;
    SceneFile part;
    part.entities = *leaf;
    auto rewritten = try_rewrite_scene_references(part, old_path, new_path);
    if (!rewritten) {
      if (!step_kept) kept_old_references(step_name, rewritten.error());
      step_kept = true;
    } else if (*rewritten) {
      at->second = std::make_shared<const HistoryLeaf>(std::move((*rewritten)->first.entities));
    }
    return at->second;
  };
  for (std::size_t i = 0; i < undo_stack.size(); ++i) {
    step_name = fmt::format("Undo step {}", undo_stack.size() - i);
    step_kept = false;
    undo_stack[i] = undo_stack[i].edited(rewrite_leaf);
  }
  for (std::size_t i = 0; i < redo_stack.size(); ++i) {
    step_name = fmt::format("Redo step {}", redo_stack.size() - i);
    step_kept = false;
    redo_stack[i] = redo_stack[i].edited(rewrite_leaf);
  }
  scene_path = open_scene;
  if (open_scene_seen) scene_file_seen = std::move(open_scene_seen);
  for (TabRewrite& t : tab_rewrites) {
    ScriptTab& tab = script_tabs[t.tab];
    if (t.seen_before) tab.seen = file_seen_of(res, tab.path, t.text);
    tab.saved_text = std::move(t.text);
  }
  // What is being typed names the new path too, or its save would undo the rename.
  for (auto& tab : script_tabs) {
    std::uint64_t typed = 0;
    tab.text.change([&](std::string& text) { return (typed = replace_quoted(text, old_quoted, new_quoted)) > 0; });
    if (std::find(rewritten_scripts.begin(), rewritten_scripts.end(), tab.path) == rewritten_scripts.end())
      count += typed;
    if (tab.path == old_path) tab.path = new_path;
  }
  if (script_changed_on_disk == old_path) script_changed_on_disk = new_path;
  if (config) {
    project->config = std::move(*config);
    take_project_file_as_it_is();
  }
  refresh_project_files(true);
  return std::pair{std::move(new_path), count};
}

Result<void> EditorState::delete_file(std::string_view path) {
  if (playing) return fail("Stop the game before deleting files");
  if (scene_path && *scene_path == path) return fail("The active scene cannot be deleted");
  if (!project) return fail("no project open");
  auto file = resource::resolve_resource_entry(project->resources, path);
  if (!file) return std::unexpected(file.error());
  // The same checks for any other spelling of the open scene or the project file.
  if (scene_path) {
    auto open_file = resource::resolve_resource_path(project->resources, *scene_path);
    if (open_file && same_file(*file, *open_file)) return fail("The active scene cannot be deleted");
  }
  if (auto kept = keep_project_file(project->resources, *file, "deleted"); !kept) return kept;
  if (!regular_file_at(*file)) return fail("{} no longer exists", path);
  // Unsaved typing is never dropped along with its file.
  auto open = script_tab_of(path);
  if (open && script_tabs[*open].dirty()) return fail("Save or cancel the edits of {} before deleting it", path);
  std::error_code ec;
  if (deleted_files_folder) {
    // Kept aside under a name of our own, so undo can put it back.
    fs::create_directories(*deleted_files_folder, ec);
    fs::path kept = *deleted_files_folder / fmt::format("{}.deleted", ++deleted_serial);
    if (!ec) fs::rename(*file, kept, ec);
    if (ec) {
      // Another file system: a copy, then the original goes.
      ec.clear();
      fs::copy_file(*file, kept, fs::copy_options::overwrite_existing, ec);
      if (!ec) fs::remove(*file, ec);
      if (ec) {
        std::error_code ignored;
        fs::remove(kept, ignored);
        return std::unexpected(Error(ec.message()).context(fmt::format("deleting {}", path)));
      }
    }
    deleted_files.push_back({std::string(path), std::move(kept), undo_stack.size()});
  } else {
    fs::remove(*file, ec);
    if (ec) return std::unexpected(Error(ec.message()).context(fmt::format("deleting {}", path)));
  }
  if (open) close_script_tab(*open);
  refresh_project_files(true);
  return {};
}

bool EditorState::undo_delete() {
  if (deleted_files.empty() || deleted_files.back().undo_depth < undo_stack.size() || !project) return false;
  DeletedFile last = std::move(deleted_files.back());
  deleted_files.pop_back();
  auto file = resource::resolve_resource_entry(project->resources, last.path);
  std::error_code ec;
  if (!file) {
    report_error(file.error());
    return true;
  }
  // A file made since under the same name is never replaced.
  if (fs::exists(fs::symlink_status(*file, ec))) {
    set_status(fmt::format("{} was not brought back: a file of that name exists again", last.path));
    deleted_files.push_back(std::move(last));
    return true;
  }
  fs::create_directories(file->parent_path(), ec);
  if (!ec) fs::rename(last.kept, *file, ec);
  if (ec) {
    ec.clear();
    fs::copy_file(last.kept, *file, ec);
    if (!ec) fs::remove(last.kept, ec);
  }
  if (ec) {
    report_error(Error(ec.message()).context(fmt::format("bringing back {}", last.path)));
    deleted_files.push_back(std::move(last));
    return true;
  }
  set_status(fmt::format("Brought back {}", last.path));
  refresh_project_files(true);
  return true;
}

void EditorState::forget_deleted_files() {
  std::error_code ec;
  for (const DeletedFile& d : deleted_files) fs::remove(d.kept, ec);
  deleted_files.clear();
  // Kept by an earlier run that did not close its project.
  if (!deleted_files_folder) return;
  for (fs::directory_iterator it(*deleted_files_folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    if (it->is_regular_file(kind_ec) && !it->is_symlink(kind_ec) && it->path().extension() == ".deleted")
      fs::remove(it->path(), kind_ec);
  }
}

std::vector<std::string> EditorState::users_of_file(std::string_view path) {
  std::vector<std::string> users;
  if (!project) return users;
  const json::Value scene = gamesys::scene_file_to_value(capture_editor_scene(world()));
  if (const json::Value* entities = scene.is_object() ? scene.find("entities") : nullptr; entities && entities->is_array())
    for (const json::Value& e : entities->as_array())
      if (names_value(e, path)) {
        const json::Value* name = e.is_object() ? e.find("name") : nullptr;
        users.push_back(name && name->is_string() && !name->as_string().empty() ? name->as_string() : "an unnamed object");
      }
  const resource::Resources& res = project->resources;
  for (const std::string& file : json_files(res)) {
    if (scene_path && *scene_path == file) continue;  // its objects are named above
    auto text = resource::read_resource_text(res, file);
    if (!text) continue;
    auto tree = json::parse(*text);
    if (tree && names_value(*tree, path)) users.push_back(file);
  }
  const std::string quoted = fmt::format("\"{}\"", path);
  for (const std::string& file : quoting_files(res)) {
    if (file == path) continue;
    auto text = resource::read_resource_text(res, file);
    if (text && text->find(quoted) != std::string::npos) users.push_back(file);
  }
  return users;
}

}  // namespace zub::editor
