/*
 * Tests the editor's MCP server from the port number up to whole editor frames. The fixture points
 * a set of replaceable services at a temporary folder, where a shell script running a stub stands
 * as the installed server program, so a start launches a real process that the tests reach over
 * loopback and through /proc. The stub writes what it was given into a record file; that file, the
 * log text and the status line are the evidence the checks read. Starts through a runner go on in
 * the background, so the tests look again and again until it is no longer busy. Later parts cover
 * merging the assistants' JSON files, registering with fake command-line tools, and the question
 * asked before a package signed with an unknown key is run.
 */
#include "zub/editor/shell/mcp_server.hpp"

#include <functional>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "editor_frames.hpp"
#include "loopback_port.hpp"
#include "package_writer.hpp"
#include "scoped_env.hpp"
#include "zub/torvel/install.hpp"
#include "zub/torvel/native_trust.hpp"
#include "zub/core/log.hpp"
#include "zub/editor/shell/native_torvel_host.hpp"
#include "zub/editor/state.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/writer.hpp"

namespace zub::editor {
namespace {

// Builds one entry of an installed list, varying just what the tests care about: the id, whether
// it is switched on, and the problem found with it, where nullopt means none.
torvel::InstalledTorvel lock_listed(std::string id, bool enabled, std::optional<std::string> problem) {
  return {torvel::Locked{std::move(id), "1.2.0", "", "", enabled}, std::nullopt, std::move(problem)};
}


namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::bound_on_loopback;
using testing::loopback;
using testing::port_free;

// A file that is missing or can't be opened gives empty text rather than an error.
// process_gone_within relies on that: an empty stat file there means that the process has left
// /proc.
std::string read_file(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Creates the parent folders, replaces the content, then sets the permissions exactly as given.
// Setting them after the write makes the result independent of the umask and of what the file had
// before.
void write_file(const fs::path& p, std::string_view text, fs::perms perms = fs::perms::owner_read |
                                                                             fs::perms::owner_write) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
  fs::permissions(p, perms);
}

// The owner's execute bit is what lets the scripts written with write_file be run as programs.
constexpr auto k_exec = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;

// Polls /proc every 5 ms until the process has ended or the limit is over. It works for processes
// that aren't children of the test, for which waitpid would fail.
bool process_gone_within(int pid, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may hold a ')' itself, so the last one is
    // searched. In "123 (sh) Z 1" it is at index 7, and the state letter two further on, at 9.
    auto close = stat.rfind(')');
    // A zombie (state Z) counts as gone: it has ended and merely waits for its parent to collect
    // it. The size check keeps a cut-off line from being read past its end.
    if (stat.empty() || (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

// A line-based client of the stub: sends one line, returns the answer.
std::string ask(std::uint16_t port, const std::string& line) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loopback(port);
  // A failed connection gives its own text, so that a check can tell "nobody listens" from "the
  // server closed without an answer", which is empty.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return "<no connection>";
  std::string msg = line + "\n";
  (void)::write(fd, msg.data(), msg.size());
  char buf[64];
  ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  // End of stream (0) and a read error (-1) both become empty text; this is what a wrong token
  // gets from the stub.
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

// Gives each test its own folder tree, environment and services. The services are plain function
// members, so a test swaps one of them before the start it wants to influence. Nothing is started
// in SetUp; tests call start_mcp_server directly for the result of one start, or settle for the
// behaviour over many frames.
class McpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep test processes running side by side out of
    // each other's folders.
    root = fs::temp_directory_path() /
           ("zub_mcp_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was broken off may have left a folder with the same name, and tests here rely on
    // files such as the record being absent at first.
    fs::remove_all(root);
    // The port follows from the project's path, so choosing the folder also chooses the port.
    project = testing::folder_with_free_mcp_port(root, "proj");
    fs::create_directories(root / "bin");
    fs::create_directories(root / "home");
    installed = root / "installed" / "zub-mcp-server";
    record = root / "record";
    // Only the fake tools of the test are found; no real assistant is touched.
    env.set("PATH", root / "bin");
    // The registration test finds Gemini's settings under this folder, so the real home folder
    // isn't written to.
    env.set("USERPROFILE", root / "home");
    // Comes after `installed` and `record` are set, as the script is written to the first and
    // names the second.
    set_stub_mode("listen");

    // Stands in for the package check: it accepts just the id zub.mcp and hands back the script as
    // the program. The counter shows how often a start was tried, which is how tests prove that a
    // failed start wasn't repeated.
    services.verify_native_torvel = [this](const fs::path& folder, std::string_view id, const ConfirmNativeFn&,
                                           std::stop_token) -> Result<NativeTorvel> {
      ++verify_calls;
      verified_folder = folder;
      if (id != "zub.mcp") return fail("unexpected id {}", id);
      // The hash is longer than needed on purpose: the private copy's folder uses just its first
      // 16 characters, abcdef0123456789.
      return NativeTorvel{installed, "1.2.0", "abcdef0123456789ffffffffffffffffffffffff"};
    };
    services.installed_torvels = [](const fs::path&) -> Result<std::vector<torvel::InstalledTorvel>> {
      return std::vector<torvel::InstalledTorvel>{lock_listed("zub.mcp", true, std::nullopt)};
    };
    services.settings_folder = [this]() -> std::optional<fs::path> { return root / "settings"; };
    // Short, so that a tool that hangs is ended within the test. HangingToolIsEnded expects this
    // very number in the error text.
    services.tool_timeout = 400ms;

    log_sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_text);
    // Level, then message, so that a test can search for "info MCP Torvel server not started" and
    // check the level along with the words.
    log_sink->set_pattern("%l %v");
    log::get("zub_editor")->sinks().push_back(log_sink);
  }

  void TearDown() override {
    // The logger outlives the test while the sink writes into this fixture's log_text, so the sink
    // has to be taken out before the fixture is destroyed; otherwise the next log line would write
    // to a dead stream.
    auto& sinks = log::get("zub_editor")->sinks();
    std::erase(sinks, log_sink);
    fs::remove_all(root);
  }

  // The "installed" server program: a script that runs the stub in one mode.
  void set_stub_mode(const std::string& mode) {
    // `exec` replaces the shell by the stub, so the process id the editor knows is the stub's own,
    // and killing it leaves no child behind. "$@" passes on the arguments of the start. The mode
    // goes in unquoted, so extra spaces after it change the file's bytes but not what the stub
    // does.
    write_file(installed,
               "#!/bin/sh\nexec '" ZUB_MCP_STUB "' --mode " + mode + " --record '" + record.string() + "' \"$@\"\n",
               k_exec);
  }

  // Built anew at each call, so a torvels.lock written since the last call shows in it as a new
  // time.
  McpSyncKey key() { return mcp_sync_key(project, resource::McpSection{}); }
  // Looks as the frame does, again and again, until the worker's check and start are done.
  void settle(McpRunner& mcp, const McpSyncKey& next, const std::function<void(std::string)>& status = nullptr) {
    // `next` is worked out once and stays the same for the whole wait, so a key that changes on
    // disk meanwhile isn't noticed until the next settle.
    until_settled(mcp, [&] { sync_mcp_server(mcp, next, services, status); });
  }
  // Looks at least once, since it is the look that starts a check, and then every 2 ms while the
  // runner is busy. Looking is also how a finished check is taken over, so sleeping alone would
  // not end the wait. After 30 s it gives up with a failure.
  static void until_settled(McpRunner& mcp, const std::function<void()>& look) {
    look();
    for (auto until = std::chrono::steady_clock::now() + 30s; mcp.busy() && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(2ms);
      look();
    }
    // A fatal failure here leaves just this helper; the calling test runs on, so it still has to
    // check what it got.
    ASSERT_FALSE(mcp.busy()) << "the check never ended";
  }
  // Uses the canonical path, because that is the form the started server's address is derived
  // from. With a temporary folder reached through a link, the path as written could give another
  // port.
  std::uint16_t port() { return mcp_port(std::string_view(fs::canonical(project).string())); }
  std::string logs() { return log_text.str(); }

  test_support::ScopedEnv env;
  fs::path root, project;
  fs::path installed = fs::temp_directory_path() / "unset";
  fs::path record;
  McpServices services;
  int verify_calls = 0;
  fs::path verified_folder;
  std::ostringstream log_text;
  // Kept beside the logger's own reference so that TearDown can take out exactly this sink and
  // leave the others.
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> log_sink;
};

// Holds fixed ports for two folder texts, so that a change in how the port is derived shows up
// here. The empty text has a port too.
TEST(McpPort, FolderTextRows) {
  struct Row {
    std::string_view folder;
    std::uint16_t port;
  } rows[] = {
      {"\\\\?\\C:\\Games\\Demo", 48203},
      {"", 48261},
  };
  for (const auto& r : rows) EXPECT_EQ(mcp_port(r.folder), r.port) << r.folder;
  // Invalid UTF-8 counts as U+FFFD.
  EXPECT_EQ(mcp_port(std::string_view("a\xff")), mcp_port(std::string_view("a\xEF\xBF\xBD")));
  // Tries 200 short texts against the range 42000 to 51999, both ends included, which is 10,000
  // ports.
  for (int i = 0; i < 200; ++i) {
    auto p = mcp_port(std::string_view(std::to_string(i)));
    EXPECT_GE(p, 42000);
    EXPECT_LE(p, 51999);
  }
}

// The server may run just when the list can be read and holds the exact id zub.mcp, switched on
// and without a problem. "zub.mcpx" guards against matching by prefix, and "among others" against
// looking at the first entry alone.
TEST(McpTorvelEnabled, ListRows) {
  using List = std::vector<torvel::InstalledTorvel>;
  struct Row {
    const char* name;
    Result<List> list;
    bool enabled;
  } rows[] = {
      {"unreadable list", fail("torvels.lock: broken"), false},
      {"empty", List{}, false},
      {"enabled", List{lock_listed("zub.mcp", true, std::nullopt)}, true},
      {"switched off", List{lock_listed("zub.mcp", false, std::nullopt)}, false},
      {"manifest missing", List{lock_listed("zub.mcp", true, "torvel.toml is missing")}, false},
      {"other id", List{lock_listed("zub.mcpx", true, std::nullopt)}, false},
      {"among others", List{lock_listed("a", true, std::nullopt), lock_listed("zub.mcp", true, std::nullopt)}, true},
  };
  for (const auto& r : rows) {
    // Ignores the folder and returns the row's list, so "/p" need not exist.
    InstalledTorvelsFn fn = [&](const fs::path&) { return r.list; };
    EXPECT_EQ(mcp_torvel_enabled("/p", fn), r.enabled) << r.name;
  }
}

// Changes one member at a time, starting again from a copy of `a`, so a failing line names the
// member that isn't compared.
TEST(McpSyncKeyTest, Equality) {
  McpSyncKey none;
  McpSyncKey a{.project = "/p", .lock_time = std::nullopt, .enabled = true, .auto_start = true};
  McpSyncKey none_other_flags = none;
  none_other_flags.enabled = true;
  EXPECT_TRUE(same_mcp_key(none, none_other_flags));  // without a project nothing else counts
  EXPECT_FALSE(same_mcp_key(none, a));
  auto b = a;
  EXPECT_TRUE(same_mcp_key(a, b));
  b.auto_start = false;
  EXPECT_FALSE(same_mcp_key(a, b));
  b = a;
  b.lock_time = fs::file_time_type::clock::now();
  EXPECT_FALSE(same_mcp_key(a, b));
  b = a;
  // Projects are compared as written, not as folders: a trailing slash is enough to make another
  // key.
  b.project = "/p/";
  EXPECT_FALSE(same_mcp_key(a, b));
}

TEST_F(McpServerTest, StartsOnLoopbackWithATokenInTheEnvironment) {
  set_stub_mode("listen");
  auto server = start_mcp_server(project, services);
  ASSERT_TRUE(server) << server.error().chain();
  fs::path canonical = fs::canonical(project);
  std::string address = "127.0.0.1:" + std::to_string(port());
  EXPECT_EQ(server->address, address);
  EXPECT_EQ(server->project_root, canonical);
  EXPECT_EQ(verified_folder, canonical);
  // The private copy lies under the Torvel's id, its version and the first 16 characters of its
  // hash, so different packages get different folders.
  EXPECT_EQ(server->program, root / "settings/torvels/zub.mcp/1.2.0/abcdef0123456789/zub-mcp-server");
  EXPECT_EQ(read_file(server->program), read_file(installed));
  // The copy goes through a file of this name first; one that stayed behind would mean that the
  // last step didn't happen.
  EXPECT_FALSE(fs::exists(server->program.parent_path() / ".zub-mcp-server.partial"));

  std::string rec = read_file(record);
  ASSERT_EQ(server->token.size(), 64u);
  // The stub records its token, its working folder, and then one argument per line, so this
  // compares the whole command line at once. The search after it begins past "token=" (6
  // characters) and the token itself, and so covers the rest of the record.
  EXPECT_EQ(rec, "token=" + server->token + "\ncwd=" + canonical.string() + "\n--tcp\n" + address +
                     "\n--project-root\n" + canonical.string() + "\n");
  // The token never stands on the command line.
  EXPECT_EQ(rec.find(server->token, 6 + server->token.size()), std::string::npos);
  // The first line sent decides: the right token is answered, any other text ends the connection
  // without a word.
  EXPECT_EQ(ask(port(), server->token), "ok\n");
  EXPECT_EQ(ask(port(), "guess"), "");

  // Token and process id are copied out here because the server is moved from just below.
  std::string first_token = server->token;
  int pid = server->process.pid();
  { McpServer dropped(std::move(*server)); }  // dropping the server ends it
  EXPECT_TRUE(process_gone_within(pid, 5s));

  auto again = start_mcp_server(project, services);
  ASSERT_TRUE(again) << again.error().chain();
  EXPECT_NE(again->token, first_token);
}

// The server lives for the editor's sake only: an editor killed outright takes it
// along, so the next editor starts its own on the project's port.
TEST_F(McpServerTest, AKilledEditorTakesItsServerAlong) {
  set_stub_mode("listen");
  // The child tells the server's process id through this pipe; after the fork the two processes
  // share no variables.
  int told[2];
  ASSERT_EQ(::pipe(told), 0);
  const pid_t editor = ::fork();
  ASSERT_GE(editor, 0);
  // The child plays the editor. It must never leave this branch, or it would run the rest of the
  // test a second time; hence the endless pause until it is killed.
  if (editor == 0) {
    auto server = start_mcp_server(project, services);
    // -1 tells the parent that the start failed, so that it fails with a message instead of
    // waiting for a process that doesn't exist.
    const int pid = server ? server->process.pid() : -1;
    (void)!::write(told[1], &pid, sizeof pid);
    for (;;) ::pause();
  }
  int server_pid = -1;
  // Blocks until the child has written, so from here on the server is started and its port can be
  // checked.
  ASSERT_EQ(::read(told[0], &server_pid, sizeof server_pid), static_cast<ssize_t>(sizeof server_pid));
  ::close(told[0]);
  ::close(told[1]);
  ASSERT_GT(server_pid, 0) << "the server did not start";
  EXPECT_FALSE(port_free(port()));
  ::kill(editor, SIGKILL);
  int status = 0;
  // Collects the killed child, so it is certain that the editor has ended before the server's end
  // is timed.
  ASSERT_EQ(::waitpid(editor, &status, 0), editor);
  EXPECT_TRUE(process_gone_within(server_pid, 5s)) << "the server outlived its editor";
  // Its port is let go with the last of its threads.
  for (auto until = std::chrono::steady_clock::now() + 5s; !port_free(port()) && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(5ms);
  auto next = start_mcp_server(project, services);
  EXPECT_TRUE(next) << next.error().chain();
}

// A failed start is remembered together with its key: looks with the same key do nothing, and a
// changed key tries once more. The counts of verify_calls, 1 and then 2, show this.
TEST_F(McpServerTest, ExitWhileStartingIsLoggedAndNotRetriedUntilTheKeyChanges) {
  set_stub_mode("exit:3");
  McpRunner mcp;
  std::vector<std::string> statuses;
  auto status = [&](std::string s) { statuses.push_back(std::move(s)); };
  settle(mcp, key(), status);
  EXPECT_FALSE(mcp.server);
  EXPECT_NE(logs().find("info MCP Torvel server not started: the MCP server exited while starting (exit code: 3)"),
            std::string::npos)
      << logs();
  EXPECT_EQ(verify_calls, 1);
  // Three more rounds with an unchanged key; each would add a call to verify_calls if the failure
  // were forgotten.
  for (int i = 0; i < 3; ++i) settle(mcp, key(), status);
  EXPECT_EQ(verify_calls, 1);

  write_file(project / "torvels.lock", "");  // a new modification time changes the key
  set_stub_mode("listen");
  settle(mcp, key(), status);
  EXPECT_EQ(verify_calls, 2);
  ASSERT_TRUE(mcp.server);
  // A single status in the whole test: the failed start told the callback nothing and is found in
  // the log alone.
  EXPECT_EQ(statuses, std::vector<std::string>{"MCP running at " + mcp.server->address});
}

TEST_F(McpServerTest, ServerThatNeverListensIsKilled) {
  set_stub_mode("silent");
  // Held while the starts wait, so that no other test of the run listens there and
  // answers in the server's place.
  testing::HeldPort hold(port());
  ASSERT_TRUE(hold.held()) << "port taken by another program";
  auto start = std::chrono::steady_clock::now();
  auto server = start_mcp_server(project, services);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(server);
  EXPECT_EQ(server.error().chain(), "the MCP server did not open 127.0.0.1:" + std::to_string(port()));
  // The lower bound shows that the start really waited for the port before giving up; the upper
  // one, that the wait has an end.
  EXPECT_GE(took, 450ms);
  EXPECT_LT(took, 3s);

  // The stub execs in place of the script, so the only process of the start is gone.
  McpRunner held;
  // Starts a second time, now through the runner, to see the same failure reach the log.
  settle(held, key());
  EXPECT_NE(logs().find("MCP Torvel server not started: the MCP server did not open 127.0.0.1:"), std::string::npos);
  // The stub leaves its process id in a file beside the record. Since a failed start returns no
  // server object, this is the way to find the process.
  EXPECT_TRUE(process_gone_within(std::stoi(read_file(root / "record.pid")), 3s)) << "a silent stub still runs";
}

TEST_F(McpServerTest, PortThatAlreadyAcceptsIsRefused) {
  int fd = bound_on_loopback(port());
  ASSERT_GE(fd, 0) << "port taken by another program";
  // With listen() the socket accepts connections, so a start that merely tested for an answer on
  // the port would take this program for its own server.
  ASSERT_EQ(::listen(fd, 4), 0);
  auto server = start_mcp_server(project, services);
  ::close(fd);
  ASSERT_FALSE(server);
  EXPECT_EQ(server.error().chain(), "port " + std::to_string(port()) + " is already in use");
  // The stub writes the record when it runs, so its absence proves that the port was looked at
  // before the program was launched.
  EXPECT_FALSE(fs::exists(record)) << "the server was started anyway";
}

// Each server is dropped before the next start, because all of them use the one port of this
// project.
TEST_F(McpServerTest, PrivateCopyIsKeptWhenItMatchesAndReplacedWhenNot) {
  auto server = start_mcp_server(project, services);
  ASSERT_TRUE(server) << server.error().chain();
  fs::path copy = server->program;
  struct stat before{};
  ASSERT_EQ(::stat(copy.c_str(), &before), 0);
  { McpServer dropped(std::move(*server)); }

  auto same = start_mcp_server(project, services);
  ASSERT_TRUE(same) << same.error().chain();
  struct stat after{};
  ASSERT_EQ(::stat(copy.c_str(), &after), 0);
  // The inode number tells whether it is still the same file: a copy written anew and moved into
  // place would have another one, even with equal content.
  EXPECT_EQ(before.st_ino, after.st_ino) << "an identical copy was rewritten";
  { McpServer dropped(std::move(*same)); }

  // The extra space changes the script's bytes, but the shell drops it, so the stub still runs in
  // the same mode. Version and hash stay as they were, so it is the content that must be compared.
  set_stub_mode("listen ");  // other bytes
  auto changed = start_mcp_server(project, services);
  ASSERT_TRUE(changed) << changed.error().chain();
  EXPECT_EQ(read_file(copy), read_file(installed));
  EXPECT_TRUE(::access(copy.c_str(), X_OK) == 0);
}

// Version and hash come from the lock file and become folder names, so values that would climb out
// of the settings folder are refused. "../../../etc/x/yy" has 17 characters, enough for the 16
// needed, so it must fail for its slashes; "abc" fails for being too short.
TEST_F(McpServerTest, LockValuesThatAreNoFolderNamesAreRefused) {
  struct Row {
    const char* version;
    const char* sha;
  } rows[] = {{"..", "abcdef0123456789"}, {"../../x", "abcdef0123456789"}, {"1.0", "../../../etc/x/yy"},
              {"1.0", "abc"}, {"", "abcdef0123456789"}};
  for (const auto& r : rows) {
    auto p = mcp_private_program_path(root / "settings", NativeTorvel{installed, r.version, r.sha});
    EXPECT_FALSE(p) << r.version << " " << r.sha;
  }
  // A path that is just the root has no last part that the copy could be named after.
  auto none = mcp_private_program_path(root / "settings", NativeTorvel{"/", "1.0", "abcdef0123456789"});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().chain(), "MCP server has no file name");
}

TEST_F(McpServerTest, StartFailures) {
  services.settings_folder = [] { return std::optional<fs::path>(); };
  auto no_settings = start_mcp_server(project, services);
  ASSERT_FALSE(no_settings);
  EXPECT_EQ(no_settings.error().chain(), "no Zub settings folder");

  // settings_folder still gives nothing here, so getting the check's message shows that a failed
  // package check is reported ahead of a missing settings folder.
  services.verify_native_torvel = [](const fs::path&, std::string_view, const ConfirmNativeFn&,
                                     std::stop_token) -> Result<NativeTorvel> {
    return fail("zub.mcp does not match its lock entry");
  };
  auto unverified = start_mcp_server(project, services);
  ASSERT_FALSE(unverified);
  EXPECT_EQ(unverified.error().chain(), "zub.mcp does not match its lock entry");
}

TEST_F(McpServerTest, KeyChangesStopAndRestartTheServer) {
  McpRunner mcp;
  // A reference, not a copy: it follows the runner's server through the stops and restarts below.
  std::optional<McpServer>& server = mcp.server;
  settle(mcp, key());
  ASSERT_TRUE(server);
  int pid = server->process.pid();
  settle(mcp, key());
  ASSERT_TRUE(server);
  // The process id is compared because a quick restart would also leave a server in place, just
  // another one.
  EXPECT_EQ(server->process.pid(), pid) << "an unchanged key restarted the server";

  resource::McpSection off;
  off.auto_start = false;
  settle(mcp, mcp_sync_key(project, off));
  EXPECT_FALSE(server);
  EXPECT_TRUE(process_gone_within(pid, 5s));

  settle(mcp, key());
  ASSERT_TRUE(server);

  // A server that died is started again at the next check.
  int second = server->process.pid();
  ::kill(second, SIGKILL);
  // Gives the killed process time to end, so that the next look finds it dead and not still
  // running.
  std::this_thread::sleep_for(50ms);
  settle(mcp, key());
  ASSERT_TRUE(server);
  EXPECT_NE(server->process.pid(), second);
  EXPECT_NE(logs().find("info the MCP server stopped"), std::string::npos);

  // Written another way, the same folder counts as another one.
  settle(mcp, mcp_sync_key(project / ".", {}));
  ASSERT_TRUE(server);

  services.installed_torvels = [](const fs::path&) -> Result<std::vector<torvel::InstalledTorvel>> {
    return std::vector<torvel::InstalledTorvel>{lock_listed("zub.mcp", false, std::nullopt)};
  };
  // Replacing the list function changes nothing on disk, so the lock file is written too and gives
  // the key a new time.
  write_file(project / "torvels.lock", "x");
  settle(mcp, key());
  EXPECT_FALSE(server) << "a disabled zub.mcp kept its server";

  // A key without a project stands for no open project, and looking with it when no server runs
  // must be harmless.
  settle(mcp, McpSyncKey{});
  EXPECT_FALSE(server);
}

// --- configuration files of the assistants ---

json::Object zub_entries() {
  // The entry to be merged under a section: {"zub": {"args": ["--stdio"], "command":
  // "/s/zub-mcp"}}. The outer object's names decide which members of the section are replaced.
  json::Object zub;
  zub["args"] = json::Array{json::Value("--stdio")};
  zub["command"] = "/s/zub-mcp";
  json::Object e;
  e["zub"] = std::move(zub);
  return e;
}

// The written file has its members in sorted order: z, servers, a come out as a, servers, z. The
// old zub entry is replaced as a whole, while "other" beside it stays.
TEST_F(McpServerTest, MergeKeepsOtherMembersSorted) {
  struct Row {
    const char* name;
    std::optional<std::string> before;
    std::string after;
  } rows[] = {
      {"missing file", std::nullopt,
       "{\n  \"servers\": {\n    \"zub\": {\n      \"args\": [\n        \"--stdio\"\n      ],\n"
       "      \"command\": \"/s/zub-mcp\"\n    }\n  }\n}"},
      {"others kept",
       R"({"z": 1, "servers": {"other": {"command": "x"}, "zub": {"command": "old"}}, "a": [true]})",
       "{\n  \"a\": [\n    true\n  ],\n  \"servers\": {\n    \"other\": {\n      \"command\": \"x\"\n    },\n"
       "    \"zub\": {\n      \"args\": [\n        \"--stdio\"\n      ],\n      \"command\": \"/s/zub-mcp\"\n    }\n"
       "  },\n  \"z\": 1\n}"},
  };
  for (const auto& r : rows) {
    fs::path file = root / r.name / ".vscode" / "mcp.json";
    // For the row without a previous file even the folder is missing, so the merge has to create
    // it.
    if (r.before) write_file(file, *r.before);
    auto merged = merge_mcp_config(file, "servers", zub_entries());
    ASSERT_TRUE(merged) << r.name << ": " << merged.error().chain();
    EXPECT_EQ(read_file(file), r.after) << r.name;
    // A leftover mcp.tmp would mean that the new text was written beside the file but never moved
    // into its place.
    EXPECT_FALSE(fs::exists(root / r.name / ".vscode" / "mcp.tmp")) << r.name;
  }
}

TEST_F(McpServerTest, MergeRefusalsLeaveTheFileAsItWas) {
  struct Row {
    const char* name;
    std::string before;
    std::string error;
  } rows[] = {
      {"section is an array", R"({"mcpServers": []})", "mcpServers must be a JSON object"},
      {"top level is an array", "[]", "MCP configuration must be a JSON object"},
      {"not JSON", "{", "parsing {}: EOF while parsing an object at line 1 column 1"},
  };
  for (const auto& r : rows) {
    fs::path file = root / r.name / "settings.json";
    write_file(file, r.before);
    auto merged = merge_mcp_config(file, "mcpServers", zub_entries());
    ASSERT_FALSE(merged) << r.name;
    std::string expected = r.error;
    // The row can't know the temporary path, so "{}" in its message (2 characters) is replaced by
    // the file's path here. Rows without it are compared as they stand.
    if (auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, file.string());
    EXPECT_EQ(merged.error().chain(), expected) << r.name;
    // The old bytes must be there unchanged, since a file that can't be understood may still hold
    // the user's own settings.
    EXPECT_EQ(read_file(file), r.before) << r.name;
  }
}

// Three things at the file's place that must not be written over: a link, a folder and a file that
// can't be read. Each is an error, unlike a missing file, which the merge simply creates.
TEST_F(McpServerTest, MergeLeavesLinksFoldersAndUnreadableFilesUntouched) {
  fs::path target = root / "real.json";
  write_file(target, "{}");
  fs::path link = root / "link" / "settings.json";
  fs::create_directories(link.parent_path());
  fs::create_symlink(target, link);
  auto through_link = merge_mcp_config(link, "mcpServers", zub_entries());
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error().chain(), link.string() + " is a symbolic link; it was left unchanged");
  EXPECT_TRUE(fs::is_symlink(link));
  // Both the link and its target are checked: replacing the link would lose it, and writing
  // through it would change a file elsewhere.
  EXPECT_EQ(read_file(target), "{}");

  fs::path folder = root / "folder" / "mcp.json";
  fs::create_directories(folder);
  auto on_folder = merge_mcp_config(folder, "servers", zub_entries());
  ASSERT_FALSE(on_folder);
  EXPECT_TRUE(fs::is_directory(folder));

  if (::geteuid() != 0) {  // root reads any file
    fs::path locked = root / "locked" / "mcp.json";
    write_file(locked, R"({"servers": {}})", fs::perms::none);
    auto unreadable = merge_mcp_config(locked, "servers", zub_entries());
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().chain(), "reading " + locked.string() + ": Permission denied");
    // The read permission is given back just so that the test itself can look at the content.
    fs::permissions(locked, fs::perms::owner_read);
    EXPECT_EQ(read_file(locked), R"({"servers": {}})");
  }
}

// Settings of an assistant can hold keys, so after the merge the file must still be readable and
// writable by its owner alone, even though its content is new.
TEST_F(McpServerTest, MergeKeepsAPrivateFilePrivate) {
  fs::path file = root / "home" / ".gemini" / "settings.json";
  write_file(file, R"({"apiKey": "secret"})", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(merge_mcp_config(file, "mcpServers", zub_entries()));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(read_file(file).find("\"apiKey\": \"secret\""), std::string::npos);
}

// --- registration with the assistant tools ---

void fake_tool(const fs::path& bin, const std::string& name, const std::string& body) {
  // Answers --version with success, which is how the registration finds out whether a tool is
  // there, and runs `body` for any other call. The probe therefore never shows up in a recording.
  write_file(bin / name, "#!/bin/sh\n[ \"$1\" = --version ] && exit 0\n" + body, k_exec);
}

// Shell lines that write the working folder first, starting the file anew with '>', and then add
// each argument on a line of its own. They use nothing but shell built-ins, because PATH holds no
// other programs than the test's.
std::string recorder(const fs::path& rec) {
  return "echo \"$PWD\" > '" + rec.string() + "'\nfor a in \"$@\"; do echo \"$a\" >> '" + rec.string() +
         "'; done\n";
}

// Covers both ways of registering: codex and claude are called with their own "mcp add" command in
// the project folder, while for code and gemini a JSON file is merged, one in the project and one
// in the home folder. The last two tools therefore need to do nothing but exist.
TEST_F(McpServerTest, RegistersEveryToolFound) {
  fs::path bin = root / "bin";
  fake_tool(bin, "codex", recorder(root / "codex.rec"));
  fake_tool(bin, "claude", recorder(root / "claude.rec"));
  fake_tool(bin, "code", "exit 0\n");
  fake_tool(bin, "gemini", "exit 0\n");
  ASSERT_TRUE(register_mcp_clients(project, "/s/zub-mcp", services));
  EXPECT_EQ(read_file(root / "codex.rec"), project.string() + "\nmcp\nadd\nzub\n--\n/s/zub-mcp\n--stdio\n");
  EXPECT_EQ(read_file(root / "claude.rec"),
            project.string() + "\nmcp\nadd\n--scope\nlocal\nzub\n--\n/s/zub-mcp\n--stdio\n");
  std::string expected = "{\n  \"zub\": {\n    \"args\": [\n      \"--stdio\"\n    ],\n    \"command\": \"/s/zub-mcp\"\n  }\n}";
  auto vscode = json::parse(read_file(project / ".vscode" / "mcp.json"));
  ASSERT_TRUE(vscode);
  EXPECT_EQ(json::to_string(*vscode->find("servers")), expected);
  auto gemini = json::parse(read_file(root / "home" / ".gemini" / "settings.json"));
  ASSERT_TRUE(gemini);
  EXPECT_EQ(json::to_string(*gemini->find("mcpServers")), expected);
}

// A `.vscode` the project planted as a link never carries Zub's entry out of the
// project, however the link is spelled; a link that stays inside is followed.
TEST_F(McpServerTest, TheCodeEditorsFileIsWrittenOnlyInsideTheProject) {
  fake_tool(root / "bin", "code", "exit 0\n");
  const fs::path outside = root / "outside";
  // One shape of .vscode, with whether registration may write there. A refused row must also fail
  // as a whole, not skip the file silently.
  struct Row {
    std::string name;
    std::function<void()> plant;  // what the project holds at .vscode
    bool written;                 // whether registration writes the file
  };
  const Row rows[] = {
      {"a plain folder", [&] { fs::create_directories(project / ".vscode"); }, true},
      {"a link to a folder outside", [&] { fs::create_directory_symlink("../outside/vsc", project / ".vscode"); }, false},
      {"a link to a missing folder outside", [&] { fs::create_directory_symlink(outside / "none", project / ".vscode"); }, false},
      {"through a link to /", [&] {
         // "top" leads to the root folder, so "top" followed by the absolute path of outside/vsc
         // is a relative link that still ends outside the project.
         fs::create_directory_symlink("/", project / "top");
         fs::create_directory_symlink("top" + (outside / "vsc").string(), project / ".vscode");
       }, false},
      {"a link then ..", [&] {
         // Taken as text, "deep/.." is the project itself. The file system follows `deep` first,
         // and its parent is outside/vsc, so a check on the text alone would let this through.
         fs::create_directory_symlink("../outside/vsc/deep", project / "deep");
         fs::create_directory_symlink("deep/..", project / ".vscode");
       }, false},
      {"a link inside the project", [&] {
         fs::create_directories(project / "config");
         fs::create_directory_symlink("config", project / ".vscode");
       }, true},
  };
  for (const Row& row : rows) {
    // Each row begins with an empty outside folder, so that a file found there can't come from the
    // row before.
    fs::remove_all(outside);
    fs::create_directories(outside / "vsc" / "deep");
    // Links go, never what they lead to.
    for (const char* name : {".vscode", "deep", "config", "top"}) fs::remove_all(project / name);
    row.plant();
    auto r = register_mcp_clients(project, "/s/zub-mcp", services);
    EXPECT_EQ(r.has_value(), row.written) << row.name;
    if (!r) {
      // The message must name the project's canonical path, so that a refusal for some other
      // reason doesn't pass as the expected one.
      EXPECT_NE(r.error().chain().find("outside " + fs::canonical(project).string()), std::string::npos)
          << row.name << ": " << r.error().chain();
    }
    EXPECT_FALSE(fs::exists(outside / "vsc" / "mcp.json")) << row.name;
    // The link to a missing folder must not cause that folder to be created either.
    EXPECT_FALSE(fs::exists(outside / "none")) << row.name;
    EXPECT_EQ(fs::exists(project / ".vscode" / "mcp.json"), row.written) << row.name;
  }
}

// The tools are handled in the order codex, claude, code. With claude failing, codex is done
// already and the code editor's file isn't begun, which the missing .vscode shows.
TEST_F(McpServerTest, FirstFailingToolEndsTheRegistration) {
  fs::path bin = root / "bin";
  fake_tool(bin, "codex", "exit 0\n");
  fake_tool(bin, "claude", "exit 1\n");
  fake_tool(bin, "code", "exit 0\n");
  auto r = register_mcp_clients(project, "/s/zub-mcp", services);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().chain(), "claude could not configure the Zub MCP server (exit code: 1)");
  EXPECT_FALSE(fs::exists(project / ".vscode"));
}

TEST_F(McpServerTest, HangingToolIsEnded) {
  fs::path bin = root / "bin";
  fs::path pid_file = root / "codex.pid";
  // The shell writes its own process id and is then replaced by sleep, which keeps that id. sleep
  // needs its full path, since PATH holds just the test's folder.
  fake_tool(bin, "codex", "echo $$ > '" + pid_file.string() + "'\nexec /bin/sleep 60\n");
  fake_tool(bin, "code", "exit 0\n");
  auto start = std::chrono::steady_clock::now();
  auto r = register_mcp_clients(project, "/s/zub-mcp", services);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().chain(),
            "codex could not configure the Zub MCP server (no answer within 400 ms; it was ended)");
  // Far below the 60 s of the sleep, so the tool was really ended and not waited for.
  EXPECT_LT(took, 5s);
  EXPECT_TRUE(process_gone_within(std::stoi(read_file(pid_file)), 3s));
  EXPECT_FALSE(fs::exists(project / ".vscode"));

  // A tool that hangs on --version is ended as well.
  fs::remove(bin / "codex");
  // Written without fake_tool, whose script would answer --version at once.
  write_file(bin / "claude", "#!/bin/sh\nexec /bin/sleep 60\n", k_exec);
  auto probe = register_mcp_clients(project, "/s/zub-mcp", services);
  ASSERT_FALSE(probe);
  EXPECT_EQ(probe.error().chain(), "claude --version did not finish within 400 ms and was ended");
}

// Registering is a by-step of the start: when it fails, a warning is logged and the running server
// stays.
TEST_F(McpServerTest, RegistrationFailureIsLoggedAndKeepsTheServer) {
  fake_tool(root / "bin", "codex", "exit 2\n");
  McpRunner mcp;
  settle(mcp, key());
  ASSERT_TRUE(mcp.server);
  EXPECT_NE(logs().find("warning configuring AI clients for Zub MCP: codex could not configure the Zub MCP server "
                        "(exit code: 2)"),
            std::string::npos)
      << logs();
}

}  // namespace
}  // namespace zub::editor

namespace zub::editor {
namespace {

// The MCP Torvel installed into the project with a key its author made up, as the
// Torvel Manager installs it, with `more` files in its package; the package's SHA-256.
std::string install_made_up_mcp(const fs::path& project, const fs::path& record,
                                std::vector<torvel::test::TarItem> more = {}) {
  // The program under [entry.native] must be the path of the script in the package below,
  // bin/server.
  const std::string toml =
      "schema = 1\n[torvel]\nid = \"zub.mcp\"\nname = \"MCP\"\npublisher = \"zub\"\ndescription = \"d\"\n"
      "version = \"1.0.0\"\nlicense = \"MIT\"\nzub = \"*\"\nplatforms = [\"linux\"]\narchitectures = [\"x86_64\"]\n"
      "permissions = [\"native\", \"editor.ui\"]\n[entry.native]\nlinux-x86_64 = \"bin/server\"\n";
  const std::string server_script =
      "#!/bin/sh\nexec '" ZUB_MCP_STUB "' --mode listen --record '" + record.string() + "' \"$@\"\n";
  // Manifest and server go to the front, ahead of the extra files a test asks for.
  more.insert(more.begin(), {torvel::test::file("torvel.toml", toml), torvel::test::file("bin/server", server_script)});
  const std::string package = torvel::test::write_tar_gz(more);
  // The label "made-up" is what the question and the messages later show as the Key ID.
  const torvel::test::TestKey made_up = torvel::test::make_test_key("made-up", 5);
  const torvel::ReleaseManifest release = torvel::test::release_for(toml, package, &made_up);
  // The key that signed the release is handed over with it as the publisher's key. A failed
  // installation is noted with EXPECT, as ASSERT can't be used in a function that returns a value.
  EXPECT_TRUE(torvel::install_torvel_checked(project, release, torvel::test::bytes_of(package),
                                             {{made_up.publisher_key()}}, "x"));
  return release.package.sha256;
}

// The copies of native packages in `folder` (the test's own temporary folder).
std::size_t native_copies(const fs::path& folder) {
  // Looks at the direct entries of the folder alone, not into them, so one unpacked copy counts
  // once however many files it has.
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with("zub-native-")) ++n;
  return n;
}

// Where no system box can be shown, the question is a card in the window, asked while
// the frames go on: a test reads its text and answers it, and a Yes starts the server.
// The card comes up by itself while the user may be typing: Enter and Escape answer
// No, Space never Yes, and only a click on Yes starts the server.
TEST_F(McpServerTest, WhereNoBoxCanBeShownTheWindowAsks) {
  env.set("APPDATA", root / "appdata");
  for (const std::string answer : {"No", "Enter", "Escape", "Tab, Space", "Yes"}) {
    SCOPED_TRACE(answer);
    const bool yes = answer == "Yes";
    // Each answer begins with a new project and new settings, so nothing remembered from an
    // earlier round can answer in its place.
    fs::remove_all(project);
    fs::remove_all(root / "appdata");
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", project, fs::copy_options::recursive);
    install_made_up_mcp(project, record);
    // A default McpServices holds the real check, which replaces the fixture's fake one.
    services.verify_native_torvel = McpServices().verify_native_torvel;  // the real check
    // nullopt says that no box could be shown, which is not the same as false, a No. It is what
    // sends the question to the window.
    services.confirm = [](std::string_view, std::string_view) -> std::optional<bool> { return std::nullopt; };
    {
      testing::EditorFrames ed(root / "appdata/Zub");
      ed.app().mcp_services = services;  // opening the project starts it too
      ed.open(project);
      // The question comes from a check that runs beside the frames, so the number of frames until
      // the card appears isn't fixed; 2000 is merely the end of the wait.
      for (int i = 0; i < 2000 && !ed.find(native_host_prompt_title); ++i) ed.frame();
      ed.frame(2);  // the card laid out
      EXPECT_EQ(ed.status(), "MCP server not started yet: it waits for an answer in the window");
      EXPECT_TRUE(ed.find("Key ID: made-up"));
      EXPECT_TRUE(ed.find("Run native code from zub.mcp 1.0.0?"));
      EXPECT_TRUE(ed.app().mcp.busy()) << "the check went on without an answer";
      if (answer == "Enter" || answer == "Escape") {
        ed.key(answer);
      } else if (answer == "Tab, Space") {
        ed.key("Tab");
        ed.key("Space");  // keyboard navigation never reaches Yes
        // Space may have pressed No, and then the card is gone already. If it is still there,
        // Space did nothing, and No is clicked so that the check can end.
        if (ed.find("Key ID: made-up")) ed.click_mark("native_trust_no");
      } else {
        ed.click_mark(yes ? "native_trust_yes" : "native_trust_no");
      }
      until_settled(ed.app().mcp, [&] { ed.frame(); });
      EXPECT_FALSE(ed.find("Key ID: made-up")) << "the card closed";
      EXPECT_EQ(ed.app().mcp.server.has_value(), yes) << logs();
      if (!yes) {
        EXPECT_EQ(ed.status(),
                  "MCP server not started: zub.mcp 1.0.0 wasn't run: its publisher key came with the project, not "
                  "from the registry, and wasn't accepted (Key ID: made-up)");
      }
      ed.frame(3);
      // The refusal is kept with the key, so further frames with an unchanged project don't ask
      // again.
      EXPECT_FALSE(question_for_window()) << "asked again before anything changed";
    }
  }
}

// A question nobody answers goes when the project closes, and the check with it.
TEST_F(McpServerTest, ClosingTheProjectWithdrawsTheQuestion) {
  env.set("APPDATA", root / "appdata");
  // SetUp has already made the project folder, so the sample is copied into it and may replace
  // files there.
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", project, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  install_made_up_mcp(project, record);
  services.verify_native_torvel = McpServices().verify_native_torvel;
  services.confirm = [](std::string_view, std::string_view) -> std::optional<bool> { return std::nullopt; };
  testing::EditorFrames ed(root / "appdata/Zub");
  ed.app().mcp_services = services;
  ed.open(project);
  for (int i = 0; i < 2000 && !ed.find(native_host_prompt_title); ++i) ed.frame();
  ASSERT_TRUE(ed.find(native_host_prompt_title));
  // Takes the project away while the question is open. The check is waiting for an answer at this
  // moment, so the runner can settle just because the question is withdrawn.
  ed.s().project.reset();
  until_settled(ed.app().mcp, [&] { ed.frame(); });
  ed.frame(2);
  EXPECT_FALSE(ed.find(native_host_prompt_title));
  EXPECT_FALSE(question_for_window());
  EXPECT_FALSE(fs::exists(record)) << "the server ran";
}

// A trusted package big enough to take a while is checked and unpacked while the
// frames go on; closing the project or the editor meanwhile leaves no copy of it.
TEST_F(McpServerTest, ABigTrustedPackageIsCheckedWhileTheFramesGoOn) {
  env.set("APPDATA", root / "appdata");
  const fs::path temporary = root / "tmp";
  fs::create_directories(temporary);
  // Native packages are unpacked in the temporary folder; a private one makes sure that
  // native_copies counts this test's copies alone.
  env.set("TMPDIR", temporary);
  fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", project, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  std::vector<torvel::test::TarItem> zeros;
  for (int i = 0; i < 6; ++i) {
    torvel::test::TarItem big = torvel::test::file("data/zeros" + std::to_string(i) + ".bin", "");
    // 100 << 20 is 100 MiB, so the six files make 600 MiB to unpack. Zeros compress very well, so
    // the package itself stays small.
    big.zeros = std::uint64_t{100} << 20;
    zeros.push_back(std::move(big));
  }
  const std::string sha = install_made_up_mcp(project, record, zeros);
  // The package's hash is entered as accepted beforehand, so the check must go through without a
  // question; `asked` proves it at the end.
  ASSERT_TRUE(torvel::remember_accepted_package(root / "appdata/Zub", "zub.mcp", sha));
  services.verify_native_torvel = McpServices().verify_native_torvel;
  int asked = 0;
  services.confirm = [&](std::string_view, std::string_view) -> std::optional<bool> {
    ++asked;
    return false;
  };

  struct Row {
    const char* name;
    // What the user does once the check runs; none: waits for the server.
    std::function<void(testing::EditorFrames&)> meanwhile;
  };
  const Row rows[] = {
      {"waits", nullptr},
      {"closes the project", [](testing::EditorFrames& ed) { ed.s().project.reset(); }},
      {"closes the editor", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Two rows have no `meanwhile`, so this one is told apart by its name: closing the editor
    // destroys the object that such a function would be given.
    const bool closes_editor = std::string_view(row.name) == "closes the editor";
    // Held by pointer so that the editor can be destroyed at a chosen moment, in the middle of the
    // check.
    auto ed = std::make_unique<testing::EditorFrames>(root / "appdata/Zub");
    ed->app().mcp_services = services;
    ed->open(project);
    // The frames go on while the check runs, and the user's click in them counts.
    int frames_while_checking = 0;
    for (; ed->app().mcp.busy() && frames_while_checking < 2; ++frames_while_checking) ed->frame();
    ed->click_text("Assets");
    frames_while_checking += 3;
    // The row proves nothing if the check has already ended, so that is a failure of its own.
    ASSERT_TRUE(ed->app().mcp.busy()) << "the check was over before the click: make the package bigger";
    if (closes_editor) {
      ed.reset();
      // Counted right after the editor is gone, without a wait: its destruction may not return
      // before the copy is removed.
      EXPECT_EQ(native_copies(temporary), 0u) << "closing the editor left a copy";
      EXPECT_FALSE(fs::exists(record)) << "the server ran";
      continue;
    }
    if (row.meanwhile) row.meanwhile(*ed);
    until_settled(ed->app().mcp, [&] { ed->frame(); });
    EXPECT_EQ(ed->app().mcp.server.has_value(), !row.meanwhile) << logs();
    if (!row.meanwhile) {
      EXPECT_EQ(ed->status(), "MCP running at " + ed->app().mcp.server->address);
    }
    // This holds for the row with a running server too, since the server runs from its private
    // copy in the settings folder.
    EXPECT_EQ(native_copies(temporary), 0u) << "the copy stayed";
    ed.reset();
    // The editor, and with it its server, has ended by now, so the port is free for the next row.
    // The record goes too, because the last row takes its absence as proof that no server ran.
    fs::remove(record);
  }
  EXPECT_EQ(asked, 0) << "a trusted package was asked about";
}

TEST_F(McpServerTest, AKeyTheProjectCarriesRunsOnlyAfterAYesThatIsRemembered) {
  env.set("APPDATA", root / "appdata");
  install_made_up_mcp(project, record);
  std::vector<std::string> asked;
  bool answer = false;
  // The question comes before the package is unpacked: a No costs no disk and no time.
  const fs::path temporary = root / "tmp";
  fs::create_directories(temporary);
  env.set("TMPDIR", temporary);
  // Notes at each question whether the temporary folder already held something; both entries must
  // be false at the end.
  std::vector<bool> unpacked_when_asked;
  services.verify_native_torvel = McpServices().verify_native_torvel;
  services.confirm = [&](std::string_view title, std::string_view text) {
    asked.push_back(std::string(title) + "|" + std::string(text));
    unpacked_when_asked.push_back(!fs::is_empty(temporary));
    return std::optional<bool>(answer);
  };
  EditorState state = new_editor_world();
  state.project.emplace();
  state.project->resources.root = project;
  McpRunner mcp;
  // Calls the frame's look directly on a bare editor state, so no window and no drawing are
  // involved.
  const auto look = [&] { run_mcp_server(state, mcp, services); };

  until_settled(mcp, look);
  EXPECT_FALSE(mcp.server);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].starts_with("Run native Torvel editor?|Run native code from zub.mcp 1.0.0?")) << asked[0];
  ASSERT_TRUE(state.status);
  EXPECT_EQ(state.status->text,
            "MCP server not started: zub.mcp 1.0.0 wasn't run: its publisher key came with the project, not from the "
            "registry, and wasn't accepted (Key ID: made-up)");
  EXPECT_FALSE(fs::exists(record)) << "the server ran";
  until_settled(mcp, look);
  EXPECT_EQ(asked.size(), 1u) << "asked again before anything changed";

  answer = true;
  // Clearing the remembered key makes the next look count as a change, without touching the
  // project.
  mcp.key = {};
  until_settled(mcp, look);
  ASSERT_TRUE(mcp.server) << logs();
  EXPECT_EQ(asked.size(), 2u);
  // The running server is dropped first, so that the next look has to start one again and to
  // decide again whether to ask.
  mcp.server.reset();
  mcp.key = {};
  until_settled(mcp, look);
  EXPECT_TRUE(mcp.server);
  EXPECT_EQ(asked.size(), 2u) << "the Yes was not remembered";
  // Two questions, the No and the first Yes, and neither came after unpacking.
  EXPECT_EQ(unpacked_when_asked, (std::vector<bool>{false, false}));
}

// The frame's look reads the project and its mcp settings from the editor state.
TEST_F(McpServerTest, RunFollowsTheEditorState) {
  EditorState state = new_editor_world();
  McpRunner mcp;
  const auto look = [&] { run_mcp_server(state, mcp, services); };
  until_settled(mcp, look);
  EXPECT_FALSE(mcp.server);
  // Without a project the look must end before the package check is even called.
  EXPECT_EQ(verify_calls, 0);

  state.project.emplace();
  // The root folder is all that is set here; the mcp settings keep their defaults, under which the
  // server starts by itself.
  state.project->resources.root = project;
  until_settled(mcp, look);
  ASSERT_TRUE(mcp.server);
  ASSERT_TRUE(state.status);
  EXPECT_EQ(state.status->text, "MCP running at " + mcp.server->address);

  // Changed in the state alone, with nothing written to disk: the setting is part of the key, so
  // the next look stops the server, and setting it back starts one again.
  state.project->config.mcp.auto_start = false;
  until_settled(mcp, look);
  EXPECT_FALSE(mcp.server);
  state.project->config.mcp.auto_start = true;
  until_settled(mcp, look);
  EXPECT_TRUE(mcp.server);

  state.project.reset();
  until_settled(mcp, look);
  EXPECT_FALSE(mcp.server);
}

}  // namespace
}  // namespace zub::editor
