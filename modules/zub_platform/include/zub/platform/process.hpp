#pragma once
// Child processes, the one way every part of Zub starts another program: the MCP
// server, model import, video preview, the package manager and Hook jobs.
//
// A program is always started from an argument vector, never through a shell, so no
// argument is ever read as shell syntax. Each child leads a process group of its own
// (or a session of its own when detached), so ending it ends whatever it started too.
//
//   platform::Command c{.program = "git", .args = {"status"}, .out = platform::Stdio::pipe};
//   auto r = platform::run(c, {.deadline = std::chrono::seconds(10)});
//   if (r && r->status == 0) use(r->out);
//
// Exit statuses: the program's exit code, or 128 + N when signal N ended it.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::platform {

enum class Stdio : std::uint8_t {
  inherit,  // the parent's stream
  null,     // the null device
  pipe,     // a pipe the parent reads (output, error) or writes (input)
};

// A program file held open from the moment it was found: opened once, part by part
// below a folder without following any link on the way, and checked as a regular file.
// A Command that holds it starts that very file, so a link swapped in after the check
// changes nothing.
class ProgramFile {
 public:
  ProgramFile(const ProgramFile&) = delete;
  ProgramFile& operator=(const ProgramFile&) = delete;
  ~ProgramFile();
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  friend Result<std::shared_ptr<const ProgramFile>> open_program_beneath(const std::filesystem::path&,
                                                                         const std::filesystem::path&);
  ProgramFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::filesystem::path path_;
};

// `relative` below `root` (no "..", not absolute), `root`, every folder on the way a
// real folder and the file a regular file, none of them a link (the folders above
// `root` are taken as they are). Errors name the part that is a link or no folder.
Result<std::shared_ptr<const ProgramFile>> open_program_beneath(const std::filesystem::path& root,
                                                                const std::filesystem::path& relative);

struct Command {
  // A path, or a bare name (no '/') looked up on the search path (its absolute
  // folders only: a relative one would name a folder of the working folder's).
  std::filesystem::path program{};
  // The arguments after the program name.
  std::vector<std::string> args{};
  // The child's working folder; the parent's when none.
  std::optional<std::filesystem::path> working_dir{};
  // Variables added to (or replacing those of) the parent's environment.
  std::vector<std::pair<std::string, std::string>> env{};
  // Variables of the parent's environment that the child does not get.
  std::vector<std::string> env_remove{};
  Stdio in = Stdio::inherit;
  Stdio out = Stdio::inherit;
  Stdio err = Stdio::inherit;
  // When set, this file is what starts (`program` is then only its name for the
  // child's argument list and for messages).
  std::shared_ptr<const ProgramFile> file{};
  // The child is ended (SIGKILL) when this process ends, however it ends: a server
  // that lives only for the editor's sake never outlives it.
  bool end_with_parent = false;
};

using Millis = std::chrono::milliseconds;

// A started child. Moving hands the child over; destroying a Process that was not
// waited for leaves the child running and reaps it in the background when it ends,
// so it never stays a zombie.
class Process {
 public:
  Process() = default;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  int pid() const { return pid_; }
  bool valid() const { return pid_ > 0; }

  // The parent's ends of the pipes asked for, or -1. The Process owns them.
  int stdin_fd() const { return in_fd_; }
  int stdout_fd() const { return out_fd_; }
  int stderr_fd() const { return err_fd_; }
  // Closes the child's standard input, so a child reading it sees its end.
  void close_stdin();
  // Hands the pipe ends over to the caller, who closes them; the Process keeps none.
  struct Pipes {
    int in = -1;
    int out = -1;
    int err = -1;
  };
  Pipes take_pipes();

  // The exit status when the child has ended, none while it runs; never blocks.
  Result<std::optional<int>> try_wait();
  // Blocks until the child ends.
  Result<int> wait();
  // The exit status when the child ends within `timeout`, else none.
  Result<std::optional<int>> wait_for(Millis timeout);

  // Ends the child's whole process group: SIGTERM, then SIGKILL to what is left
  // after `grace`; returns the child's exit status. A child that already ended only
  // has its status returned.
  Result<int> terminate(Millis grace = Millis(2000));
  // SIGKILL to the whole group at once, then waits.
  Result<int> kill();

  // Whether the child has ended, without waiting for it: until it is waited for, its
  // id, and so its group's, cannot pass to another process.
  Result<bool> has_ended() const;
  // SIGKILL to the whole group, its leader ended or not, without waiting; nothing once
  // the child was waited for, when its id may name another process.
  void kill_group() const;

 private:
  friend Result<Process> spawn(const Command& command);
  friend Result<Process> spawn_session(const Command& command);
  // Starts the command as a group leader, or a session leader with `session`.
  static Result<Process> start_leader(const Command& command, bool session);
  void signal_group(int sig) const;
  void close_fds();

  int pid_ = -1;
  std::optional<int> status_;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
};

// Starts the command as the leader of a new process group.
Result<Process> spawn(const Command& command);

// Starts the command as the leader of a new session, apart from the caller's
// terminal and process group, so it outlives the caller and its signals.
Result<Process> spawn_session(const Command& command);

// Starts a program the caller never waits for: a new session whose handles are
// given up at once, reaped in the background when it ends so no zombie stays.
Result<void> spawn_detached(const Command& command);

struct RunOptions {
  // Bytes written to the child's standard input (when `in` is Stdio::pipe), which
  // is then closed.
  std::string input{};
  // The child's group is ended when it has not finished within this time.
  std::optional<Millis> deadline{};
  // Between SIGTERM and SIGKILL when the deadline ends the child.
  Millis grace = Millis(2000);
  // How much of each piped stream is kept: its newest bytes. The rest is counted in
  // RunOutput's `out_dropped` / `err_dropped`.
  std::size_t keep_bytes = std::size_t{8} << 20;
};

struct RunOutput {
  int status = 0;
  // What the child wrote to the piped streams: all of it, or its newest
  // `keep_bytes` when the stream was longer.
  std::string out;
  std::string err;
  // Bytes cut from the front of each stream; nonzero means the output was cut.
  std::size_t out_dropped = 0;
  std::size_t err_dropped = 0;
  // True when the deadline ended the child.
  bool timed_out = false;
};

// Starts the command and waits for it, feeding its input and draining its output
// and error together so neither side blocks on a full pipe.
Result<RunOutput> run(const Command& command, const RunOptions& options = {});

// A Result's error text for an exit status: "exit code: N" (hexadecimal with 0x
// when the top bit of the code is set).
std::string exit_status_text(int status);

}  // namespace zub::platform
