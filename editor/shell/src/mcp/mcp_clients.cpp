// Registering the MCP server with the coding assistants: two command-line tools
// and two JSON configuration files that belong to other programs.

#include <sys/stat.h>

#include "zub/core/text.hpp"
#include "zub/editor/bounded_read.hpp"
#include "zub/editor/shell/mcp_server.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/writer.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/real_path.hpp"
#include "zub/platform/replace_file.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

std::string seconds_text(std::chrono::milliseconds ms) {
  if (ms.count() % 1000 == 0) return fmt::format("{} s", ms.count() / 1000);
  return fmt::format("{} ms", ms.count());
}

// Present when it starts with `--version`; its output is read and dropped. A tool
// that hangs is ended and fails the registration instead of holding the editor.
Result<bool> tool_present(std::string_view tool, const McpServices& services) {
  platform::Command probe{.program = std::string(tool),
                          .args = {"--version"},
                          .in = platform::Stdio::null,
                          .out = platform::Stdio::pipe,
                          .err = platform::Stdio::pipe};
  auto r = platform::run(probe, {.deadline = services.tool_timeout, .grace = std::chrono::milliseconds(500)});
  if (!r) return false;
  if (r->timed_out)
    return fail("{} --version did not finish within {} and was ended", tool, seconds_text(services.tool_timeout));
  return true;
}

Result<void> run_tool(std::string_view tool, std::vector<std::string> args, const fs::path& project,
                      const McpServices& services) {
  platform::Command c{.program = std::string(tool), .args = std::move(args), .working_dir = project};
  auto r = platform::run(c, {.deadline = services.tool_timeout, .grace = std::chrono::milliseconds(500)});
  if (!r) return std::unexpected(r.error().context(fmt::format("starting {} MCP configuration", tool)));
  if (r->timed_out)
    return fail("{} could not configure the Zub MCP server (no answer within {}; it was ended)", tool,
                seconds_text(services.tool_timeout));
  if (r->status != 0)
    return fail("{} could not configure the Zub MCP server ({})", tool, platform::exit_status_text(r->status));
  return {};
}

json::Object server_entries(const std::string& program) {
  json::Object zub;
  zub["args"] = json::Array{json::Value("--stdio")};
  zub["command"] = program;
  json::Object entries;
  entries["zub"] = std::move(zub);
  return entries;
}

}  // namespace

// Another program's settings file; anything larger is not one we should rewrite.
constexpr std::uint64_t max_mcp_config_bytes = std::uint64_t{16} << 20;

Result<void> merge_mcp_config(const fs::path& path, std::string_view section, const json::Object& entries) {
  json::Value doc = json::Object{};
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) {
    // Another program's file: what we cannot safely rewrite is reported, not replaced.
    if (S_ISLNK(st.st_mode)) return fail("{} is a symbolic link; it was left unchanged", path.string());
    if (!S_ISREG(st.st_mode)) return fail("{} is not a regular file; it was left unchanged", path.string());
    auto text = read_bounded_file(path, max_mcp_config_bytes);
    if (!text) return std::unexpected(text.error());
    auto parsed = json::parse(*text);
    if (!parsed) return std::unexpected(parsed.error().context(fmt::format("parsing {}", path.string())));
    if (!parsed->is_object()) return fail("MCP configuration must be a JSON object");
    doc = std::move(*parsed);
  } else if (errno != ENOENT && errno != ENOTDIR) {
    return fail("reading {}: {}", path.string(), std::system_category().message(errno));
  }

  auto& top = doc.as_object();
  auto it = top.find(section);
  if (it == top.end()) it = top.emplace(std::string(section), json::Object{}).first;
  if (!it->second.is_object()) return fail("{} must be a JSON object", section);
  for (const auto& [name, value] : entries) it->second.as_object()[name] = value;

  fs::path parent = path.parent_path();
  if (parent.empty()) return fail("MCP configuration has no parent directory");
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return fail("creating {}: {}", parent.string(), ec.message());

  json::Writer w(json::Layout::Pretty);
  w.value(doc);
  if (w.failed()) return std::unexpected(w.error().context(fmt::format("writing {}", path.string())));
  // The replaced file's permission bits are kept.
  if (auto ok = platform::replace_file(path, w.text()); !ok)
    return fail("writing {}: {}", path.string(), ok.error().message());
  return {};
}

Result<void> register_mcp_clients(const fs::path& project, const fs::path& program, const McpServices& services) {
  // The path as text, the form the assistants store.
  std::string program_text = utf8_lossy(program.string());

  struct Tool {
    std::string_view name;
    std::vector<std::string> args;
  };
  const Tool tools[] = {
      {"codex", {"mcp", "add", "zub", "--", program_text, "--stdio"}},
      {"claude", {"mcp", "add", "--scope", "local", "zub", "--", program_text, "--stdio"}},
  };
  for (const auto& tool : tools) {
    auto present = tool_present(tool.name, services);
    if (!present) return std::unexpected(present.error());
    if (!*present) continue;
    if (auto r = run_tool(tool.name, tool.args, project, services); !r) return r;
  }

  auto entries = server_entries(program_text);
  auto code = tool_present("code", services);
  if (!code) return std::unexpected(code.error());
  if (*code) {
    // A project's `.vscode` may be a link planted to reach another program's file.
    const fs::path vscode = project / ".vscode" / "mcp.json";
    if (auto inside = platform::real_path_inside(vscode, project); !inside)
      return std::unexpected(std::move(inside.error()).context(fmt::format("writing {}", vscode.string())));
    if (auto r = merge_mcp_config(vscode, "servers", entries); !r) return r;
  }
  auto gemini = tool_present("gemini", services);
  if (!gemini) return std::unexpected(gemini.error());
  if (*gemini) {
    // The per-user file lives in the user's profile folder (USERPROFILE, else HOME here).
    if (auto home = platform::user_profile()) {
      if (auto r = merge_mcp_config(*home / ".gemini" / "settings.json", "mcpServers", entries); !r) return r;
    }
  }
  return {};
}

}  // namespace zub::editor
