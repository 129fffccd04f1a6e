/*
 * Picks files and opens web links by running zenity and xdg-open as child processes. A pick builds
 * its arguments with zenity_arguments, run_program starts the child and collects its standard
 * output, and split_lines cuts that text into paths. No shell sits in between, so spaces and
 * quotes in a title or path need no escaping. A missing program, a failed start and a non-zero
 * exit all come back as an empty result, so callers cannot tell a cancelled dialog from a failed
 * one.
 */
#include "zub/editor/shell/file_dialogs.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

extern char** environ;

namespace zub::editor {

namespace {

// Line ends are trimmed from each item and empty items are dropped, so "/a\n\n/b\n" split at
// newlines gives "/a" and "/b".
std::vector<std::string> split_lines(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, separator)) {
    while (!item.empty() && (item.back() == '\n' || item.back() == '\r')) item.pop_back();
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// The program path is settled at construction. Without one, available() is false and the pick
// methods return nothing instead of starting a process.
class ZenityDialogs final : public FileDialogs {
 public:
  explicit ZenityDialogs(std::optional<std::filesystem::path> program) : program_(std::move(program)) {}
  bool available() const override { return program_.has_value(); }
  std::optional<std::filesystem::path> pick_folder(std::string_view title,
                                                   const std::filesystem::path& start) override {
    return first(run("--directory", title, {}, start));
  }
  std::optional<std::filesystem::path> pick_file(std::string_view title, const std::vector<FileFilter>& f) override {
    return first(run("", title, f));
  }
  std::vector<std::filesystem::path> pick_files(std::string_view title, const std::vector<FileFilter>& f) override {
    std::vector<std::filesystem::path> out;
    if (auto text = run("--multiple", title, f))
      for (const std::string& line : split_lines(*text, '\n')) out.emplace_back(line);
    return out;
  }

 private:
  std::optional<std::string> run(std::string_view mode, std::string_view title, const std::vector<FileFilter>& f,
                                 const std::filesystem::path& start = {}) {
    if (!program_) return std::nullopt;
    return run_program(program_->string(), zenity_arguments(mode, title, f, start));
  }
  static std::optional<std::filesystem::path> first(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto lines = split_lines(*text, '\n');
    if (lines.empty()) return std::nullopt;
    return std::filesystem::path(lines.front());
  }
  std::optional<std::filesystem::path> program_;
};

}  // namespace

std::vector<std::string> zenity_arguments(std::string_view mode, std::string_view title,
                                          const std::vector<FileFilter>& filters, const std::filesystem::path& start) {
  std::vector<std::string> args{"--file-selection", "--title=" + std::string(title)};
  if (!start.empty()) {
    std::string name = start.string();
    // The trailing slash makes zenity open inside the folder; "/games" without it would be read as
    // an entry named "games" in "/".
    if (name.back() != '/') name += '/';
    args.push_back("--filename=" + name);
  }
  if (mode == "--multiple") {
    args.push_back("--multiple");
    // This must match the newline that pick_files splits on. Zenity's own default is "|", which
    // may also occur in a file name.
    args.push_back("--separator=\n");
  } else if (!mode.empty()) {
    args.emplace_back(mode);
  }
  for (const FileFilter& f : filters) {
    // A filter "Images" with png and jpg becomes "--file-filter=Images | *.png *.jpg"; extensions
    // are therefore given without a dot.
    std::string spec = "--file-filter=" + f.name + " |";
    for (const std::string& e : f.extensions) spec += " *." + e;
    args.push_back(spec);
  }
  return args;
}

// Folders are tried in PATH order and the first executable match wins. split_lines drops empty
// entries, so they do not stand for the current folder here.
std::optional<std::filesystem::path> find_on_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  for (const std::string& dir : split_lines(path, ':')) {
    std::filesystem::path candidate = std::filesystem::path(dir) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Blocks the caller until the child has closed its output and exited. Output is returned only for
// a normal exit with status 0.
std::optional<std::string> run_program(const std::string& program, const std::vector<std::string>& args) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These steps run in the child in the order added: the pipe's write end must become standard
  // output before the original descriptors are closed.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<std::string> owned{program};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into `owned`, so it has to be complete before this loop; a later insertion
  // could move the strings.
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  // The parent's copy of the write end must be closed before reading, or read would wait for an
  // end of file that cannot come.
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  // The output is drained before waitpid. In the other order, a child that filled the pipe would
  // block while the parent waited for it.
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::shared_ptr<FileDialogs> system_file_dialogs() { return std::make_shared<ZenityDialogs>(find_on_path("zenity")); }

bool link_allowed(std::string_view url) {
  auto starts = [&](std::string_view p) {
    if (url.size() <= p.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != p[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

Result<void> open_link(std::string_view url) {
  if (!link_allowed(url)) return fail("only http and https links are opened: {}", url);
  auto program = find_on_path("xdg-open");
  if (!program) return fail("cannot open {}: xdg-open is not installed", url);
  // xdg-open prints nothing useful; only its status matters.
  if (!run_program(program->string(), {std::string(url)})) return fail("xdg-open could not open {}", url);
  return {};
}

}  // namespace zub::editor
