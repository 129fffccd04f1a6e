/*
 * Runs a Hook's own export program and turns what it leaves behind into the finished export
 * folder. The program is pointed at a staging folder, never at the destination, and that folder is
 * moved into place only after the program has exited with status 0, left something there and the
 * export mark has been written. Once staging exists, each failure discards it before the error is
 * returned. The project's Torvel lock is shared only while the program runs.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "zub/build_id.hpp"
#include "zub/core/log.hpp"
#include "zub/core/text.hpp"
#include "zub/editor/error_context.hpp"
#include "zub/editor/export/export_game.hpp"
#include "zub/editor/text_rules.hpp"
#include "zub/platform/process.hpp"
#include "zub/torvel/lock.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

// Replaces every occurrence in place; `from` must not be empty.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains `from`
  // cannot loop: with "{out}" replaced by "/a/{out}", the inserted "{out}" is stepped over.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

// An argument may hold several placeholders or none, and text in other braces stays as it is.
// "{out}" becomes the staging folder, so "--to={out}" never names the final destination.
std::string fill_hook_argument(std::string argument, const ExportOptions& options, const fs::path& staging) {
  replace_all(argument, "{project}", utf8_lossy(options.project_folder.native()));
  replace_all(argument, "{out}", utf8_lossy(staging.native()));
  replace_all(argument, "{title}", options.title);
  replace_all(argument, "{build_id}", build_id());
  replace_all(argument, "{zub_dir}", utf8_lossy(options.editor_folder.native()));
  return argument;
}

Result<fs::path> run_hook_export(const ExportOptions& options, const ExportCommand& command) {
  const std::string& target = options.target.name;
  const ExportFolders folders =
      export_folders(options.output_folder, safe_file_name(options.title), ".zub-hook-partial", ".zub-hook-old");
  if (auto checked = check_export_folders(folders, options.project_folder); !checked)
    return std::unexpected(checked.error());
  auto made = fresh_staging_folder(folders, false);
  if (!made) return std::unexpected(made.error());
  // Every error return from here on has to go through this, otherwise the staging folder would be
  // left on disk.
  auto failed = [&](Error error) -> Result<fs::path> {
    discard_staging(folders, *made);
    return std::unexpected(std::move(error));
  };
  std::error_code ec;

  auto folder = fs::symlink_status(command.hook_folder, ec);
  if (ec) return failed(io_error(ec).context(context_line::reading_hook_directory(target)));
  // symlink_status describes a link itself rather than its target, so a Hook folder that is a link
  // is refused here as well.
  if (folder.type() != fs::file_type::directory) return failed(Error("the Hook directory is not trusted"));
  const fs::path program = command.hook_folder / command.program;
  auto file = fs::symlink_status(program, ec);
  if (ec) return failed(io_error(ec).context(context_line::reading_hook_executable(target)));
  if (file.type() == fs::file_type::directory || file.type() == fs::file_type::symlink)
    return failed(Error(fmt::format("the {} Hook executable is not a regular file", target)));
  // Opened once, with no link followed on the way (`bin -> /usr/bin` would make any
  // program the Hook's), and started by that descriptor: a link swapped in after this
  // look changes nothing.
  auto opened = platform::open_program_beneath(command.hook_folder, command.program);
  if (!opened) return failed(std::move(opened.error()));

  platform::Command run{.program = program,
                        .working_dir = command.hook_folder,
                        .in = platform::Stdio::null,
                        .out = platform::Stdio::pipe,
                        .err = platform::Stdio::pipe,
                        .file = std::move(*opened)};
  // Each argument is filled separately and stays one element of the list, even when the title or a
  // path contains spaces.
  for (const std::string& arg : command.args) run.args.push_back(fill_hook_argument(arg, options, folders.staging));
  // The program reads the project: no change of its Torvels is half done meanwhile.
  auto torvels = torvel::share_project_torvels(options.project_folder);
  if (!torvels) return failed(std::move(torvels.error()));
  auto ran = platform::run(run).with_context([&] { return context_line::starting_hook(target, program); });
  // Released before the result is looked at, so the lock is held neither on the error path nor
  // while the output is checked and moved.
  torvels->release();
  if (!ran) return failed(ran.error());
  if (ran->status != 0) {
    // The program's own last words are preferred: the error stream first, then the output stream,
    // then a text for the exit status. With a blank error stream and output ending in "no SDK",
    // the detail is "no SDK".
    std::string detail = last_nonblank_line(ran->err)
                             .or_else([&] { return last_nonblank_line(ran->out); })
                             .value_or(platform::exit_status_text(ran->status));
    return failed(Error(fmt::format("The {} hook failed: {}", target, detail)));
  }
  // An empty folder is no export either: the program wrote nothing where it was told to.
  if (!fs::is_directory(fs::symlink_status(folders.staging, ec)) || fs::is_empty(folders.staging, ec) || ec)
    return failed(Error(fmt::format("the {} Hook completed without creating its output", target)));
  // The list a later export replaces this folder by; one the program left is replaced.
  if (auto marked = write_export_mark(folders.staging); !marked) return failed(marked.error());
  // Last step that can fail. The destination is left alone until here, so a Hook that fails
  // earlier does not cost the user the previous export.
  if (auto r = replace_into_place(folders); !r) return failed(r.error());
  if (auto line = last_nonblank_line(ran->out)) log::get("zub_editor::export")->info("{} hook: {}", target, *line);
  return folders.destination;
}

}  // namespace zub::editor
