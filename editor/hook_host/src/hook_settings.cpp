// hooks.settings.toml: one table per Hook, the dotted keys into a Hook's table, the
// settings digest, and the one save that rewrites the file.

#include "zub/editor/hook_host/hook_settings.hpp"

#include <cmath>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "zub/core/text.hpp"
#include "zub/editor/bounded_read.hpp"
#include "zub/editor/hook_host/hook_job.hpp"
#include "zub/json/reader.hpp"
#include "zub/platform/real_path.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/resource/toml_record.hpp"
#include "zub/resource/toml_text.hpp"
#include "zub/torvel/package.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

// The settings of a project are a few kilobytes; this keeps a stray file from being read whole.
constexpr std::size_t max_settings_bytes = std::size_t{16} << 20;

// The digest's text keeps the formatter's default layout, so digests stay as they were.
std::string toml_text(const toml::table& table) {
  std::ostringstream out;
  out << toml::toml_formatter(table);
  return std::move(out).str();
}

// The file's text: none when it does not exist, an error when it exists but cannot
// be taken as text.
Result<std::optional<std::string>> read_settings_text(const fs::path& file) {
  std::error_code ec;
  if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) return std::optional<std::string>();
  auto text = read_bounded_file(file, max_settings_bytes);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!is_valid_utf8(*text)) return fail("{} is not UTF-8 text", file.string());
  return std::optional<std::string>(std::move(*text));
}

// The project's settings file where it really is, which must be inside the project.
Result<fs::path> settings_file_of(const fs::path& project_folder, std::string_view doing) {
  const fs::path file = project_folder / hook_settings_file_name;
  auto real = platform::real_path_inside(file, project_folder);
  if (!real) return std::unexpected(std::move(real.error()).context(fmt::format("{} {}", doing, file.string())));
  return real;
}

Result<json::Value> json_of(const toml::node& node) {
  if (const auto* t = node.as_table()) {
    json::Object object;
    for (const auto& [k, v] : *t) {
      auto value = json_of(v);
      if (!value) return value;
      object.insert_or_assign(std::string(k.str()), std::move(*value));
    }
    return json::Value(std::move(object));
  }
  if (const auto* a = node.as_array()) {
    json::Array array;
    for (const toml::node& e : *a) {
      auto value = json_of(e);
      if (!value) return value;
      array.push_back(std::move(*value));
    }
    return json::Value(std::move(array));
  }
  if (const auto* s = node.as_string()) return json::Value(s->get());
  if (const auto* i = node.as_integer()) return json::Value(i->get());
  if (const auto* f = node.as_floating_point()) {
    if (!std::isfinite(f->get())) return fail("a float that is not finite has no JSON form");
    return json::Value(f->get());
  }
  if (const auto* b = node.as_boolean()) return json::Value(b->get());
  // Dates and times as their TOML text.
  std::ostringstream out;
  node.visit([&](const auto& v) { out << v; });
  return json::Value(std::move(out).str());
}

}  // namespace

Result<toml::table> parse_hook_settings_text(std::string_view text, const fs::path& file) {
  auto parsed = resource::parse_toml_document(text);
  if (!parsed) return std::unexpected(Error(fmt::format("{} is not valid TOML", file.string()), parsed.error()));
  return std::move(*parsed);
}

std::string hook_settings_text(const toml::table& root) {
  return fmt::format("{}\n{}", hook_settings_first_line, resource::toml_document_text(root));
}

std::string hook_settings_hash(const HookSettings& settings) {
  return torvel::sha256_hex(toml_text(settings)).substr(0, 16);
}

const toml::node* lookup_hook_setting(const HookSettings& settings, std::string_view key) {
  std::size_t dot = key.find('.');
  if (dot == std::string_view::npos) return nullptr;
  const toml::table* section = settings.get_as<toml::table>(key.substr(0, dot));
  return section ? section->get(key.substr(dot + 1)) : nullptr;
}

void set_hook_setting(HookSettings& settings, std::string_view key, const toml::node* value) {
  std::size_t dot = key.find('.');
  if (dot == std::string_view::npos) return;
  std::string_view section_name = key.substr(0, dot);
  if (!settings.contains(section_name)) settings.insert(section_name, toml::table{});
  toml::table* section = settings.get_as<toml::table>(section_name);
  if (!section) return;
  std::string_view name = key.substr(dot + 1);
  if (!value) {
    section->erase(name);
    return;
  }
  value->visit([&](const auto& v) { section->insert_or_assign(name, v); });
}

HookSettings read_hook_settings(const fs::path& project_folder, std::string_view hook_id) {
  auto real = settings_file_of(project_folder, "reading");
  if (!real) return {};
  const fs::path& file = *real;
  auto text = read_settings_text(file);
  if (!text || !*text) return {};
  auto root = parse_hook_settings_text(**text, file);
  if (!root) return {};
  if (const toml::table* table = root->get_as<toml::table>(hook_id)) return *table;
  return {};
}

Result<void> write_hook_settings(const fs::path& project_folder, std::string_view hook_id,
                                 const HookSettings& settings) {
  auto real = settings_file_of(project_folder, "writing");
  if (!real) return std::unexpected(std::move(real.error()));
  const fs::path& file = *real;
  // A file that is there but cannot be read as TOML text holds the other Hooks'
  // tables too: it is never written over.
  auto text = read_settings_text(file);
  if (!text) return std::unexpected(std::move(text.error()));
  toml::table root;
  if (*text) {
    auto parsed = parse_hook_settings_text(**text, file);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    root = std::move(*parsed);
  }
  root.insert_or_assign(hook_id, settings);
  std::string content = hook_settings_text(root);
  if (auto ok = platform::replace_file(file, content); !ok)
    return fail("replacing {}: {}", file.string(), ok.error().message());
  return {};
}

json::Value hook_settings_json(const HookSettings& settings) {
  auto value = json_of(settings);
  if (!value || !value->is_object()) return json::Value(json::Object{});
  return std::move(*value);
}

void save_hook_settings(HookPanelState& panel) {
  auto pending = std::exchange(panel.pending_save, std::nullopt);
  if (!pending || !panel.project_folder || !panel.hook_id) return;
  auto saved = write_hook_settings(*panel.project_folder, *panel.hook_id, panel.settings);
  if (!saved) {
    panel.message = fmt::format("Couldn't save the {} settings: {}", *panel.hook_id, saved.error().chain());
    return;
  }
  panel.saved_settings = panel.settings;
}

}  // namespace zub::editor
