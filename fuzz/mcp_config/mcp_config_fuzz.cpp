// Merging the Zub server into another program's MCP configuration, on arbitrary file
// contents: it fails and leaves the file's bytes as they were, or the file is a JSON
// object whose section holds the entry and whose other members are kept.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fuzz_check.hpp"
#include "zub/editor/shell/mcp_server.hpp"
#include "zub/json/reader.hpp"

namespace {

std::string read_all(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zub;
  static const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zub_fuzz_mcp_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "config.json";
  std::string before(fuzz::as_text(data, size));
  std::ofstream(file, std::ios::binary | std::ios::trunc) << before;

  json::Object entries;
  entries["zub"] = json::Object{{"command", json::Value(std::string("zub-editor"))}};
  auto merged = editor::merge_mcp_config(file, "mcpServers", entries);
  std::string after = read_all(file);
  if (!merged) {
    fuzz::check(!merged.error().message().empty(), "a failure without a message");
    fuzz::check(after == before, "a refused merge changed the file", merged.error().chain());
    return 0;
  }
  auto doc = json::parse(after);
  fuzz::check(doc && doc->is_object(), "the merged file is not a JSON object", after);
  const json::Value* section = doc->find("mcpServers");
  fuzz::check(section && section->is_object(), "the section is missing", after);
  const json::Value* zub = section->find("zub");
  fuzz::check(zub && *zub == entries["zub"], "the entry is missing", after);
  auto old = json::parse(before);
  if (old && old->is_object())
    for (const auto& [key, value] : old->as_object())
      if (key != "mcpServers") {
        const json::Value* kept = doc->find(key);
        fuzz::check(kept && *kept == value, "another member changed", key);
      }
  return 0;
}
