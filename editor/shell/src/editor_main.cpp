/*
 * Turns the command line into one run of the program and returns its exit code: hosting a native
 * Torvel, printing help or version text, creating a publisher key, exporting a project, or opening
 * the interactive editor. editor_main makes the choice. The key and export modes pass errors up as
 * values and end in report_failure, which logs the error, prints it and yields exit code 1. The
 * host check comes first, before logging exists, and logging is installed before the modes that
 * may report a failure.
 */
#include "zub/editor/shell/editor_main.hpp"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <spdlog/sinks/stdout_color_sinks.h>

#include "zub/core/log.hpp"
#include "zub/editor/controls.hpp"
#include "zub/editor/export/export_game.hpp"
#include "zub/editor/export/player_lookup.hpp"
#include "zub/editor/new_asset.hpp"
#include "zub/editor/shell/native_torvel_host.hpp"
#include "zub/editor/shell/settings.hpp"
#include "zub/export_security/publisher_key.hpp"
#include "zub/export_security/target_checks.hpp"
#include "zub/platform/platform.hpp"

namespace zub::editor {
namespace fs = std::filesystem;
using export_security::ProtectionLevel;

// NO_COLOR is asked first, so it wins when both variables are set. An empty value counts as unset,
// and CLICOLOR_FORCE=0 falls through to automatic.
spdlog::color_mode log_color_mode() {
  if (auto no_color = platform::env("NO_COLOR"); no_color && !no_color->empty()) return spdlog::color_mode::never;
  if (auto force = platform::env("CLICOLOR_FORCE"); force && !force->empty() && *force != "0")
    return spdlog::color_mode::always;
  return spdlog::color_mode::automatic;
}

void install_editor_logging() {
  log::init();
  log::set_default_level(shader_translator_log_target, spdlog::level::warn);
  log::set_default_level(ui_painter_log_target, spdlog::level::warn);
#if !defined(_WIN32)
  // Every target shares one standard error sink, so setting it once covers them all.
  for (const auto& sink : log::get("zub_editor")->sinks())
    if (auto colour = std::dynamic_pointer_cast<spdlog::sinks::ansicolor_sink<spdlog::details::console_mutex>>(sink))
      colour->set_color_mode(log_color_mode());
#endif
}

std::string failure_line(const Error& error) { return "zub-editor: " + error.chain(); }

// The error goes out twice: through the logger, and as a plain line that starts with "zub-editor:
// ". The fixed result of 1 lets a caller end with `return report_failure(...)`.
int report_failure(const Error& error) {
  log::get("zub_editor")->error("{}", error.chain());
  std::string line = failure_line(error) + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return 1;
}

int create_key_mode(const fs::path& path) {
  // The key's seed is wiped whenever the record goes, on every path out of here.
  auto key = export_security::generate_publisher_key();
  if (!key) return report_failure(key.error());
  // Saving comes before the success line, so "Created publisher key" is printed just when the save
  // reported no error. The id shown is computed from the public half of the key.
  if (auto saved = export_security::save_publisher_key(*key, path); !saved) return report_failure(saved.error());
  std::string line =
      fmt::format("Created publisher key {} ({})\n", path.string(), export_security::publisher_key_id(key->public_key()));
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  return 0;
}

std::string_view host_export_target() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "mac";
#else
  return "linux";
#endif
}

// Runs before a project is opened, so a bad option costs no loading. The checks go in order
// (project, platform, protection, then protection against target), and the first one that fails is
// the one reported.
Result<ExportRequest> check_export_request(const StartOptions& options, const std::optional<fs::path>& project,
                                           std::span<const HookEntry> hooks) {
  if (!project) return fail("pass the project folder to export");
  // `given` keeps the user's spelling for the error message while `id` takes the alias: "macos" is
  // looked up as "mac" and "html5" as "web". Without a platform option the host's own target is
  // used.
  const std::string given = options.platform.value_or(std::string(host_export_target()));
  std::string id = given;
  if (id == "macos") id = "mac";
  else if (id == "html5") id = "web";
  const HookEntry* target = nullptr;
  for (const HookEntry& hook : hooks) {
    // A hook still marked planned is passed over, so asking for it ends in the same "unknown
    // platform" error as a misspelt id.
    if (hook.id == id && hook.access != HookAccess::planned) {
      target = &hook;
      break;
    }
  }
  if (!target) return fail("unknown platform `{}`", given);
  ProtectionLevel protection = ProtectionLevel::Standard;
  if (options.protect) {
    auto parsed = export_security::parse_trust_mode(*options.protect);
    if (!parsed) return fail("unknown protection `{}` (use standard, signed or encrypted)", *options.protect);
    protection = *parsed;
  }
  // The result here is a refusal: a value means the pair is not allowed and holds the message, and
  // no value means go on.
  if (auto refusal = export_security::check_protection_for_target(target->id, target->name, protection))
    return std::unexpected(Error(std::move(*refusal)));
  return ExportRequest{.project = *project,
                       .output_folder = options.export_folder.value_or(fs::path()),
                       .target = *target,
                       .protection = protection,
                       .key = options.key};
}

int export_mode(const StartOptions& options, const std::optional<fs::path>& project) {
  auto request = check_export_request(options, project, *installed_hooks());
  if (!request) return report_failure(request.error());
  EditorState state = new_editor_world();
  if (auto opened = state.open_project(request->project); !opened) return report_failure(opened.error());
  fs::path output = request->output_folder;
  // The default folder needs the project's title, so it can be worked out only after open_project
  // has succeeded. The target id is the last folder, which keeps a "mac" export apart from a "web"
  // one.
  if (output.empty()) output = default_export_root(state.project->config.project.title) / request->target.id;
  auto export_options = export_project(state, request->target, request->protection, output, find_export_player);
  if (!export_options) return report_failure(export_options.error());
  export_options->key_file = request->key;
  auto exported = export_game(*export_options);
  if (!exported) return report_failure(exported.error());
  std::string line = fmt::format("Exported to {}\n", exported->string());
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  return 0;
}

// An explicit error outranks the exit code. Code 3 with an error reports that error, code 3 alone
// gives "the window loop ended with exit code 3", and code 0 without an error is success.
std::optional<Error> interactive_run_failure(int shell_exit_code, std::optional<Error> exit_error) {
  if (exit_error) return exit_error;
  if (shell_exit_code != 0) return Error(fmt::format("the window loop ended with exit code {}", shell_exit_code));
  return std::nullopt;
}

// The shell's own code is not passed on: a window loop that ended with 3 still makes the process
// return 1.
int finish_interactive_run(int shell_exit_code, std::optional<Error> exit_error) {
  auto failure = interactive_run_failure(shell_exit_code, std::move(exit_error));
  return failure ? report_failure(*failure) : 0;
}

namespace {

int interactive_start(StartOptions options, std::optional<fs::path> project) {
  // The UI context, fonts and theme are the window's first steps (run_interactive).
  EditorState state = new_editor_world();
  // Controls are loaded while the state is still owned here. If there is no settings folder, the
  // state keeps the controls it was created with.
  if (auto folder = settings_folder()) load_editor_controls(state, *folder);
  EditorUi ui = new_editor_ui(read_recent_projects(), {});
  return run_interactive(std::move(options), std::move(project), std::move(state), std::move(ui));
}

}  // namespace

bool use_utf8_character_locale() {
  // Only the character type: numbers keep the C rules that the file writers rely on.
  if (std::setlocale(LC_CTYPE, "")) {
    // nl_langinfo describes the locale now in force, so it has to be asked after setlocale. If the
    // first locale is accepted but its codeset is, say, ISO-8859-1, the code goes on to try
    // C.UTF-8.
    if (std::string_view(nl_langinfo(CODESET)) == "UTF-8") return true;
  }
  return std::setlocale(LC_CTYPE, "C.UTF-8") && std::string_view(nl_langinfo(CODESET)) == "UTF-8";
}

int editor_main(int argc, char** argv) {
  // A native Torvel host sees the raw arguments before anything else is set up.
  if (argc >= 2 && std::string_view(argv[1]) == "--native-torvel-host") {
    // The program name and the flag are skipped. With argc equal to 2 the range is empty, which is
    // still valid.
    std::vector<std::string> host_args(argv + 2, argv + argc);
    return run_native_torvel_host(host_args, NativeTorvelHost{});
  }
  install_editor_logging();
  // Before SDL starts: X11 converts the UTF-8 window title through this locale.
  if (!use_utf8_character_locale()) log::get("zub_editor")->warn("no UTF-8 locale; the window title may be garbled");
  // With argc 0 there is no program name to skip, and starting at argv + 1 would put the start of
  // the range past its end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  CommandLine line = parse_command_line(args);
  switch (line.action) {
    case CommandLine::Action::help:
      // fputs takes no length and stops at a NUL, so the help and version texts must be
      // NUL-terminated.
      std::fputs(editor_help_text.data(), stdout);
      return 0;
    case CommandLine::Action::version:
      std::fputs(editor_version_text.data(), stdout);
      return 0;
    case CommandLine::Action::run:
      break;
  }
  // The key option is tested first, so when an export folder is given as well, the key is created
  // and no export takes place.
  if (line.options.new_key) return create_key_mode(*line.options.new_key);
  if (line.options.export_folder) return export_mode(line.options, line.project);
  return interactive_start(std::move(line.options), std::move(line.project));
}

}  // namespace zub::editor
