/*
 * Starts real children, mostly small shell scripts, and checks their status, streams, environment,
 * deadlines and reaping. The sh helper builds the usual command, and run or spawn starts it.
 * Whether a process still exists is read from /proc, so these checks need Linux. Tests that need
 * files make a folder with temp_dir and remove it at their end. Some tests change the environment
 * or the current folder of the test program itself and put it back.
 */
#include "zub/platform/process.hpp"

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "scoped_env.hpp"

namespace zub::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Output and errors are piped so that run can return them; a test that feeds input sets in to a
// pipe itself.
Command sh(std::string script) {
  return Command{.program = "/bin/sh", .args = {"-c", std::move(script)}, .out = Stdio::pipe, .err = Stdio::pipe};
}

// The process id and the test name keep test programs that run at the same time apart, and what an
// earlier run left under the same name is removed first. It works only inside a running test, as
// current_test_info is null elsewhere.
fs::path temp_dir() {
  auto d = fs::temp_directory_path() /
           ("zub_process_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// A file that cannot be opened gives an empty string, which proc_state takes to mean that the
// process is gone.
std::string read_file(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// State letter of /proc/<pid>/stat, or 0 when the process is gone.
char proc_state(int pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The command name stands in parentheses and may hold spaces or a ')' itself, so the last ')' is
  // the one that closes it. In "12 (a) b) S 1" the state is two places after that, the S.
  auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  return stat[close + 2];
}

// For processes this program did not start itself: it cannot reap them, so a zombie counts as
// ended.
bool gone_or_zombie_within(int pid, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    char s = proc_state(pid);
    if (s == 0 || s == 'Z' || s == 'X') return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// Stricter than the check above: a zombie still has its stat file, so this turns true only after
// someone has waited for the child.
bool gone_within(int pid, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (proc_state(pid) == 0) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(Process, StatusAndStreams) {
  struct Case {
    const char* script;
    // A child ended by a signal counts as 128 plus the signal's number, as in a shell: 137 for
    // SIGKILL (9) and 143 for SIGTERM (15).
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {"exit 0", 0, "", ""},
      {"echo out; echo err >&2; exit 7", 7, "out\n", "err\n"},
      {"kill -9 $$", 128 + SIGKILL, "", ""},
      {"kill -TERM $$", 128 + SIGTERM, "", ""},
  };
  for (const auto& c : cases) {
    auto r = run(sh(c.script));
    // The text after << is built only when the assertion fails, so error() is asked only of a
    // failed result.
    ASSERT_TRUE(r) << c.script << ": " << r.error().chain();
    EXPECT_EQ(r->status, c.status) << c.script;
    EXPECT_EQ(r->out, c.out) << c.script;
    EXPECT_EQ(r->err, c.err) << c.script;
    EXPECT_FALSE(r->timed_out);
  }
}

TEST(Process, ArgumentsReachTheProgramAsWritten) {
  // printf repeats its format for each argument, so the three are each closed by a '|' and the
  // empty one shows as the last "||". A shell in between would have run the echo and expanded the
  // star.
  Command c{.program = "printf", .args = {"%s|", "$(echo hi); rm *", "a b", ""}, .out = Stdio::pipe};
  auto r = run(c);
  ASSERT_TRUE(r) << r.error().chain();
  EXPECT_EQ(r->out, "$(echo hi); rm *|a b||");
}

TEST(Process, WorkingFolderAndEnvironment) {
  auto dir = temp_dir();
  auto c = sh("pwd; echo \"$ZUB_PROCESS_A/$ZUB_PROCESS_B\"");
  c.working_dir = dir;
  // The same variable is set in the parent and in c.env; "two" in the output shows that the
  // command's value wins.
  zub::test_support::ScopedEnv env("ZUB_PROCESS_B", "parent");
  c.env = {{"ZUB_PROCESS_A", "one"}, {"ZUB_PROCESS_B", "two"}};
  auto r = run(c);
  ASSERT_TRUE(r) << r.error().chain();
  EXPECT_EQ(r->out, fs::canonical(dir).string() + "\none/two\n");
  fs::remove_all(dir);
}

TEST(Process, RemovedVariablesAreNotInherited) {
  zub::test_support::ScopedEnv env;
  env.set("ZUB_PROCESS_SECRET", "hunter22");
  env.set("ZUB_PROCESS_KEPT", "kept");
  // The form with "-unset" prints that word only for a variable that is not set at all, so one
  // that was merely emptied would fail the test.
  auto c = sh("echo \"${ZUB_PROCESS_SECRET-unset}/$ZUB_PROCESS_KEPT\"");
  c.env_remove = {"ZUB_PROCESS_SECRET"};
  auto r = run(c);
  ASSERT_TRUE(r) << r.error().chain();
  EXPECT_EQ(r->out, "unset/kept\n");
}

TEST(Process, TakenPipesBelongToTheCaller) {
  auto c = sh("cat; echo done");
  c.in = Stdio::pipe;
  auto p = spawn(c);
  ASSERT_TRUE(p) << p.error().chain();
  // From here the test owns the three descriptors and has to close them; the Process answers -1
  // for its own.
  Process::Pipes pipes = p->take_pipes();
  EXPECT_EQ(p->stdout_fd(), -1);
  ASSERT_GE(pipes.in, 0);
  ASSERT_GE(pipes.out, 0);
  // cat runs until its input ends, so pipes.in is closed right after this write. Were it left
  // open, the read loop below would wait forever.
  ASSERT_EQ(::write(pipes.in, "x\n", 2), 2);
  ::close(pipes.in);
  std::string out;
  char buf[64];
  for (ssize_t n; (n = ::read(pipes.out, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(pipes.out);
  ::close(pipes.err);
  EXPECT_EQ(out, "x\ndone\n");
  EXPECT_EQ(p->wait().value_or(-1), 0);
}

TEST(Process, RelativeProgramIsTheCallersNotTheChilds) {
  auto dir = temp_dir();
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "work");
  {
    // The unnamed stream closes its file at the end of the statement, so the whole script is on
    // disk before it is run.
    std::ofstream(dir / "bin" / "tool") << "#!/bin/sh\necho ran in \"$PWD\"\n";
  }
  fs::permissions(dir / "bin" / "tool", fs::perms::owner_all);
  auto old = fs::current_path();
  // "bin/tool" exists below dir but not below dir/work, so the start succeeds only if the name is
  // resolved from the caller's folder. The current folder belongs to the whole process and is put
  // back before an assertion can leave the test.
  fs::current_path(dir);
  auto r = run(Command{.program = "bin/tool", .working_dir = dir / "work", .out = Stdio::pipe});
  fs::current_path(old);
  ASSERT_TRUE(r) << r.error().chain();
  EXPECT_EQ(r->out, "ran in " + fs::canonical(dir / "work").string() + "\n");
  fs::remove_all(dir);
}

// A bare name is looked up in the search path's absolute folders only: an empty or
// relative entry would find a program in the child's working folder, a project's.
TEST(Process, ABareNameIsNeverTakenFromTheWorkingFolder) {
  auto dir = temp_dir();
  fs::create_directories(dir / "project");
  std::ofstream(dir / "project" / "zub-probe-tool") << "#!/bin/sh\necho planted\n";
  fs::permissions(dir / "project" / "zub-probe-tool", fs::perms::owner_all);
  // An empty entry traditionally means the current folder, just as "." does. Each list also names
  // a real system folder, where sh must still be found.
  for (const std::string path : {std::string(":/usr/bin:/bin"), std::string(".:/usr/bin"), std::string("project:/bin")}) {
    test_support::ScopedEnv env("PATH", path);
    auto planted = run(Command{.program = "zub-probe-tool", .working_dir = dir / "project", .out = Stdio::pipe});
    EXPECT_FALSE(planted) << path << ": " << planted->out;
    auto found = run(Command{.program = "sh", .args = {"-c", "echo ok"}, .working_dir = dir / "project", .out = Stdio::pipe});
    ASSERT_TRUE(found) << path << ": " << found.error().chain();
    EXPECT_EQ(found->out, "ok\n");
  }
  fs::remove_all(dir);
}

// A program opened below a folder with no link on the way is what starts, also after
// the path is made to lead elsewhere; a link anywhere on the way is refused by name.
TEST(Process, AProgramHeldOpenIsTheOneThatStarts) {
  auto dir = temp_dir();
  fs::create_directories(dir / "hook/bin");
  fs::create_directories(dir / "outside");
  const auto script = [](const fs::path& p, std::string_view says) {
    std::ofstream(p) << "#!/bin/sh\necho " << says << " \"$@\"\n";
    fs::permissions(p, fs::perms::owner_all);
  };
  script(dir / "hook/bin/run", "checked");
  script(dir / "outside/run", "outside");
  auto held = open_program_beneath(dir / "hook", "bin/run");
  ASSERT_TRUE(held) << held.error().chain();
  // Swapped after the look: the folder becomes a link to another program's.
  fs::rename(dir / "hook/bin", dir / "hook/bin.real");
  // From here on the path leads to the outside script, so a start by path would print "outside a
  // b".
  fs::create_directory_symlink(dir / "outside", dir / "hook/bin");
  // Both rounds use the same held file, so the first start must leave it fit for a second.
  for (const bool end_with_parent : {false, true}) {
    auto r = run(Command{.program = dir / "hook/bin/run", .args = {"a b"}, .working_dir = dir, .out = Stdio::pipe,
                         .file = *held, .end_with_parent = end_with_parent});
    ASSERT_TRUE(r) << r.error().chain();
    EXPECT_EQ(r->out, "checked a b\n");
  }
  auto linked = open_program_beneath(dir / "hook", "bin/run");
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().chain(),
            (dir / "hook/bin").string() + " is a symbolic link; a program is only started from real folders");
  fs::remove(dir / "hook/bin");
  fs::rename(dir / "hook/bin.real", dir / "hook/bin");
  fs::create_symlink(dir / "outside/run", dir / "hook/bin/link");
  ::mkfifo((dir / "hook/bin/fifo").c_str(), 0600);
  // Nobody writes to the fifo, so a plain blocking open for reading would hang on its row. The two
  // rows that lead out of the folder name programs that exist, so they are refused for their path
  // and not as missing.
  const struct {
    std::string relative, refusal;
  } rows[] = {
      {"bin/link", (dir / "hook/bin/link").string() + " is a symbolic link; a program is only started from real folders"},
      {"bin/fifo", (dir / "hook/bin/fifo").string() + " is not a regular file"},
      {"bin", (dir / "hook/bin").string() + " is not a regular file"},
      {"../outside/run", (dir / "hook/../outside/run").string() + " is not a path inside " + (dir / "hook").string()},
      {"/bin/sh", "/bin/sh is not a path inside " + (dir / "hook").string()},
      {"bin/missing", (dir / "hook/bin/missing").string() + ": No such file or directory"},
  };
  for (const auto& row : rows) {
    auto refused = open_program_beneath(dir / "hook", row.relative);
    ASSERT_FALSE(refused) << row.relative;
    EXPECT_EQ(refused.error().chain(), row.refusal);
  }
  fs::create_directory_symlink(dir / "hook", dir / "hook.link");
  EXPECT_FALSE(open_program_beneath(dir / "hook.link", "bin/run")) << "the folder itself is a link";
  fs::remove_all(dir);
}

// A child started to end with this process is ended when the process ends, however
// it ends, and not when the thread that started it does.
TEST(Process, AChildThatEndsWithItsParent) {
  int told[2];
  ASSERT_EQ(::pipe(told), 0);
  // A process in between plays the parent, so that it can be killed while the test lives on.
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    int pid = -1;
    // The join makes sure that the starting thread is gone before the id is reported. Linux ties
    // its parent-death signal to the thread that made the child, not to the whole process, which
    // is the case checked here.
    std::thread([&] {
      auto child = spawn(Command{.program = "sleep", .args = {"60"}, .end_with_parent = true});
      if (child) {
        pid = child->pid();
        (void)child->take_pipes();
        new Process(std::move(*child));  // kept running, never waited for here
      }
    }).join();
    (void)!::write(told[1], &pid, sizeof pid);
    for (;;) ::pause();
  }
  int child = -1;
  ASSERT_EQ(::read(told[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  ::close(told[0]);
  ::close(told[1]);
  // A failed spawn leaves -1, which must not reach the kill at the end: kill with -1 signals every
  // process it may.
  ASSERT_GT(child, 0);
  std::this_thread::sleep_for(200ms);
  const char running = proc_state(child);
  EXPECT_TRUE(running != 0 && running != 'Z' && running != 'X') << "the child ended with the thread that started it";
  ::kill(parent, SIGKILL);
  ::waitpid(parent, nullptr, 0);
  EXPECT_TRUE(gone_or_zombie_within(child, 5s)) << "the child outlived its parent";
  if (proc_state(child) != 0 && proc_state(child) != 'Z') ::kill(child, SIGKILL);
}

TEST(Process, StartFailuresAreErrors) {
  auto missing = run(Command{.program = "/nonexistent/zub-tool"});
  ASSERT_FALSE(missing);
  // The chain is the system's bare text. A program that cannot be started is an error of run, not
  // an exit status such as a shell's 127.
  EXPECT_EQ(missing.error().chain(), "No such file or directory");
  EXPECT_FALSE(run(Command{.program = "zub-no-such-tool-on-path"}));
  EXPECT_FALSE(run(Command{.program = "/bin/sh", .working_dir = "/nonexistent/folder"}));
}

// Large input and two large outputs at once: a runner that drains one stream at a
// time, or writes all input first, blocks on a full pipe.
TEST(Process, BigStreamsDoNotDeadlock) {
  std::string input(3 << 20, 'x');
  // Every 97th byte becomes a letter that depends on its place, such as 't' at 97 (97 % 26 is 19),
  // so lost or swapped pieces show in the comparison.
  for (std::size_t i = 0; i < input.size(); i += 97) input[i] = static_cast<char>('a' + i % 26);
  // The child writes 2000000 bytes of errors before it reads any input, far more than a pipe holds
  // by default, so the errors must be drained while the input still waits. Then cat needs its
  // input and output served together.
  auto c = sh("head -c 2000000 /dev/zero >&2; cat; head -c 1000000 /dev/zero >&2");
  c.in = Stdio::pipe;
  auto r = run(c, {.input = input, .deadline = 60s});
  ASSERT_TRUE(r) << r.error().chain();
  EXPECT_EQ(r->status, 0);
  EXPECT_FALSE(r->timed_out);
  EXPECT_TRUE(r->out == input);
  EXPECT_EQ(r->err.size(), 3000000u);
}

TEST(Process, EndlessOutputKeepsOnlyItsTail) {
  // `yes` writes as fast as it is read; the deadline still ends it and what is kept
  // is the newest bytes, with the cut said.
  auto r = run(sh("yes; echo"), {.deadline = 500ms, .grace = 500ms, .keep_bytes = 1 << 16});
  ASSERT_TRUE(r) << r.error().chain();
  EXPECT_TRUE(r->timed_out);
  EXPECT_EQ(r->out.size(), 1u << 16);
  EXPECT_GT(r->out_dropped, 0u);
  EXPECT_EQ(r->out.substr(r->out.size() - 4), "y\ny\n");

  auto tail = run(sh("seq 1 100000; echo last >&2"), {.deadline = 30s, .keep_bytes = 13});
  ASSERT_TRUE(tail) << tail.error().chain();
  // The last 13 bytes are "99999\n" with 6 and "100000\n" with 7.
  EXPECT_EQ(tail->out, "99999\n100000\n");
  // All the numbers with their line ends take 18 + 270 + 3600 + 45000 + 540000 + 7 = 588895 bytes,
  // counted by length from one digit to six.
  EXPECT_EQ(tail->out_dropped, 588895u - 13u);
  // The limit holds for each stream by itself: these 5 bytes fit, however much the output lost.
  EXPECT_EQ(tail->err, "last\n");
  EXPECT_EQ(tail->err_dropped, 0u);
}

TEST(Process, ChildThatStopsReadingInput) {
  auto c = sh("exit 4");
  c.in = Stdio::pipe;
  // A megabyte does not fit in a default pipe, so the writer meets a pipe without a reader. That
  // raises SIGPIPE, which by default would end the test program, yet run has to return the child's
  // status.
  auto r = run(c, {.input = std::string(1 << 20, 'y'), .deadline = 20s});
  ASSERT_TRUE(r) << r.error().chain();
  EXPECT_EQ(r->status, 4);
}

TEST(Process, DeadlineEndsTheWholeGroup) {
  auto start = std::chrono::steady_clock::now();
  // The shell prints the id of its background sleep and waits. The sleep holds the output pipe
  // too, so ending the shell alone would leave the pipe open for 30 seconds.
  auto r = run(sh("sleep 30 & echo $!; wait"), {.deadline = 300ms, .grace = 2000ms});
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r) << r.error().chain();
  EXPECT_TRUE(r->timed_out);
  // 143 and not 137: the shell went at the first signal, within the grace.
  EXPECT_EQ(r->status, 128 + SIGTERM);
  EXPECT_LT(took, 10s);
  int grandchild = std::stoi(r->out);
  EXPECT_TRUE(gone_or_zombie_within(grandchild, 3s)) << "the sleep the shell started still runs";
}

TEST(Process, GraceEndsWithKill) {
  // The shell and its sleep ignore SIGTERM; only SIGKILL after the grace ends them.
  auto start = std::chrono::steady_clock::now();
  // An ignored signal stays ignored in programs started later, so the trap covers the sleep as
  // well.
  auto r = run(sh("trap '' TERM; sleep 30 & echo $!; wait"), {.deadline = 200ms, .grace = 300ms});
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(r) << r.error().chain();
  EXPECT_TRUE(r->timed_out);
  EXPECT_EQ(r->status, 128 + SIGKILL);
  // SIGKILL is due after 200 + 300 = 500 ms; the bound leaves 50 ms of slack.
  EXPECT_GE(took, 450ms);
  EXPECT_LT(took, 10s);
  EXPECT_TRUE(gone_or_zombie_within(std::stoi(r->out), 3s));
}

TEST(Process, TryWaitAndWaitFor) {
  // The script blocks in read until the test writes a line, so the first two checks surely find it
  // running.
  auto p = spawn(Command{.program = "/bin/sh", .args = {"-c", "read x; exit 5"}, .in = Stdio::pipe});
  ASSERT_TRUE(p) << p.error().chain();
  auto st = p->try_wait();
  // Two layers: the outer one says whether the asking worked, the inner one is empty while the
  // child runs. Hence the double star on the status below.
  ASSERT_TRUE(st);
  EXPECT_FALSE(*st);
  auto early = p->wait_for(50ms);
  ASSERT_TRUE(early);
  EXPECT_FALSE(*early);
  ASSERT_EQ(::write(p->stdin_fd(), "go\n", 3), 3);
  auto done = p->wait_for(10s);
  ASSERT_TRUE(done);
  ASSERT_TRUE(*done);
  EXPECT_EQ(**done, 5);
  EXPECT_EQ(*p->wait(), 5);  // asking again keeps the status
  EXPECT_EQ(*p->kill(), 5);  // an ended child is not signalled again
}

TEST(Process, DroppedProcessIsReaped) {
  int pid = 0;
  {
    auto p = spawn(Command{.program = "/bin/sh", .args = {"-c", "sleep 0.1"}});
    ASSERT_TRUE(p);
    // Copied out because p is destroyed at the closing brace, most likely while the child still
    // sleeps, so the reaping has to happen with no Process left to ask.
    pid = p->pid();
  }
  EXPECT_TRUE(gone_within(pid, 5s)) << "the dropped child stayed a zombie";
}

TEST(Process, DetachedStartHasItsOwnSessionAndIsReaped) {
  auto dir = temp_dir();
  // The script writes to a ".tmp" name and then renames it, so once record exists it is complete.
  // The extra "sh" argument becomes $0, which makes the path $1.
  auto record = dir / "record";
  // Field 6 of /proc/self/stat is the session id; a session leader's equals its pid.
  auto c = Command{.program = "/bin/sh",
                   .args = {"-c", "read -r stat < /proc/$$/stat; echo \"$$ ${stat##*) }\" > \"$1.tmp\"; mv \"$1.tmp\" \"$1\"",
                            "sh", record.string()}};
  ASSERT_TRUE(spawn_detached(c));
  auto until = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(record) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  // The shell has cut the stat line after the last ") ", so the record reads like "42 S 1 42 42"
  // and more. If it never appeared, the text is empty, pid stays 0 and the assertion below stops
  // the test.
  std::istringstream line(read_file(record));
  int pid = 0;
  std::string state;
  int ppid = 0, pgrp = 0, session = 0;
  line >> pid >> state >> ppid >> pgrp >> session;
  ASSERT_GT(pid, 0);
  EXPECT_EQ(session, pid);
  EXPECT_EQ(pgrp, pid);
  EXPECT_TRUE(gone_within(pid, 5s)) << "the detached child stayed a zombie";
  fs::remove_all(dir);
}

TEST(Process, ExitStatusText) {
  // The last status is negative as an int and is expected in hexadecimal, while 137 stays decimal.
  struct Case {
    int status;
    const char* text;
  } cases[] = {{0, "exit code: 0"}, {3, "exit code: 3"}, {137, "exit code: 137"},
               {static_cast<int>(0xC0000005u), "exit code: 0xc0000005"}};
  for (const auto& c : cases) EXPECT_EQ(exit_status_text(c.status), c.text);
}

}  // namespace
}  // namespace zub::platform
