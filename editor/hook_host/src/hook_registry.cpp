#include "zub/editor/hook_host/hook_registry.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "zub/core/log.hpp"
#include "zub/core/text.hpp"
#include "zub/platform/platform.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

// A manifest is a few kilobytes; this only keeps a wrong file from filling memory.
constexpr std::uintmax_t max_manifest_bytes = std::uintmax_t{1} << 20;

// A small reader of the keys the registry holds; the full manifest records and
// their checks belong to the Hook formats.
std::optional<std::string> text_of(const toml::table& t, std::string_view key) {
  if (auto v = t[key].value<std::string>()) return *v;
  return std::nullopt;
}

std::vector<std::string> texts_of(const toml::table& t, std::string_view key) {
  std::vector<std::string> out;
  if (const toml::array* a = t[key].as_array())
    for (const auto& v : *a)
      if (auto s = v.value<std::string>()) out.push_back(*s);
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

Result<std::string> read_manifest(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (ec) return fail("{}", ec.message());
  if (size > max_manifest_bytes) return fail("the file is {} bytes, more than the limit of {}", size, max_manifest_bytes);
  std::ifstream in(file, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(size))) return fail("the file can't be read");
  if (!is_valid_utf8(text)) return fail("the file is not UTF-8 text");
  return text;
}

bool is_hook_folder(const fs::directory_entry& child) {
  std::error_code ec;
  if (child.symlink_status(ec).type() != fs::file_type::directory || ec) return false;
  if (utf8_lossy(child.path().filename().native()).starts_with('.')) return false;
  return fs::is_regular_file(child.path() / "hook.toml", ec) && !ec;
}

struct Registry {
  std::mutex lock;
  HookList list;
};

Registry& registry() {
  static Registry r;
  return r;
}

HookList build_current() {
  fs::path folder;
  if (auto program = platform::executable_path()) folder = program->parent_path();
  return std::make_shared<const std::vector<HookEntry>>(build_hook_registry(find_hook_folder(folder)));
}

}  // namespace

std::vector<fs::path> find_hook_folder(const fs::path& editor_folder) {
  std::vector<fs::path> roots{editor_folder / "hook", editor_folder / "../Resources/hook",
                              editor_folder / "../share/zub/hook"};
  if (auto settings = platform::settings_dir()) roots.push_back(*settings / "hook");
  return roots;
}

Result<HookEntry> hook_entry_from_text(std::string_view text, const std::optional<fs::path>& folder) {
  toml::table t;
  try {
    t = toml::parse(text);
  } catch (const toml::parse_error& e) {
    return fail("hook.toml: {} (line {}, column {})", e.description(), e.source().begin.line,
                e.source().begin.column);
  }
  HookEntry entry;
  auto id = text_of(t, "id");
  auto name = text_of(t, "name");
  if (!id || id->empty()) return fail("the manifest has no `id`");
  if (!name) return fail("the manifest has no `name`");
  entry.id = *id;
  entry.name = *name;
  const std::string group = text_of(t, "group").value_or("");
  if (group == "desktop") entry.group = HookGroup::desktop;
  else if (group == "web") entry.group = HookGroup::web;
  else if (group == "mobile") entry.group = HookGroup::mobile;
  else if (group == "console") entry.group = HookGroup::console;
  else return fail("unknown Hook group `{}`", group);
  const std::string access = text_of(t, "access").value_or("");
  if (access == "open") entry.access = HookAccess::open;
  else if (access == "request") entry.access = HookAccess::request;
  else if (access == "planned") entry.access = HookAccess::planned;
  else return fail("unknown Hook access `{}`", access);
  if (auto icon = text_of(t, "icon"); icon && !icon->empty()) entry.icon = *icon;
  entry.summary = text_of(t, "summary").value_or("");
  entry.request_url = text_of(t, "request_url");
  entry.request_label = text_of(t, "request_label");
  entry.requirements = texts_of(t, "requirements");
  if (auto v = text_of(t, "version"); v && !v->empty()) entry.version = *v;
  if (auto v = text_of(t, "zub"); v && !v->empty()) entry.zub = *v;
  if (const toml::table* exporter = t["export"].as_table(); exporter && folder) {
    auto command = text_of(*exporter, "command");
    if (!command || command->empty()) return fail("the `export` table has no `command`");
    replace_all(*command, "{target}", hook_host_target);
    entry.export_command = ExportCommand{*folder, fs::path(*command), texts_of(*exporter, "args")};
  }
  return entry;
}

std::vector<HookEntry> build_hook_registry(std::span<const fs::path> roots) {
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
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) continue;
    std::vector<fs::path> folders;
    for (; it != fs::directory_iterator(); it.increment(ec))
      if (is_hook_folder(*it)) folders.push_back(it->path());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& folder : folders) {
      const std::string folder_name = utf8_lossy(folder.filename().native());
      auto text = read_manifest(folder / "hook.toml");
      Result<HookEntry> entry = text ? hook_entry_from_text(*text, folder) : std::unexpected(text.error());
      if (entry && entry->id != folder_name)
        entry = fail("its id `{}` doesn't match its folder `{}`", entry->id, folder_name);
      if (!entry) {
        log::get("zub_editor::hooks")->warn("hook {}: {}", folder.string(), entry.error().chain());
        continue;
      }
      auto same = std::find_if(list.begin(), list.end(), [&](const HookEntry& e) { return e.id == entry->id; });
      if (same != list.end()) *same = std::move(*entry);
      else list.push_back(std::move(*entry));
    }
  }
  return list;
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
