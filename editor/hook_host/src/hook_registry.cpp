#include "zub/editor/hook_host/hook_registry.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "zub/editor/hook_host/hook_store.hpp"
#include "zub/hook/manifest.hpp"
#include "zub/core/log.hpp"
#include "zub/core/text.hpp"
#include "zub/platform/file_read.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/real_path.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

// A manifest is a few kilobytes; this only keeps a wrong file from filling memory.
constexpr std::uint64_t max_manifest_bytes = std::uint64_t{1} << 20;

Result<std::string> read_manifest(const fs::path& file) {
  auto text = platform::read_regular_text_file(file, max_manifest_bytes);
  if (!text) return text;
  if (!is_valid_utf8(*text)) return fail("the file is not UTF-8 text");
  return text;
}

bool is_hook_folder(const fs::directory_entry& child) {
  std::error_code ec;
  if (child.symlink_status(ec).type() != fs::file_type::directory || ec) return false;
  if (utf8_lossy(child.path().filename().native()).starts_with('.')) return false;
  return fs::is_regular_file(child.path() / "hook.toml", ec) && !ec;
}

// A link in a Hook root where a Hook folder would be: nothing of it is read, and it is
// not left out without a word either.
bool is_linked_hook_folder(const fs::directory_entry& child) {
  std::error_code ec;
  if (child.symlink_status(ec).type() != fs::file_type::symlink || ec) return false;
  return !utf8_lossy(child.path().filename().native()).starts_with('.');
}

struct Registry {
  std::mutex lock;
  HookList list;
};

Registry& registry() {
  static Registry r;
  return r;
}

// The entry of a manifest that has been read; no rule is applied here.
HookEntry entry_of(const hook::HookManifest& m, const std::optional<fs::path>& folder) {
  HookEntry entry;
  entry.id = m.id;
  entry.name = m.name;
  // Texts outside the lists only reach here on a refused card.
  if (m.group == "desktop") entry.group = HookGroup::desktop;
  else if (m.group == "web") entry.group = HookGroup::web;
  else if (m.group == "mobile") entry.group = HookGroup::mobile;
  else entry.group = HookGroup::console;
  if (m.access == "open") entry.access = HookAccess::open;
  else if (m.access == "request") entry.access = HookAccess::request;
  else entry.access = HookAccess::planned;
  if (!m.icon.empty()) entry.icon = m.icon;
  entry.summary = m.summary;
  entry.request_url = m.request_url;
  entry.request_label = m.request_label;
  entry.requirements = m.requirements;
  if (!m.version.empty()) entry.version = m.version;
  if (!m.zub.empty()) entry.zub = m.zub;
  if (m.export_ && folder)
    entry.export_command = ExportCommand{*folder, fs::path(hook::expand_target_placeholder(m.export_->command, hook::host_target())),
                                         m.export_->args, m.export_->protocol, m.export_->builds,
                                         m.export_->builds_setting};
  if (m.config_schema && folder) entry.config_schema = *folder / *m.config_schema;
  entry.publishing = m.capabilities.authentication.publishing;
  return entry;
}

// The rules read the command's spelling; where it really leads is only known on disk.
Result<void> program_stays_inside(const fs::path& folder, const hook::HookManifest& m) {
  const fs::path program(hook::expand_target_placeholder(m.export_->command, hook::host_target()));
  auto real = platform::real_path_inside(folder / program, folder);
  if (!real) return std::unexpected(Error("a Hook's export command must be a program inside its folder", real.error()));
  return {};
}

struct FolderEntry {
  HookEntry entry;
  std::optional<std::string> refusal;  // the rule's message, for the log
};

FolderEntry refused_card(HookEntry entry, const fs::path& folder, std::string why) {
  FolderEntry refused{std::move(entry), std::move(why)};
  if (refused.entry.name.empty()) refused.entry.name = shown_as_data(folder.filename().native(), 80);
  refused.entry.refused =
      fmt::format("Zub refused the {} Hook in {}: {}", refused.entry.name, folder.string(), *refused.refusal);
  return refused;
}

// A Hook folder's card. A manifest that reads but breaks the listing rules still gets
// its card, with the reason and without anything that could run; one that does not
// read, or names another folder, gets none.
Result<FolderEntry> folder_entry(const fs::path& folder) {
  const std::string folder_name = utf8_lossy(folder.filename().native());
  // The manifest itself may be a link planted to read another file.
  auto manifest = platform::real_path_inside(folder / "hook.toml", folder);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  auto text = read_manifest(*manifest);
  if (!text) return std::unexpected(std::move(text.error()));
  auto read = hook::parse_hook_manifest(*text);
  if (!read) return std::unexpected(Error("hook.toml: " + read.error().chain()));
  auto ok = hook::check_hook_manifest(*read);
  if (ok && read->id != folder_name)
    return fail("its id `{}` doesn't match its folder `{}`", shown_as_data(read->id, 80),
                shown_as_data(folder.filename().native(), 80));
  if (ok && read->export_) ok = program_stays_inside(folder, *read);
  if (ok && read->config_schema)
    if (auto inside = platform::real_path_inside(folder / *read->config_schema, folder); !inside)
      ok = std::unexpected(Error("config_schema must be a file inside the Hook", inside.error()));
  if (!ok) {
    if (read->id != folder_name) return std::unexpected(std::move(ok.error()));
    return refused_card(entry_of(*read, std::nullopt), folder, ok.error().chain());
  }
  return FolderEntry{entry_of(*read, folder)};
}

// The card of a Hook folder that is a link: its name, and why nothing of it runs.
FolderEntry linked_folder_entry(const fs::path& folder) {
  HookEntry entry;
  entry.id = utf8_lossy(folder.filename().native());
  return refused_card(std::move(entry), folder, "the Hook directory is not trusted");
}

HookList build_current() {
  // A change of the store that stopped (an update killed between its two moves) is
  // put back before the store is read; another Zub changing it now is left to it.
  if (auto store = hook_store_dir())
    for (const std::string& line : clear_hook_store_leftovers(*store, std::chrono::milliseconds(0)))
      log::get("zub_editor::hooks")->info("{}", line);
  fs::path folder;
  if (auto program = platform::executable_path()) folder = program->parent_path();
  return std::make_shared<const std::vector<HookEntry>>(build_hook_registry(find_hook_folder(folder)));
}

}  // namespace

std::vector<fs::path> find_hook_folder(const fs::path& editor_folder) {
  std::vector<fs::path> roots{editor_folder / "hook", editor_folder / "../Resources/hook",
                              editor_folder / "../share/zub/hook"};
  if (auto store = hook_store_dir()) roots.push_back(*store);
  return roots;
}

Result<HookEntry> hook_entry_from_text(std::string_view text, const std::optional<fs::path>& folder) {
  auto read = hook::parse_hook_manifest(text);
  if (!read) return std::unexpected(Error("hook.toml: " + read.error().chain()));
  // The rules every listed Hook meets: among them an export command that stays
  // inside its folder and an id that is one plain name.
  if (auto ok = hook::check_hook_manifest(*read); !ok) return std::unexpected(std::move(ok.error()));
  return entry_of(*read, folder);
}

std::vector<HookEntry> build_hook_registry(std::span<const fs::path> roots) {
  const std::optional<fs::path> store = hook_store_dir();
  std::vector<HookEntry> list;
  for (std::string_view text : built_in_hook_texts()) {
    auto entry = hook_entry_from_text(text);
    if (!entry) {
      // The texts are part of the editor: a failing one is a defect of this build.
      std::fprintf(stderr, "built-in hook.toml: %s\n", entry.error().chain().c_str());
      std::abort();
    }
    list.push_back(std::move(*entry));
  }
  for (const fs::path& root : roots) {
    const bool is_store = store && root.lexically_normal() == store->lexically_normal();
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) continue;
    std::vector<std::pair<fs::path, bool>> folders;  // and whether it is a link
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (is_hook_folder(*it)) folders.emplace_back(it->path(), false);
      else if (is_linked_hook_folder(*it)) folders.emplace_back(it->path(), true);
    }
    std::sort(folders.begin(), folders.end());
    for (const auto& [folder, linked] : folders) {
      auto entry = linked ? Result<FolderEntry>(linked_folder_entry(folder)) : folder_entry(folder);
      if (!entry) {
        log::get("zub_editor::hooks")->warn("hook {}: {}", folder.string(), entry.error().chain());
        continue;
      }
      if (entry->refusal) log::get("zub_editor::hooks")->warn("hook {}: {}", folder.string(), *entry->refusal);
      auto same = std::find_if(list.begin(), list.end(), [&](const HookEntry& e) { return e.id == entry->entry.id; });
      if (same == list.end()) {
        list.push_back(std::move(entry->entry));
        continue;
      }
      // Every card known before the store's (built in, or a Hook that came with the
      // editor) stays Zub's: a store Hook of any publisher never takes its place.
      if (is_store) {
        log::get("zub_editor::hooks")
            ->warn("hook {}: the id `{}` belongs to a Hook that comes with Zub; the store's Hook is left out",
                   folder.string(), same->id);
        continue;
      }
      *same = std::move(entry->entry);
    }
  }
  return list;
}

Result<void> check_store_hook_id(std::string_view id) {
  const auto refused = [&] {
    return fail("{} is a Hook that comes with Zub; a Hook from the store can't take its place", id);
  };
  for (std::string_view text : built_in_hook_texts()) {
    auto card = hook_entry_from_text(text);
    if (card && card->id == id) return refused();
  }
  fs::path editor_folder;
  if (auto program = platform::executable_path()) editor_folder = program->parent_path();
  const std::optional<fs::path> store = hook_store_dir();
  for (const fs::path& root : find_hook_folder(editor_folder)) {
    if (store && root.lexically_normal() == store->lexically_normal()) continue;
    std::error_code ec;
    if (is_hook_folder(fs::directory_entry(root / std::string(id), ec)) && !ec) return refused();
  }
  return {};
}

HookList installed_hooks() {
  Registry& r = registry();
  std::lock_guard hold(r.lock);
  if (!r.list) r.list = build_current();
  return r.list;
}

void reload_hooks() {
  HookList fresh = build_current();  // the scan runs without the lock
  Registry& r = registry();
  std::lock_guard hold(r.lock);
  r.list = std::move(fresh);
}

}  // namespace zub::editor
