/*
 * Answers a script's host calls without an engine: module calls are refused, displayed text is
 * kept in `lines`, and sources are read from under one root directory.
 */
#include "zub/x/host.hpp"

#include <cstdint>
#include <cstdio>

#include <fmt/format.h>

#include "zub/platform/file_read.hpp"

namespace zub::x {

// Names match exactly, case included.
bool is_engine_host_module(std::string_view name) {
  static constexpr std::string_view names[] = {
      "Transform", "Input", "Entity", "Scene",   "Sprite", "Model", "Log",   "Time",      "Path",      "Physics",
      "Terrain",   "Collider", "Audio", "Diagram", "Light",  "Camera", "Save", "Debug", "Interface", "Cinematic",
  };
  for (auto n : names)
    if (n == name) return true;
  return false;
}

StandaloneHost::StandaloneHost(std::string root) : root_(std::move(root)) {}

HostResult StandaloneHost::call_member(std::string_view module, std::string_view, std::span<XValue>) {
  return std::unexpected(fmt::format("unknown module `{}`", module));
}

// Text is kept whether or not `echo` is set; the newline goes to stdout only.
void StandaloneHost::display(std::string_view text) {
  lines.emplace_back(text);
  if (echo) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
  }
}

std::optional<std::string> StandaloneHost::read_source(std::string_view path) {
  // Only files below the root: no absolute paths, no way up.
  if (path.empty() || path[0] == '/' || path[0] == '\\' || path.find(':') != std::string_view::npos) return std::nullopt;
  // Checks each piece between slashes of either kind: `lib/../a` is refused at its second piece,
  // while `a..b` passes. After the last piece, `end + 1` is past the size and ends the loop.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return std::nullopt;
    start = end + 1;
  }
  // An empty root leaves the path relative to the working directory.
  std::string full = root_.empty() ? std::string(path) : root_ + "/" + std::string(path);
  // Regular files only: a FIFO would wait for a writer for ever.
  auto text = platform::read_regular_text_file(full, max_source_bytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace zub::x
