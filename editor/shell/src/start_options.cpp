/*
 * Turns the argument list into a CommandLine in one left-to-right pass. Options that carry a value
 * read the following argument and move the shared index past it, so it is not read again as an
 * option. Help and version end the pass at once.
 */
#include "zub/editor/shell/start_options.hpp"

#include <string_view>

namespace zub::editor {

// Returns 0 for anything that is not a whole 32-bit number: "+12" gives 12, while "", "+", "12x"
// and "4294967296" give 0.
std::uint32_t parse_frames_value(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so value never exceeds 32 bits before the next multiplication by
    // 10 and the 64-bit sum cannot wrap.
    if (value > 0xFFFFFFFFull) return 0;
  }
  return static_cast<std::uint32_t>(value);
}

namespace {

template <class T>
void take_value(std::optional<T>& field, std::span<const std::string> args, std::size_t& i) {
  // A missing value clears the field, the same as never giving the option.
  if (i + 1 < args.size()) {
    // The next argument is taken whatever it looks like: "--select --play" selects "--play" and
    // leaves play unset.
    field = T(args[++i]);
  } else {
    field.reset();
  }
}

}  // namespace

// A repeated value option keeps its last value. An argument that matches no option becomes the
// project path, and a later one replaces it.
CommandLine parse_command_line(std::span<const std::string> args) {
  CommandLine line;
  StartOptions& o = line.options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "-h" || a == "--help") {
      line.action = CommandLine::Action::help;
      return line;
    }
    if (a == "-V" || a == "--version") {
      line.action = CommandLine::Action::version;
      return line;
    }
    if (a == "--play") o.play = true;
    else if (a == "--canvas") o.canvas = true;
    else if (a == "--diagram") o.diagram = true;
    else if (a == "--quib") o.quib = true;
    else if (a == "--settings") o.settings = true;
    else if (a == "--new-script") o.new_script = true;
    else if (a == "--terrain") o.terrain = true;
    else if (a == "--wizard") o.wizard = true;
    else if (a == "--dark") o.theme = ThemeChoice::dark;
    else if (a == "--light") o.theme = ThemeChoice::light;
    else if (a == "--frames") o.frames = i + 1 < args.size() ? parse_frames_value(args[++i]) : 0;
    else if (a == "--screenshot") take_value(o.screenshot, args, i);
    else if (a == "--select") take_value(o.select, args, i);
    else if (a == "--script") take_value(o.script, args, i);
    else if (a == "--rig") take_value(o.rig, args, i);
    else if (a == "--rename") take_value(o.rename, args, i);
    else if (a == "--quib-ask") take_value(o.quib_ask, args, i);
    else if (a == "--quib-mode") take_value(o.quib_mode, args, i);
    else if (a == "--export") take_value(o.export_folder, args, i);
    else if (a == "--platform") take_value(o.platform, args, i);
    else if (a == "--protect") take_value(o.protect, args, i);
    else if (a == "--key") take_value(o.key, args, i);
    else if (a == "--new-key") take_value(o.new_key, args, i);
    else line.project = std::filesystem::path(args[i]);
  }
  return line;
}

}  // namespace zub::editor
