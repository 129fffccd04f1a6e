#pragma once
// The project's MCP automation server: the native program of the Torvel "zub.mcp",
// kept running on 127.0.0.1 while the project wants it, and registered with the
// coding assistants found on the machine.
//
// The editor calls run_mcp_server once per redraw and after each project switch:
//
//   run_mcp_server(state, app.mcp, services);
//
// The Torvel's check, its unpacking and the server's start run on a worker; the frame
// only looks for their outcome and puts the native-code question to the user.
//
// The server gets a fresh random token in the environment variable ZUB_MCP_TOKEN
// (never on its command line, where other users could read it) and must refuse TCP
// clients that do not present it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/json/value.hpp"
#include "zub/editor/shell/torvel_services.hpp"
#include "zub/platform/process.hpp"
#include "zub/resource/project_config.hpp"

namespace zub::editor {

struct EditorState;

// What the MCP code takes from elsewhere, replaceable by tests. The installed list
// is the project's torvels.lock entry of "zub.mcp" with its manifest; native
// verification is the Torvel native check.
struct McpServices {
  VerifyNativeTorvelFn verify_native_torvel;
  // The native-code box, shown from the frame; where it gives no answer the window's
  // card asks.
  ConfirmNativeFn confirm;
  InstalledTorvelsFn installed_torvels;
  std::function<std::optional<std::filesystem::path>()> settings_folder;
  // An assistant tool that has not finished by then is ended.
  std::chrono::milliseconds tool_timeout{10000};

  McpServices();
};

// True when the project's installed Torvels hold "zub.mcp", enabled, with no problem
// recorded; false also when the list cannot be read.
bool mcp_torvel_enabled(const std::filesystem::path& project, const InstalledTorvelsFn& installed_torvels);

// 42000 + FNV-1a (32 bits) of the folder text's UTF-8 bytes, modulo 10000.
std::uint16_t mcp_port(std::string_view folder_text);

// A running server. Dropping it kills the server's process group and waits for it.
struct McpServer {
  platform::Process process;
  std::string address;  // "127.0.0.1:" and the port
  std::filesystem::path project_root;
  std::filesystem::path program;
  std::string token;  // the ZUB_MCP_TOKEN the server was given

  McpServer() = default;
  McpServer(McpServer&&) = default;
  McpServer& operator=(McpServer&&) = delete;
  ~McpServer();
};

// What the last check saw.
struct McpSyncKey {
  std::optional<std::filesystem::path> project;
  std::optional<std::filesystem::file_time_type> lock_time;
  bool enabled = false;
  bool auto_start = false;
};

bool same_mcp_key(const McpSyncKey& a, const McpSyncKey& b);

// The key of a project folder (none: no project) with its `mcp` settings.
McpSyncKey mcp_sync_key(const std::optional<std::filesystem::path>& project, const resource::McpSection& mcp);

// Same folder, compared component by component as written.
bool mcp_server_is_for(const McpServer& server, const std::filesystem::path& folder);

// The private copy's path: settings/torvels/zub.mcp/<version>/<sha256 prefix>/<name>.
Result<std::filesystem::path> mcp_private_program_path(const std::filesystem::path& settings,
                                                       const NativeTorvel& torvel);

Result<McpServer> start_mcp_server(const std::filesystem::path& project, const McpServices& services);

struct McpCheck;

// What the editor keeps of the server between frames.
struct McpRunner {
  std::optional<McpServer> server;
  McpSyncKey key;  // what the last look saw
  std::shared_ptr<McpCheck> check;  // the worker's check and start, while it runs
  // Checks told to stop, until they have: their copies of the package go with them.
  std::vector<std::shared_ptr<McpCheck>> stopping;

  McpRunner() = default;
  McpRunner(const McpRunner&) = delete;
  McpRunner& operator=(const McpRunner&) = delete;
  // stop().
  ~McpRunner();
  // Ends the server and every check, waiting at most `timeout` for the checks to
  // have cleaned up; true when they all did.
  bool stop(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // A check or start is under way, or one told to stop has not yet.
  bool busy() const { return check != nullptr || !stopping.empty(); }
};

// The per-frame look on an explicit key: never waits for the worker. `set_status`
// receives "MCP running at …" and why the Torvel was refused.
void sync_mcp_server(McpRunner& mcp, McpSyncKey next, const McpServices& services,
                     const std::function<void(std::string)>& set_status);

// The per-frame look on the editor state.
void run_mcp_server(EditorState& state, McpRunner& mcp, const McpServices& services);

// Registers the server with codex, claude, VS Code and Gemini when present; the first
// error ends the registration.
Result<void> register_mcp_clients(const std::filesystem::path& project, const std::filesystem::path& program,
                                  const McpServices& services);

// Puts `entries` into the object `section` of a JSON file, keeping everything else;
// the file is rewritten through a temporary sibling. A link, a folder or a file that
// cannot be read or parsed is left as it is and reported.
Result<void> merge_mcp_config(const std::filesystem::path& path, std::string_view section,
                              const json::Object& entries);

}  // namespace zub::editor
