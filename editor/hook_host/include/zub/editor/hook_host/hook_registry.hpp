#pragma once
// The editor's one list of the platform Hooks it knows: eleven cards built in as
// hook.toml texts, then the Hook folders of the Hook roots, where a folder whose id
// matches an earlier entry replaces it in place (a Hook of the per-user store never:
// every id known before it stays Zub's). A folder that is a link gets a refused card.
// A published list never changes;
// a reload publishes a new one and lists handed out before stay as they were.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/editor/export_job.hpp"

namespace zub::editor {

using HookList = std::shared_ptr<const std::vector<HookEntry>>;

// The host target a Hook's "{target}" in its export command stands for.
inline constexpr std::string_view hook_host_target = "linux-x86_64";

// The eleven built-in hook.toml texts, in card order.
std::span<const std::string_view> built_in_hook_texts();

// hook beside the editor, ../Resources/hook, ../share/zub/hook, then the per-user
// store settings_dir()/hook when there is a settings folder.
std::vector<std::filesystem::path> find_hook_folder(const std::filesystem::path& editor_folder);

// The entry of one hook.toml text; with a folder, its [export] table gives the exporter.
Result<HookEntry> hook_entry_from_text(std::string_view text,
                                       const std::optional<std::filesystem::path>& folder = std::nullopt);

// The per-user store (hook_store_dir()) among the roots never replaces an entry: a
// Hook there whose id is taken already is left out with a warning.
std::vector<HookEntry> build_hook_registry(std::span<const std::filesystem::path> roots);

// Refused when a Hook that comes with Zub (built in, or in a folder beside the editor)
// holds the id: installed in the store, the Hook would only be left out.
Result<void> check_store_hook_id(std::string_view id);

// The published list, built on first use.
HookList installed_hooks();
void reload_hooks();

}  // namespace zub::editor
