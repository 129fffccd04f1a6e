#pragma once
// The records of an export (the target, how its player is found, the options the
// pipeline runs with), the export thread and the report the export window shows
// once the thread has ended.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/editor/channel.hpp"
#include "zub/export_security/sealed_package.hpp"

namespace zub::editor {

using export_security::ProtectionLevel;

enum class HookAccess : std::uint8_t { open, request, planned };
enum class HookGroup : std::uint8_t { desktop, web, mobile, console };

// A Hook's own export program, from the `[export]` table of its hook.toml.
struct ExportCommand {
  std::filesystem::path hook_folder{};
  std::filesystem::path program{};  // relative to the Hook folder, as written
  std::vector<std::string> args{};  // templates with {project}, {out}, {title}, {build_id}, {zub_dir}
  std::uint32_t protocol = 0;         // non-zero: the program speaks the Hook job protocol
  std::vector<std::string> builds{};  // the build names a Hook job may make for it
  std::string builds_setting{};       // or the dotted settings key that chooses them
  friend bool operator==(const ExportCommand&, const ExportCommand&) = default;
};

// One export target as the Hook registry lists it.
struct HookEntry {
  std::string id{};    // "linux"
  std::string name{};  // "Linux"
  HookAccess access = HookAccess::open;
  std::string summary{};
  std::optional<std::string> request_url{};
  std::optional<ExportCommand> export_command{};  // only a Hook read from a folder has one
  std::string icon = "\u25C7";
  HookGroup group = HookGroup::desktop;
  std::optional<std::string> request_label{};
  std::vector<std::string> requirements{};
  std::optional<std::string> version{};
  std::optional<std::string> zub{};  // the engine versions it works with
  std::optional<std::filesystem::path> config_schema{};  // the settings form file, inside the Hook folder
  bool publishing = false;  // capabilities.authentication.publishing: sign-in and sign-out offered
  // Why the registry refused a Hook folder's manifest: the card is listed with this
  // text and has no exporter, so nothing of the folder ever runs.
  std::optional<std::string> refused{};
  friend bool operator==(const HookEntry&, const HookEntry&) = default;
};

// How the player of a target is obtained; the alternatives in their fixed order.
struct PlayerFound {
  std::filesystem::path path;
};
struct PlayerBuildFromSource {
  std::filesystem::path path;
};
struct PlayerProblem {
  std::string message;
  bool refused = false;  // the Hook itself was refused (the message says why), not a missing player
};
struct PlayerUnsupported {
  std::string message;
};
struct PlayerRequestAccess {};
struct PlayerHookExport {
  ExportCommand command;
};
using PlayerLookup = std::variant<PlayerFound, PlayerBuildFromSource, PlayerProblem, PlayerUnsupported,
                                  PlayerRequestAccess, PlayerHookExport>;

// Found, BuildFromSource and HookExport can be exported; the others cannot.
inline bool can_export(const PlayerLookup& lookup) {
  return std::holds_alternative<PlayerFound>(lookup) || std::holds_alternative<PlayerBuildFromSource>(lookup) ||
         std::holds_alternative<PlayerHookExport>(lookup);
}

// The export window's choice.
struct ExportSettings {
  std::string target = "linux";  // the target Hook's id
  ProtectionLevel protection = ProtectionLevel::Standard;
};

struct ExportOptions {
  PlayerLookup player = PlayerProblem{"no player looked up"};
  std::filesystem::path editor_folder;
  std::filesystem::path project_folder;
  std::string title;
  std::filesystem::path output_folder;
  std::optional<std::filesystem::path> key_file;
  HookEntry target{.id = "linux", .name = "Linux"};
  ProtectionLevel protection = ProtectionLevel::Standard;
};

// Runs one whole export on the calling thread: the produced folder, or the error.
using ExportGameFn = std::function<Result<std::filesystem::path>(const ExportOptions&)>;

struct ExportJob {
  Receiver<Result<std::filesystem::path>> outcome;
  ExportOptions options;
};

struct ExportSucceeded {
  std::filesystem::path path;
  ExportOptions options;
};
struct ExportFailed {
  std::string message;
};
using ExportReport = std::variant<ExportSucceeded, ExportFailed>;

// Body of the export thread: one export, its outcome sent once.
void export_worker(Sender<Result<std::filesystem::path>> outcome, const ExportOptions& options,
                   const ExportGameFn& export_game);

}  // namespace zub::editor
