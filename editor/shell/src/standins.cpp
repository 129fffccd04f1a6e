#include "zub/editor/shell/standins.hpp"

#include <imgui.h>
#include <toml++/toml.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "zub/editor/menus/menus.hpp"
#include "zub/editor/shell/shell_helpers.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/hook/manifest.hpp"
#include "zub/platform/platform.hpp"

namespace zub::editor {

namespace {

const TorvelInfo* find_torvel(std::span<const TorvelInfo> torvels, std::string_view id) {
  for (const TorvelInfo& t : torvels)
    if (t.id == id) return &t;
  return nullptr;
}

bool holds(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

std::vector<TorvelInfo>& active_torvels() {
  static std::vector<TorvelInfo> torvels;
  return torvels;
}

bool torvel_has_native_editor(std::span<const TorvelInfo> torvels, std::string_view id) {
  const TorvelInfo* t = find_torvel(torvels, id);
  return t && t->native && t->editor_ui && holds(t->native_targets, hook::host_target());
}

Result<void> start_native_torvel_host(const std::filesystem::path&, std::string_view id) {
  return fail("the native host of {} is not part of this build", id);
}

std::vector<InstalledTorvel> installed_torvels_of(std::span<const TorvelInfo> torvels) {
  std::vector<InstalledTorvel> out;
  for (const TorvelInfo& t : torvels) out.push_back(InstalledTorvel{t.id, true, t.permissions, std::nullopt});
  return out;
}

Result<TorvelSettings> read_settings(const std::filesystem::path& project_folder,
                                     const std::optional<std::filesystem::path>&, const TorvelInfo& torvel) {
  const std::filesystem::path file = project_folder / "torvels.settings.toml";
  TorvelSettings out;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return out;
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail("reading {}: the file cannot be opened", file.string());
  std::stringstream text;
  text << in.rdbuf();
  toml::table doc;
  try {
    doc = toml::parse(text.str(), file.string());
  } catch (const toml::parse_error& e) {
    Error cause(fmt::format("line {}: {}", e.source().begin.line, e.description()));
    return std::unexpected(std::move(cause).context(fmt::format("reading {}", file.string())));
  }
  if (const toml::table* table = doc[torvel.id].as_table())
    for (const auto& [key, value] : *table) {
      if (auto s = value.value<std::string>()) out.values[std::string(key.str())] = *s;
      else if (auto b = value.value<bool>()) out.values[std::string(key.str())] = *b ? "true" : "false";
      else if (auto n = value.value<double>()) out.values[std::string(key.str())] = fmt::format("{}", *n);
    }
  return out;
}

std::optional<std::filesystem::path> project_secrets_path(const std::filesystem::path& project_folder) {
  auto folder = platform::settings_dir();
  if (!folder) return std::nullopt;
  std::string name = project_folder.filename().string();
  return *folder / "secrets" / (name + ".secrets.toml");
}

TorvelSettingsWindow& torvel_settings_window() {
  static TorvelSettingsWindow window;
  return window;
}

}  // namespace zub::editor
