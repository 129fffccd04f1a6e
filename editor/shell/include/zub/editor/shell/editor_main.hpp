#pragma once
// The editor program's entry: the five run paths (native Torvel host, help and
// version, publisher key creation, headless export, the interactive editor).

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <spdlog/common.h>

#include "zub/core/error.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/shell/installed_hooks.hpp"
#include "zub/editor/shell/start_options.hpp"
#include "zub/editor/state.hpp"
#include "zub/export_security/sealed_package.hpp"

namespace zub::editor {

inline constexpr std::string_view editor_version_text = "zub-editor 0.1.5\n";
inline constexpr std::string_view editor_help_text = "zub-editor 0.1.5\nusage: zub-editor [project-folder]\n";

// Log targets whose default level is warn: the shader translator and the UI painter.
inline constexpr std::string_view shader_translator_log_target = "zub_graphics::pipeline";
inline constexpr std::string_view ui_painter_log_target = "zub_render::vulkan::ui";

// The whole program: picks one of the run paths and returns the exit status.
int editor_main(int argc, char** argv);

// Sets the character-type locale to the environment's when it is UTF-8, else to
// C.UTF-8 (window titles reach X11 through it); false when neither is UTF-8.
bool use_utf8_character_locale();

// Logging to standard error, info by default with the shader translator and the UI
// painter at warn; SPDLOG_LEVEL replaces the default. Colour follows the terminal,
// NO_COLOR turns it off and CLICOLOR_FORCE on.
void install_editor_logging();
spdlog::color_mode log_color_mode();

// "zub-editor: " and the error with its causes, each after ": ".
std::string failure_line(const Error& error);
// Writes the failure line to standard error, logs it under "zub_editor"; returns 1.
int report_failure(const Error& error);

// --- publisher key creation (--new-key) ---
int create_key_mode(const std::filesystem::path& path);

// --- headless export (--export) ---
// The export target when --platform is not given: the one of this machine.
std::string_view host_export_target();

struct ExportRequest {
  std::filesystem::path project;
  std::filesystem::path output_folder;
  HookEntry target;
  export_security::ProtectionLevel protection = export_security::ProtectionLevel::Standard;
  std::optional<std::filesystem::path> key;
};

// The command-line checks of an export, in order: project folder, target, protection
// text, protection allowed for the target.
Result<ExportRequest> check_export_request(const StartOptions& options,
                                           const std::optional<std::filesystem::path>& project,
                                           std::span<const HookEntry> hooks);
int export_mode(const StartOptions& options, const std::optional<std::filesystem::path>& project);

// --- the interactive editor ---
// Opens the editor window on the prepared state and interface and runs it until it
// closes; returns the exit status (through finish_interactive_run).
int run_interactive(StartOptions options, std::optional<std::filesystem::path> project, EditorState state,
                    EditorUi ui);

// What ended the window loop as a failure, if anything: the editor's own exit_error
// when one is held (it says more than the window shell's code), else a failing code.
std::optional<Error> interactive_run_failure(int shell_exit_code, std::optional<Error> exit_error);
// The process's exit status after the loop, with the failure line written when it failed.
int finish_interactive_run(int shell_exit_code, std::optional<Error> exit_error);

}  // namespace zub::editor
