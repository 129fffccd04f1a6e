#include "zub/editor/shell/mcp_server.hpp"

#include <cerrno>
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
#include "zub/editor/bounded_read.hpp"
#include "zub/core/log.hpp"
#include "zub/editor/shell/native_torvel_host.hpp"
#include "zub/editor/state.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/resource/file_read.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view k_torvel_id = "zub.mcp";
constexpr int k_ready_attempts = 20;
constexpr auto k_ready_pause = std::chrono::milliseconds(25);

std::shared_ptr<spdlog::logger> logger() { return log::get("zub_editor"); }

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
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s)
    if (c == '/' || c == '\\' || c == '\0' || c == ':') return false;
  return true;
}

Result<void> place_private_copy(const fs::path& installed, const fs::path& copy) {
  auto bytes = read_bounded_file(installed, resource::max_resource_file_bytes);
  if (!bytes) return std::unexpected(bytes.error());
  std::error_code ec;
  if (fs::is_regular_file(copy, ec)) {
    auto existing = read_bounded_file(copy, resource::max_resource_file_bytes);
    // A running copy of another editor is never rewritten when it already matches.
    if (existing && *existing == *bytes) return {};
  }
  fs::create_directories(copy.parent_path(), ec);
  if (ec) return fail("creating {}: {}", copy.parent_path().string(), ec.message());
  struct stat st{};
  mode_t mode = 0755;
  if (::stat(installed.c_str(), &st) == 0) mode = (st.st_mode & 0777) | 0700;
  if (auto ok = platform::replace_file(copy, std::as_bytes(std::span(*bytes)), mode); !ok)
    return fail("writing {}: {}", copy.string(), ok.error().message());
  return {};
}

}  // namespace

Result<NativeTorvel> verify_native_torvel(const fs::path& project, std::string_view id,
                                          const ConfirmNativeFn& confirm) {
  // Asked before the package is unpacked, so a declined one costs nothing.
  auto verified = torvel::verify_native_torvel_asking(project, id, [&](const torvel::VerifiedNative& v) -> Result<void> {
    if (v.trusted) return {};
    const std::optional<bool> answer =
        confirm ? confirm(native_host_prompt_title, native_host_prompt(v)) : std::optional<bool>(false);
    if (answer == true) {
      remember_native_package(v.id, v.sha256);
      return {};
    }
    if (!answer) {
      // No box could be shown: the window asks, and a Yes there starts the server.
      native_trust_question() = NativeTrustQuestion{native_host_prompt(v), v.id, v.sha256};
      return fail("{} {} waits for an answer in the window: its publisher key came with the project, not from the "
                  "registry (Key ID: {})",
                  shown_as_data(v.id, native_prompt_field_limit), shown_as_data(v.version, native_prompt_field_limit),
                  shown_as_data(v.key_id, native_prompt_field_limit));
    }
    return fail("{} {} wasn't run: its publisher key came with the project, not from the registry, and wasn't "
                "accepted (Key ID: {})",
                shown_as_data(v.id, native_prompt_field_limit), shown_as_data(v.version, native_prompt_field_limit),
                shown_as_data(v.key_id, native_prompt_field_limit));
  });
  if (!verified) return std::unexpected(std::move(verified.error()));
  auto held = std::make_shared<const torvel::VerifiedNative>(std::move(*verified));
  return NativeTorvel{held->library, held->version, held->sha256, held};
}

McpServices::McpServices()
    : verify_native_torvel([](const fs::path& project, std::string_view id) {
        return editor::verify_native_torvel(project, id, sdl_confirm_box);
      }),
      installed_torvels(torvel::installed_torvels),
      settings_folder([] { return platform::settings_dir(); }) {}

bool mcp_torvel_enabled(const fs::path& project, const InstalledTorvelsFn& installed_torvels) {
  if (!installed_torvels) return false;
  auto list = installed_torvels(project);
  if (!list) return false;
  for (const auto& t : *list)
    if (t.entry.id == k_torvel_id && t.entry.enabled && !t.problem) return true;
  return false;
}

std::uint16_t mcp_port(std::string_view folder_text) {
  std::uint32_t h = 2166136261u;
  for (char c : utf8_lossy(folder_text)) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return static_cast<std::uint16_t>(42000 + h % 10000);
}


McpServer::~McpServer() {
  // Failures of the kill or the wait change nothing for the editor.
  if (process.valid()) (void)process.kill();
}

bool same_mcp_key(const McpSyncKey& a, const McpSyncKey& b) {
  if (!a.project || !b.project) return !a.project && !b.project;
  return *a.project == *b.project && a.lock_time == b.lock_time && a.enabled == b.enabled &&
         a.auto_start == b.auto_start;
}

McpSyncKey mcp_sync_key(const std::optional<fs::path>& project, const resource::McpSection& mcp) {
  McpSyncKey key;
  if (!project) return key;
  key.project = *project;
  std::error_code ec;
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

Result<fs::path> mcp_private_program_path(const fs::path& settings, const NativeTorvel& torvel) {
  auto name = torvel.program.filename();
  if (name.empty()) return fail("MCP server has no file name");
  if (!plain_folder_name(torvel.version)) return fail("the zub.mcp version `{}` is not a folder name", torvel.version);
  std::string prefix = torvel.sha256.substr(0, 16);
  bool hex = prefix.size() == 16;
  for (char c : prefix) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
  if (!hex) return fail("the zub.mcp sha256 `{}` is not hexadecimal", torvel.sha256);
  return settings / "torvels" / std::string(k_torvel_id) / torvel.version / prefix / name;
}

namespace {

struct CheckedMcpTorvel {
  fs::path root;  // the canonical project folder
  NativeTorvel torvel;
};

Result<CheckedMcpTorvel> check_mcp_torvel(const fs::path& project, const McpServices& services) {
  std::error_code ec;
  fs::path root = fs::canonical(project, ec);
  if (ec) return fail("{}: {}", project.string(), ec.message());
  auto torvel = services.verify_native_torvel(root, k_torvel_id);
  if (!torvel) return std::unexpected(torvel.error());
  return CheckedMcpTorvel{std::move(root), std::move(*torvel)};
}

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
  platform::Command command{
      .program = *program,
      .args = {"--tcp", address, "--project-root", root.string()},
      .working_dir = root,
      .env = {{"ZUB_MCP_TOKEN", *token}},
      .in = platform::Stdio::null,
      .out = platform::Stdio::null,
      .err = platform::Stdio::null,
  };
  auto process = platform::spawn(command);
  if (!process) return std::unexpected(process.error().context(fmt::format("starting {}", program->string())));

  McpServer server;
  server.process = std::move(*process);
  server.address = address;
  server.project_root = root;
  server.program = *program;
  server.token = std::move(*token);

  for (int attempt = 0; attempt < k_ready_attempts; ++attempt) {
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

Result<McpServer> start_mcp_server(const fs::path& project, const McpServices& services) {
  auto checked = check_mcp_torvel(project, services);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return start_checked_mcp_server(*checked, services);
}

void sync_mcp_server(std::optional<McpServer>& server, McpSyncKey& remembered, McpSyncKey next,
                     const McpServices& services, const std::function<void(std::string)>& set_status) {
  bool exited = false;
  if (server) {
    auto st = server->process.try_wait();
    exited = !st || st->has_value();
  }
  if (same_mcp_key(next, remembered) && !exited) return;
  if (exited) logger()->info("the MCP server stopped");
  remembered = next;

  if (!next.project) {
    server.reset();
    return;
  }
  bool wanted = next.enabled && next.auto_start && mcp_torvel_enabled(*next.project, services.installed_torvels);
  if (server) {
    if (exited || !wanted || !mcp_server_is_for(*server, *next.project))
      server.reset();
    else
      return;
  }
  if (!wanted) return;

  // Why the Torvel itself was refused is the user's to know; the start's own failures
  // are the log's.
  auto checked = check_mcp_torvel(*next.project, services);
  if (!checked) {
    logger()->info("MCP Torvel server not started: {}", checked.error().chain());
    if (set_status) set_status(fmt::format("MCP server not started: {}", checked.error().chain()));
    return;
  }
  auto started = start_checked_mcp_server(*checked, services);
  if (!started) {
    logger()->info("MCP Torvel server not started: {}", started.error().chain());
    return;
  }
  if (set_status) set_status(fmt::format("MCP running at {}", started->address));
  if (auto reg = register_mcp_clients(*next.project, started->program, services); !reg)
    logger()->warn("configuring AI clients for Zub MCP: {}", reg.error().chain());
  server.emplace(std::move(*started));
}

void run_mcp_server(EditorState& state, std::optional<McpServer>& server, McpSyncKey& remembered,
                    const McpServices& services) {
  // A Yes in the window's card accepted the package: try again.
  if (auto& asked = native_trust_question(); asked && asked->answered_yes) {
    asked.reset();
    remembered = {};
  }
  std::optional<fs::path> project;
  resource::McpSection mcp;
  if (state.project) {
    project = state.project->resources.root;
    mcp = state.project->config.mcp;
  }
  sync_mcp_server(server, remembered, mcp_sync_key(project, mcp), services,
                  [&state](std::string text) { state.set_status_owned(std::move(text)); });
}

}  // namespace zub::editor
