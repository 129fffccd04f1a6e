/*
 * Keeps an MCP server process in step with the open project. run_mcp_server turns the editor state
 * into a key, and sync_mcp_server compares it with the last one and starts, keeps or stops the
 * server. The slow part, from checking the Torvel to registering the assistants, runs on a worker
 * thread; the worker and the frame share a McpCheck, through which a question goes to the user and
 * the outcome comes back on a later sync. The server runs from a copy in the settings folder and
 * listens on a loopback port derived from the project's path.
 */
#include "zub/editor/shell/mcp_server.hpp"

#include <cerrno>
#include <mutex>
#include <cstring>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zub/core/text.hpp"
#include "zub/core/thread.hpp"
#include "zub/editor/bounded_read.hpp"
#include "zub/core/log.hpp"
#include "zub/editor/shell/native_torvel_host.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/workers.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/resource/file_read.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_torvel_id = "zub.mcp";
// Together with the pause this gives a new server about half a second to open its port: 20 tries
// of 25 ms.
constexpr int k_ready_attempts = 20;
constexpr auto k_ready_pause = std::chrono::milliseconds(25);

std::shared_ptr<spdlog::logger> logger() { return log::get("zub_editor"); }

// Tells whether something listens on the port. The start needs false before the server is spawned
// and true afterwards.
bool loopback_accepts(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (r != 0 && errno == EINTR);
  ::close(fd);
  return r == 0;
}

Result<std::string> fresh_token() {
  unsigned char bytes[32];
  std::size_t got = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted, so the loop goes on from what
  // it already has. The 32 bytes become 64 hex digits.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("reading the system random source: {}", std::system_category().message(errno));
    got += static_cast<std::size_t>(n);
  }
  std::string hex;
  for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

// A name taken from torvels.lock becomes a folder name: it must stay one folder.
bool plain_folder_name(std::string_view s) {
  // "1.2.0" passes; "../1.2" fails on its slash, and ".." alone is caught here.
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s)
    if (c == '/' || c == '\\' || c == '\0' || c == ':') return false;
  return true;
}

Result<void> place_private_copy(const fs::path& installed, const fs::path& copy) {
  auto bytes = read_bounded_file(installed, resource::max_resource_file_bytes);
  if (!bytes) return std::unexpected(bytes.error());
  std::error_code ec;
  // An existing copy that can't be read, or is over the size limit, counts as different and is
  // replaced.
  if (fs::is_regular_file(copy, ec)) {
    auto existing = read_bounded_file(copy, resource::max_resource_file_bytes);
    // A running copy of another editor is never rewritten when it already matches.
    if (existing && *existing == *bytes) return {};
  }
  fs::create_directories(copy.parent_path(), ec);
  if (ec) return fail("creating {}: {}", copy.parent_path().string(), ec.message());
  struct stat st{};
  mode_t mode = 0755;
  // The installed file's permission bits are kept, with read, write and execute added for the
  // owner: 0644 becomes 0744. If stat fails, 0755 stands.
  if (::stat(installed.c_str(), &st) == 0) mode = (st.st_mode & 0777) | 0700;
  if (auto ok = platform::replace_file(copy, std::as_bytes(std::span(*bytes)), mode); !ok)
    return fail("writing {}: {}", copy.string(), ok.error().message());
  return {};
}

}  // namespace

// A package already marked trusted passes without a question; for others accept_native_package
// decides, asking through `confirm`. A missing `confirm`, or one that returns no answer, counts as
// a no.
Result<NativeTorvel> verify_native_torvel(const fs::path& project, std::string_view id,
                                          const ConfirmNativeFn& confirm, std::stop_token stop) {
  // Asked before the package is unpacked, so a declined one costs nothing.
  const auto yes = [&](std::string_view title, std::string_view text) { return confirm && confirm(title, text) == true; };
  auto verified = torvel::verify_native_torvel_asking(
      project, id,
      [&](const torvel::VerifiedNative& v) -> Result<void> {
        if (v.trusted || accept_native_package(v, yes)) return {};
        return fail("{} {} wasn't run: its publisher key came with the project, not from the registry, and wasn't "
                    "accepted (Key ID: {})",
                    shown_as_data(v.id, native_prompt_field_limit), shown_as_data(v.version, native_prompt_field_limit),
                    shown_as_data(v.key_id, native_prompt_field_limit));
      },
      std::move(stop));
  if (!verified) return std::unexpected(std::move(verified.error()));
  // The verified package moves into shared ownership, so it stays alive as long as a copy of the
  // returned NativeTorvel does.
  auto held = std::make_shared<const torvel::VerifiedNative>(std::move(*verified));
  return NativeTorvel{held->library, held->version, held->sha256, held};
}

// The calls that reach the user, the lock file and the settings folder are replaceable members;
// these are their defaults.
McpServices::McpServices()
    : verify_native_torvel([](const fs::path& project, std::string_view id, const ConfirmNativeFn& confirm,
                              std::stop_token stop) { return editor::verify_native_torvel(project, id, confirm, stop); }),
      confirm(sdl_confirm_box),
      // Of the lock's Torvels only this one's manifest is read: the frame asks on every
      // project opened, and the others' manifests may be megabytes each.
      installed_torvels([](const fs::path& project) -> Result<std::vector<torvel::InstalledTorvel>> {
        auto lock = torvel::read_lock(project);
        if (!lock) return std::unexpected(std::move(lock.error()));
        std::vector<torvel::InstalledTorvel> out;
        for (const torvel::Locked& entry : lock->torvel)
          if (entry.id == k_torvel_id) out.push_back(torvel::installed_torvel_entry(project, entry));
        return out;
      }),
      settings_folder([] { return platform::settings_dir(); }) {}

// A missing callback, an unreadable list and an entry with a problem all count as not enabled.
bool mcp_torvel_enabled(const fs::path& project, const InstalledTorvelsFn& installed_torvels) {
  if (!installed_torvels) return false;
  auto list = installed_torvels(project);
  if (!list) return false;
  for (const auto& t : *list)
    if (t.entry.id == k_torvel_id && t.entry.enabled && !t.problem) return true;
  return false;
}

// A 32-bit FNV-1a hash of the path picks a port from 42000 to 51999, so a folder gets the same
// port on every run. A hash of 1234567 gives 42000 + 4567 = 46567. Two folders can land on one
// port; the second start then fails as already in use.
std::uint16_t mcp_port(std::string_view folder_text) {
  std::uint32_t h = 2166136261u;
  for (char c : utf8_lossy(folder_text)) {
    // The cast keeps bytes above 0x7F from being sign-extended into the upper bits of the hash.
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return static_cast<std::uint16_t>(42000 + h % 10000);
}


// Dropping a McpServer ends its process, so resetting the optional that holds it is how the runner
// stops a server.
McpServer::~McpServer() {
  // Failures of the kill or the wait change nothing for the editor.
  if (process.valid()) (void)process.kill();
}

bool same_mcp_key(const McpSyncKey& a, const McpSyncKey& b) {
  // Without a project the other fields don't matter: two such keys are equal, and one never equals
  // a key with a project.
  if (!a.project || !b.project) return !a.project && !b.project;
  return *a.project == *b.project && a.lock_time == b.lock_time && a.enabled == b.enabled &&
         a.auto_start == b.auto_start;
}

McpSyncKey mcp_sync_key(const std::optional<fs::path>& project, const resource::McpSection& mcp) {
  McpSyncKey key;
  if (!project) return key;
  key.project = *project;
  std::error_code ec;
  // A rewritten torvels.lock gets a new time, which makes the key differ and the server be looked
  // at again. If the time can't be read, the field stays unset.
  auto t = fs::last_write_time(*project / "torvels.lock", ec);
  if (!ec) key.lock_time = t;
  key.enabled = mcp.enabled;
  key.auto_start = mcp.auto_start;
  return key;
}

bool mcp_server_is_for(const McpServer& server, const fs::path& folder) {
  // path equality compares element by element, without touching the disk.
  return server.project_root == folder;
}

// Builds a path such as settings/torvels/zub.mcp/1.2.0/0123456789abcdef/name. The hash part keeps
// two builds of one version apart, so a new build doesn't overwrite the program of a running one.
// Version and hash are checked because both become folder names.
Result<fs::path> mcp_private_program_path(const fs::path& settings, const NativeTorvel& torvel) {
  auto name = torvel.program.filename();
  if (name.empty()) return fail("MCP server has no file name");
  if (!plain_folder_name(torvel.version)) return fail("the zub.mcp version `{}` is not a folder name", torvel.version);
  // A digest shorter than 16 characters gives a shorter prefix, which the size test below turns
  // away.
  std::string prefix = torvel.sha256.substr(0, 16);
  bool hex = prefix.size() == 16;
  for (char c : prefix) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
  if (!hex) return fail("the zub.mcp sha256 `{}` is not hexadecimal", torvel.sha256);
  return settings / "torvels" / std::string(k_torvel_id) / torvel.version / prefix / name;
}

namespace {

// Passes from the check to the start; holding the NativeTorvel keeps the package alive until its
// program has been copied.
struct CheckedMcpTorvel {
  fs::path root;  // the canonical project folder
  NativeTorvel torvel;
};

Result<CheckedMcpTorvel> check_mcp_torvel(const fs::path& project, const McpServices& services,
                                          const ConfirmNativeFn& confirm, std::stop_token stop) {
  std::error_code ec;
  // Resolves links and fails if the folder doesn't exist. The port, the arguments and the working
  // folder all come from this one spelling.
  fs::path root = fs::canonical(project, ec);
  if (ec) return fail("{}: {}", project.string(), ec.message());
  auto torvel = services.verify_native_torvel(root, k_torvel_id, confirm, std::move(stop));
  if (!torvel) return std::unexpected(torvel.error());
  return CheckedMcpTorvel{std::move(root), std::move(*torvel)};
}

// The order matters: the private copy is in place before the spawn, and the port is probed before
// it too, because afterwards our own server would answer.
Result<McpServer> start_checked_mcp_server(const CheckedMcpTorvel& checked, const McpServices& services) {
  const fs::path& root = checked.root;
  const NativeTorvel* torvel = &checked.torvel;
  if (torvel->program.filename().empty()) return fail("MCP server has no file name");
  auto settings = services.settings_folder ? services.settings_folder() : std::nullopt;
  if (!settings) return fail("no Zub settings folder");
  auto program = mcp_private_program_path(*settings, *torvel);
  if (!program) return std::unexpected(program.error());
  if (auto placed = place_private_copy(torvel->program, *program); !placed) return std::unexpected(placed.error());

  std::uint16_t port = mcp_port(std::string_view(root.string()));
  std::string address = fmt::format("127.0.0.1:{}", port);
  // Another program on the port would be reported as our server and handed the assistants.
  if (loopback_accepts(port)) return fail("port {} is already in use", port);

  auto token = fresh_token();
  if (!token) return std::unexpected(token.error());
  // The token travels in the environment and not in the arguments, which process listings show.
  platform::Command command{
      .program = *program,
      .args = {"--tcp", address, "--project-root", root.string()},
      .working_dir = root,
      .env = {{"ZUB_MCP_TOKEN", *token}},
      .in = platform::Stdio::null,
      .out = platform::Stdio::null,
      .err = platform::Stdio::null,
      // The server is the editor's: a killed editor takes it along, so the next one can
      // start its own and a Torvel disabled meanwhile leaves nothing running.
      .end_with_parent = true,
  };
  auto process = platform::spawn(command);
  if (!process) return std::unexpected(process.error().context(fmt::format("starting {}", program->string())));

  // From the next line on this object owns the process, so an early return below ends the child
  // through the destructor.
  McpServer server;
  server.process = std::move(*process);
  server.address = address;
  server.project_root = root;
  server.program = *program;
  server.token = std::move(*token);

  for (int attempt = 0; attempt < k_ready_attempts; ++attempt) {
    // Looked at before the port, so a server that died is reported with its exit status instead of
    // using up the tries. An empty inner value means it still runs.
    auto ended = server.process.try_wait();
    if (!ended) return std::unexpected(ended.error());
    if (*ended) return fail("the MCP server exited while starting ({})", platform::exit_status_text(**ended));
    if (loopback_accepts(port)) return server;
    std::this_thread::sleep_for(k_ready_pause);
  }
  (void)server.process.kill();
  return fail("the MCP server did not open {}", address);
}

}  // namespace

// The blocking way to start: it asks through services.confirm on the calling thread, can't be
// stopped midway and registers no assistants.
Result<McpServer> start_mcp_server(const fs::path& project, const McpServices& services) {
  auto checked = check_mcp_torvel(project, services, services.confirm, {});
  if (!checked) return std::unexpected(std::move(checked.error()));
  return start_checked_mcp_server(*checked, services);
}

// What a check on the worker came to.
struct McpCheckOutcome {
  // At most one of the three is set. All stay empty when a stop is requested after the Torvel
  // passed its check but before the start.
  std::optional<McpServer> server;
  std::optional<Error> refused;  // the Torvel itself: the user's to know
  std::optional<Error> failed;   // the start: the log's
};

// Owned jointly by the frame and the worker's lambda, so it lasts until the later of the two lets
// go. The question and the outcome are touched under the mutex; `put` needs no lock because the
// worker never reads it.
struct McpCheck {
  std::stop_source stop;
  ThreadEnd end;
  std::mutex mutex;  // over the question and the outcome
  std::shared_ptr<NativeQuestion> question;  // what the worker waits to be answered
  std::optional<McpCheckOutcome> outcome;    // set before the end
  std::shared_ptr<NativeQuestion> put;  // the question the frame has put to the user (frame only)
};

namespace {

// The worker: the Torvel's check and unpacking, the server's start and the assistants'
// registration, which may each take seconds.
void run_mcp_check(McpCheck& check, const fs::path& project, const McpServices& services) {
  const std::stop_token stop = check.stop.get_token();
  // The question goes to the frame, which shows the box or the window's card.
  const ConfirmNativeFn ask = [&](std::string_view, std::string_view text) -> std::optional<bool> {
    // The title is dropped here, as put_mcp_question supplies its own. The lock covers just the
    // handover: waiting while holding it would keep the frame from ever reading the question.
    auto question = std::make_shared<NativeQuestion>(std::string(text));
    {
      std::lock_guard hold(check.mutex);
      check.question = question;
    }
    // A stop request ends the wait, and no answer counts as a refusal.
    return question->wait(stop).value_or(false);
  };
  McpCheckOutcome out;
  if (auto checked = check_mcp_torvel(project, services, ask, stop); !checked) {
    out.refused = std::move(checked.error());
  } else if (!stop.stop_requested()) {
    if (auto started = start_checked_mcp_server(*checked, services); !started) {
      out.failed = std::move(started.error());
    } else {
      // Registration is skipped once a stop is requested, and its failure is logged while the
      // server is kept.
      if (!stop.stop_requested())
        if (auto reg = register_mcp_clients(project, started->program, services); !reg)
          logger()->warn("configuring AI clients for Zub MCP: {}", reg.error().chain());
      // Handed over even after a stop request: nobody collects it then, and the server ends
      // together with the McpCheck.
      out.server.emplace(std::move(*started));
    }
  }
  std::lock_guard hold(check.mutex);
  check.outcome.emplace(std::move(out));
}

Result<std::shared_ptr<McpCheck>> start_mcp_check(const fs::path& project, const McpServices& services) {
  auto check = std::make_shared<McpCheck>();
  // The lambda copies the project path and the services, since the caller's references may be gone
  // before the worker ends.
  auto started = core::spawn_named_thread("zub-mcp-check", [check, project, services] {
    // Told last, once the copy of the package is gone, also after an exception.
    ThreadEnd::Leaving leaving{check->end};
    run_mcp_check(*check, project, services);
  });
  if (!started) return std::unexpected(std::move(started.error()));
  return check;
}

// The question the worker waits on, put to the user once: the box where it can be
// shown, else the window's card.
void put_mcp_question(McpCheck& check, const McpServices& services,
                      const std::function<void(std::string)>& set_status) {
  std::shared_ptr<NativeQuestion> question;
  {
    // Just the pointer is copied under the lock, because the confirm call below may keep a box
    // open for a long time.
    std::lock_guard hold(check.mutex);
    question = check.question;
  }
  // This runs on each sync while a check is pending; comparing with `put` keeps one question from
  // being shown again.
  if (!question || question == check.put) return;
  check.put = question;
  const std::optional<bool> answer =
      services.confirm ? services.confirm(native_host_prompt_title, question->text()) : std::nullopt;
  // No value means that no box gave an answer; the question then goes to the window and is
  // answered later, while the worker keeps waiting.
  if (answer) return question->answer(*answer);
  ask_in_window(question);
  logger()->info("the MCP Torvel server waits for an answer in the window");
  if (set_status) set_status("MCP server not started yet: it waits for an answer in the window");
}

// The outcome of a finished check, taken into the runner.
void take_mcp_outcome(McpRunner& mcp, const std::function<void(std::string)>& set_status) {
  // Until the worker has ended nothing is taken, and a later sync looks again.
  if (!mcp.check->end.finished()) return;
  std::optional<McpCheckOutcome> out;
  {
    std::lock_guard hold(mcp.check->mutex);
    if (mcp.check->outcome) out.emplace(std::move(*mcp.check->outcome));
  }
  // Comes after the lock's scope, because the mutex lives inside the check being released. A
  // worker that ended without an outcome leaves nothing further to do.
  mcp.check.reset();
  if (!out) return;
  // Why the Torvel itself was refused is the user's to know; the start's own failures
  // are the log's.
  if (out->refused) {
    logger()->info("MCP Torvel server not started: {}", out->refused->chain());
    if (set_status) set_status(fmt::format("MCP server not started: {}", out->refused->chain()));
  }
  if (out->failed) logger()->info("MCP Torvel server not started: {}", out->failed->chain());
  if (out->server) {
    // The address is read before the server is moved out on the next line.
    if (set_status) set_status(fmt::format("MCP running at {}", out->server->address));
    mcp.server.emplace(std::move(*out->server));
  }
}

// Doesn't wait: the check is told to stop and parked in `stopping`, where sync_mcp_server drops it
// once finished and McpRunner::stop waits for it.
void stop_mcp_check(McpRunner& mcp) {
  if (!mcp.check) return;
  mcp.check->stop.request_stop();
  mcp.stopping.push_back(std::move(mcp.check));
  mcp.check.reset();
}

}  // namespace

McpRunner::~McpRunner() { (void)stop(); }

bool McpRunner::stop(std::chrono::milliseconds timeout) {
  server.reset();
  stop_mcp_check(*this);
  // One deadline for all checks together, so several slow ones don't add up their timeouts.
  const auto until = std::chrono::steady_clock::now() + timeout;
  bool all = true;
  // wait_until stands left of the && so that every check is waited for, even after one has missed
  // the deadline.
  for (const auto& c : stopping) all = c->end.wait_until(until) && all;
  // A worker still running keeps its own reference to the check, so clearing the list doesn't pull
  // it away.
  stopping.clear();
  return all;
}

void sync_mcp_server(McpRunner& mcp, McpSyncKey next, const McpServices& services,
                     const std::function<void(std::string)>& set_status) {
  std::erase_if(mcp.stopping, [](const std::shared_ptr<McpCheck>& c) { return c->end.finished(); });
  // Done before the server is examined below, so a server taken over in this call is compared with
  // the key at once.
  if (mcp.check) {
    put_mcp_question(*mcp.check, services, set_status);
    take_mcp_outcome(mcp, set_status);
  }
  std::optional<McpServer>& server = mcp.server;
  bool exited = false;
  if (server) {
    auto st = server->process.try_wait();
    // A failed status query is treated like an exit.
    exited = !st || st->has_value();
  }
  // The usual path: same key, server not exited, nothing to do. It also means a refused or failed
  // start isn't tried again until the key changes, for example through a new lock time or a
  // toggled setting.
  if (same_mcp_key(next, mcp.key) && !exited) return;
  if (exited) logger()->info("the MCP server stopped");
  mcp.key = next;

  if (!next.project) {
    server.reset();
    stop_mcp_check(mcp);
    return;
  }
  // The two settings come first, so the lock is read only when both are on.
  bool wanted = next.enabled && next.auto_start && mcp_torvel_enabled(*next.project, services.installed_torvels);
  if (server) {
    // A running server that is still wanted for the same folder is kept. One that exited is
    // dropped, and a new check starts below if it is still wanted.
    if (exited || !wanted || !mcp_server_is_for(*server, *next.project))
      server.reset();
    else
      return;
  }
  stop_mcp_check(mcp);  // it was for what the project was
  if (!wanted) return;
  auto check = start_mcp_check(*next.project, services);
  if (!check) {
    logger()->info("MCP Torvel server not started: {}", check.error().chain());
    return;
  }
  // The result arrives through take_mcp_outcome on a later call.
  mcp.check = std::move(*check);
}

// With no project open the key is empty, which makes the sync stop the server and any check. The
// status callback borrows `state`; that holds because it is called during the sync and not stored.
void run_mcp_server(EditorState& state, McpRunner& mcp, const McpServices& services) {
  std::optional<fs::path> project;
  resource::McpSection mcp_settings;
  if (state.project) {
    project = state.project->resources.root;
    mcp_settings = state.project->config.mcp;
  }
  sync_mcp_server(mcp, mcp_sync_key(project, mcp_settings), services,
                  [&state](std::string text) { state.set_status_owned(std::move(text)); });
}

}  // namespace zub::editor
