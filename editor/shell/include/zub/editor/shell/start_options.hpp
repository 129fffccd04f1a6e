#pragma once
// The editor's command line: the start options record and its parser.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace zub::editor {

enum class ThemeChoice : std::uint8_t { none, dark, light };

// Filled by the parser, then handed unchanged to the editor application.
struct StartOptions {
  std::optional<std::filesystem::path> screenshot;
  std::optional<std::string> select;
  std::optional<std::string> script;
  std::optional<std::string> rig;
  std::optional<std::string> rename;
  std::optional<std::string> quib_ask;
  std::optional<std::string> quib_mode;
  std::optional<std::filesystem::path> export_folder;  // --export
  std::optional<std::string> platform;
  std::optional<std::string> protect;
  std::optional<std::filesystem::path> key;
  std::optional<std::filesystem::path> new_key;
  std::uint32_t frames = 0;
  bool play = false;
  bool canvas = false;
  bool diagram = false;
  bool quib = false;
  bool settings = false;
  bool new_script = false;
  bool terrain = false;
  bool wizard = false;
  ThemeChoice theme = ThemeChoice::none;

  friend bool operator==(const StartOptions&, const StartOptions&) = default;
};

struct CommandLine {
  enum class Action : std::uint8_t { run, help, version };
  Action action = Action::run;
  StartOptions options;
  // Kept apart from the options: the interactive start opens it, the export reads it.
  std::optional<std::filesystem::path> project;
};

// `args` are the arguments after the program name. Help and version end the
// reading at once; everything else that is not an option is the project folder.
CommandLine parse_command_line(std::span<const std::string> args);

// Decimal u32 with an optional leading "+"; anything else, or overflow, gives 0.
std::uint32_t parse_frames_value(std::string_view text);

}  // namespace zub::editor
