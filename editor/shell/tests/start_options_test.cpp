/*
 * Checks how command-line arguments become a CommandLine and how the text after --frames becomes a
 * number. The first test walks a table: each row's arguments go through parse_command_line, and
 * the result is compared with the row's action, options and project. The second calls
 * parse_frames_value directly, for the spellings that matter to the number alone. Rows share no
 * state, so they can be added or moved freely.
 */
#include <gtest/gtest.h>

#include "zub/editor/shell/start_options.hpp"

namespace zub::editor {
namespace {

using Action = CommandLine::Action;

// Applies one change to default options, so a row names only the fields its arguments set while
// the comparison still covers the others.
StartOptions with(auto&& change) {
  StartOptions o;
  change(o);
  return o;
}

TEST(StartOptions, ParserTable) {
  struct Row {
    std::vector<std::string> args;
    Action action;
    StartOptions options;
    std::optional<std::filesystem::path> project;
  };
  // An option that takes a value takes the next argument whatever it looks like: --select --play
  // selects "--play" and does not start play. The last use wins even when it is bad, so 7 followed
  // by x ends at the default. Anything not recognised becomes the project, and the last one wins:
  // a, b gives b.
  const Row rows[] = {
      {{}, Action::run, {}, std::nullopt},
      {{"--frames"}, Action::run, {}, std::nullopt},
      {{"--frames", "-5"}, Action::run, {}, std::nullopt},
      {{"--frames", "+12"}, Action::run, with([](auto& o) { o.frames = 12; }), std::nullopt},
      {{"--frames", "4294967295"}, Action::run, with([](auto& o) { o.frames = 4294967295u; }), std::nullopt},
      {{"--frames", "4294967296"}, Action::run, {}, std::nullopt},
      {{"--frames", "7", "--frames", "x"}, Action::run, {}, std::nullopt},
      {{"--select", "--play"}, Action::run, with([](auto& o) { o.select = "--play"; }), std::nullopt},
      {{"--select", "a", "--select"}, Action::run, {}, std::nullopt},
      {{"a", "b"}, Action::run, {}, "b"},
      {{""}, Action::run, {}, ""},
      {{"--export", "out"}, Action::run, with([](auto& o) { o.export_folder = "out"; }), std::nullopt},
      {{"proj", "--export"}, Action::run, {}, "proj"},
      {{"--export=out"}, Action::run, {}, "--export=out"},
      {{"-hV"}, Action::run, {}, "-hV"},
      {{"--Play"}, Action::run, {}, "--Play"},
      {{"--version", "zzz"}, Action::version, {}, std::nullopt},
      {{"zzz", "-V"}, Action::version, {}, "zzz"},
      {{"proj", "-h", "--play"}, Action::help, {}, "proj"},
      {{"--light", "--dark"}, Action::run, with([](auto& o) { o.theme = ThemeChoice::dark; }), std::nullopt},
      {{"--dark", "--light"}, Action::run, with([](auto& o) { o.theme = ThemeChoice::light; }), std::nullopt},
      {{"proj", "--native-torvel-host"}, Action::run, {}, "--native-torvel-host"},
      {{"--play", "--canvas", "--diagram", "--quib", "--settings", "--new-script", "--terrain", "--wizard"},
       Action::run,
       with([](auto& o) {
         o.play = o.canvas = o.diagram = o.quib = o.settings = o.new_script = o.terrain = o.wizard = true;
       }),
       std::nullopt},
      {{"--screenshot", "s.png", "--script", "a.x", "--rig", "r", "--rename", "n", "--quib-ask", "q",
        "--quib-mode", "m", "--platform", "web", "--protect", "signed", "--key", "k", "--new-key", "nk"},
       Action::run,
       with([](auto& o) {
         o.screenshot = "s.png", o.script = "a.x", o.rig = "r", o.rename = "n", o.quib_ask = "q";
         o.quib_mode = "m", o.platform = "web", o.protect = "signed", o.key = "k", o.new_key = "nk";
       }),
       std::nullopt},
  };
  for (const Row& r : rows) {
    std::string shown;
    // Brackets keep an empty argument visible in a failure message: {""} shows as [], while no
    // arguments show nothing.
    for (const auto& a : r.args) shown += "[" + a + "]";
    CommandLine line = parse_command_line(r.args);
    EXPECT_EQ(line.action, r.action) << shown;
    // For help and version the options are left unchecked, so whether --play after -h is still
    // read stays open.
    if (r.action == Action::run) {
      EXPECT_TRUE(line.options == r.options) << shown;
    }
    EXPECT_EQ(line.project, r.project) << shown;
  }
}

TEST(StartOptions, FramesValue) {
  // 0 is the answer both for a written zero and for refused text. 4294967295 is the largest 32-bit
  // value; one more would also wrap to 0, so it is the twenty-digit row that tells refusal from
  // wrapping.
  const std::pair<std::string_view, std::uint32_t> rows[] = {
      {"0", 0},  {"+0", 0},      {"12", 12}, {"+12", 12}, {"", 0},   {"+", 0},   {"-", 0},
      {"-5", 0}, {" 5", 0},      {"5 ", 0},  {"1e3", 0},  {"++1", 0}, {"007", 7},
      {"4294967295", 4294967295u}, {"4294967296", 0}, {"99999999999999999999", 0},
  };
  for (auto [text, value] : rows) EXPECT_EQ(parse_frames_value(text), value) << "[" << text << "]";
}

}  // namespace
}  // namespace zub::editor
