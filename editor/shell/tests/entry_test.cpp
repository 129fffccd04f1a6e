/*
 * Checks, without opening a window, the decisions the editor makes as it starts and ends.
 * Arguments go through parse_command_line, and the result goes with a list of hooks to
 * check_export_request, which gives either a complete request or the first error. Other tables
 * cover how the window loop's exit code and a held error become one failure, and which log levels
 * and colour mode apply. The logging tests depend on the process environment: one is skipped when
 * SPDLOG_LEVEL is set, the other sets the colour variables for each row.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "scoped_env.hpp"
#include "zub/core/log.hpp"

#include "zub/editor/shell/editor_main.hpp"
#include "zub/export_security/target_checks.hpp"

namespace zub::editor {
namespace {

using export_security::ProtectionLevel;

// The order is project folder, platform, protection, then whether the two go together. Rows with
// several mistakes pin it: with no folder, platform `Linux` and protection `foo`, only the missing
// folder is reported; once a folder is given, the platform is.
TEST(Entry, ExportChecksInOrder) {
  struct Row {
    std::vector<std::string> args;
    std::string outcome;  // the target id and level, or the failure
  };
  const std::string web_refusal(export_security::web_encryption_refusal);
  // Platform ids are case-sensitive, but "macos" and "html5" are accepted for mac and web.
  // Protection is more lenient: " Signed+Encrypted " passes despite its spaces and capitals and
  // gives level 2, and "plain" means level 0. An empty protection is an error, not the default.
  const Row rows[] = {
      {{"--export", "out"}, "pass the project folder to export"},
      {{"--export", "out", "--platform", "Linux", "--protect", "foo"}, "pass the project folder to export"},
      {{"proj", "--export", "out"}, "linux 0"},
      {{"proj", "--export", "out", "--platform", "Linux"}, "unknown platform `Linux`"},
      {{"proj", "--export", "out", "--platform", "macos"}, "mac 0"},
      {{"proj", "--export", "out", "--platform", "html5", "--protect", "signed"}, "web 1"},
      {{"proj", "--export", "out", "--platform", "mac"}, "mac 0"},
      {{"proj", "--export", "out", "--platform", "windows", "--protect", " Signed+Encrypted "}, "windows 2"},
      // Steam is a registry card (its export refuses until a Hook is installed); the
      // planned cards are no targets.
      {{"proj", "--export", "out", "--platform", "steam"}, "steam 0"},
      {{"proj", "--export", "out", "--platform", "android"}, "unknown platform `android`"},
      {{"proj", "--export", "out", "--platform", "nowhere"}, "unknown platform `nowhere`"},
      {{"proj", "--export", "out", "--platform", "Linux", "--protect", "foo"}, "unknown platform `Linux`"},
      {{"proj", "--export", "out", "--protect", "foo"},
       "unknown protection `foo` (use standard, signed or encrypted)"},
      {{"proj", "--export", "out", "--protect", ""}, "unknown protection `` (use standard, signed or encrypted)"},
      {{"proj", "--export", "out", "--platform", "web", "--protect", "encrypted"}, web_refusal},
      {{"proj", "--export", "out", "--platform", "html5", "--protect", "plain"}, "web 0"},
  };
  for (const Row& r : rows) {
    CommandLine line = parse_command_line(r.args);
    auto request = check_export_request(line.options, line.project, *installed_hooks());
    // The level is printed as the enum's number: 0 for standard, 1 for signed, 2 for encrypted.
    // Reordering ProtectionLevel would therefore break these rows.
    std::string outcome = request ? request->target.id + " " + std::to_string(int(request->protection))
                                  : request.error().chain();
    EXPECT_EQ(outcome, r.outcome) << r.args.back();
  }
}

// No platform is given here, so the request also shows that the target defaults to Linux.
TEST(Entry, ExportRequestCarriesTheFolders) {
  CommandLine line = parse_command_line(std::vector<std::string>{"proj", "--export", "out", "--key", "k.key"});
  auto request = check_export_request(line.options, line.project, *installed_hooks());
  ASSERT_TRUE(request);
  EXPECT_EQ(request->project, "proj");
  EXPECT_EQ(request->output_folder, "out");
  EXPECT_EQ(request->key, std::filesystem::path("k.key"));
  EXPECT_EQ(request->target.name, "Linux");
}

TEST(Entry, PlannedHooksAreNotTargets) {
  // Both entries share the id "web" and the planned one comes first, so a lookup that stopped at
  // the first matching id would pick the wrong card.
  const HookEntry hooks[] = {{"web", "Web (soon)", HookAccess::planned}, {"web", "Web", HookAccess::request}};
  StartOptions options;
  options.platform = "web";
  auto request = check_export_request(options, "proj", hooks);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->target.name, "Web");
  // The span holds the planned entry alone, which leaves no target to find, so the request fails.
  EXPECT_FALSE(check_export_request(options, "proj", std::span(hooks, 1)));
}

TEST(Entry, WindowLoopOutcome) {
  struct Row {
    int code;
    // An error kept while the window ran. It is reported even when the exit code is 0, and it
    // takes the place of the bare code otherwise.
    std::optional<Error> held;
    std::optional<std::string> failure;
  };
  const Row rows[] = {
      {0, std::nullopt, std::nullopt},
      {0, Error("saving scene", Error("disk full")), "saving scene: disk full"},
      // The held error says why; the shell's bare code does not.
      {1, Error("creating the main window", Error("no display")), "creating the main window: no display"},
      {3, std::nullopt, "the window loop ended with exit code 3"},
  };
  for (const Row& r : rows) {
    auto failure = interactive_run_failure(r.code, r.held);
    EXPECT_EQ(failure ? std::optional(failure->chain()) : std::nullopt, r.failure) << r.code;
  }
  // Nested errors are joined from the outermost to the root cause, after the program's name.
  EXPECT_EQ(failure_line(Error("a", Error("b", Error("c")))), "zub-editor: a: b: c");
}

TEST(Entry, DefaultLogFilter) {
  // A level set from outside would make the expected defaults wrong, so the test can't judge them
  // then.
  if (std::getenv("SPDLOG_LEVEL")) GTEST_SKIP() << "SPDLOG_LEVEL replaces the default filter";
  install_editor_logging();
  // `zub_editor::state` has the same level as `zub_editor`, while the two noisier targets start at
  // warnings.
  const std::pair<std::string_view, spdlog::level::level_enum> rows[] = {
      {"zub_editor", spdlog::level::info},
      {"zub_editor::state", spdlog::level::info},
      {shader_translator_log_target, spdlog::level::warn},
      {ui_painter_log_target, spdlog::level::warn},
  };
  for (auto [target, level] : rows) EXPECT_EQ(log::get(target)->level(), level) << target;
}

TEST(Entry, LogColourVariables) {
  struct Row {
    // Optional, because an unset variable and an empty one are separate cases.
    std::optional<std::string> no_color, force;
    spdlog::color_mode mode;
  };
  // NO_COLOR wins when both are set. An empty NO_COLOR and a CLICOLOR_FORCE of "0" count as not
  // set, leaving the choice automatic.
  const Row rows[] = {
      {std::nullopt, std::nullopt, spdlog::color_mode::automatic},
      {"1", std::nullopt, spdlog::color_mode::never},
      {"", std::nullopt, spdlog::color_mode::automatic},
      {std::nullopt, "1", spdlog::color_mode::always},
      {std::nullopt, "0", spdlog::color_mode::automatic},
      {"1", "1", spdlog::color_mode::never},
  };
  test_support::ScopedEnv env;
  for (const Row& r : rows) {
    env.set("NO_COLOR", r.no_color);
    env.set("CLICOLOR_FORCE", r.force);
    EXPECT_EQ(log_color_mode(), r.mode) << r.no_color.value_or("-") << " " << r.force.value_or("-");
  }
}

}  // namespace
}  // namespace zub::editor
