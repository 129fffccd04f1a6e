// The file names found in a recovery folder, on arbitrary bytes: a name is refused, or it
// gives a path inside the project whose copy bears exactly that name.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz_check.hpp"
#include "zub/editor/shell/recovery.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zub;
  const std::string_view name = fuzz::as_text(data, size);
  auto path = editor::path_of_recovery_file(name);
  if (!path) return 0;
  fuzz::check(editor::recovery_file_name(*path) == name, "a path names its copy as found", name);
  fuzz::check(!path->empty() && !path->starts_with('/'), "the path is relative", *path);
  for (const auto& part : std::filesystem::path(*path))
    fuzz::check(part != ".." && part != ".", "the path stays inside the project", *path);
  return 0;
}
