// Unpacking a package into a fresh folder, limits, entry rules and manifest included:
// whatever the package holds, everything written lies inside the destination and is
// a plain file or folder, and nothing appears beside it.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz_check.hpp"
#include "zub/torvel/package.hpp"

using namespace zub;
namespace fs = std::filesystem;

namespace {

// One folder per process, removed when it ends (never destroyed before that): a fresh
// destination inside it for each input.
const fs::path& work_folder() {
  static const fs::path* folder = [] {
    std::string pattern = (fs::temp_directory_path() / "zub_fuzz_unpack_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) fuzz::fail("cannot make a work folder");
    auto* made = new fs::path(pattern);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(work_folder(), ignored);
    });
    return made;
  }();
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& work = work_folder();
  const fs::path destination = work / "out";
  std::error_code ec;
  fs::remove_all(destination, ec);
  (void)torvel::unpack_torvel_package(std::as_bytes(std::span(data, size)), destination);

  for (const auto& entry : fs::directory_iterator(work, ec))
    fuzz::check(entry.path() == destination, "something was written beside the destination", entry.path().string());
  for (auto it = fs::recursive_directory_iterator(destination, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::file_type type = it->symlink_status(ec).type();
    fuzz::check(type == fs::file_type::regular || type == fs::file_type::directory,
                "an entry that is neither file nor folder was made", it->path().string());
    const std::string relative = it->path().lexically_relative(destination).string();
    fuzz::check(!relative.empty() && !relative.starts_with(".."), "an entry lies outside the destination",
                it->path().string());
  }
  fs::remove_all(destination, ec);
  return 0;
}
