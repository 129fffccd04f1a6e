// Unpacking a package into a fresh folder, limits, entry rules and manifest included:
// whatever the package holds, everything written lies inside the destination and is
// a plain file or folder, and nothing appears beside it; a package that unpacks leaves
// exactly its files, each holding what the archive holds for it.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_check.hpp"
#include "zub/core/text.hpp"
#include "zub/torvel/manifest.hpp"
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

// The archive's files as the reader hands them out, by their path in the destination
// (a later entry of the same path replaces an earlier one); nothing when it cannot be read.
std::map<fs::path, std::vector<std::byte>> files_of(std::span<const std::byte> package, const fs::path& destination) {
  std::map<fs::path, std::vector<std::byte>> files;
  torvel::GzipArchive gzip(package);
  torvel::TarReader reader(gzip);
  for (;;) {
    auto next = reader.next();
    if (!next || !*next) break;
    const torvel::TarEntry entry = **next;
    std::string_view path = entry.path;
    while (path.ends_with('/')) path.remove_suffix(1);
    if (entry.type == '5') continue;
    auto content = reader.read_content();
    if (!content) break;
    files[(destination / std::string(path)).lexically_normal()] = std::move(*content);
  }
  return files;
}

std::vector<std::byte> bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto* first = reinterpret_cast<const std::byte*>(chars.data());
  return {first, first + chars.size()};
}

void check_not_a_repository(const fs::path& folder) {
  std::error_code ec;
  const bool repository = fs::is_regular_file(folder / "HEAD", ec) &&
                          ((fs::exists(folder / "objects", ec) && fs::exists(folder / "refs", ec)) ||
                           fs::exists(folder / "commondir", ec));
  fuzz::check(!repository, "a folder git takes for a repository was unpacked", folder.string());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& work = work_folder();
  const fs::path destination = work / "out";
  std::error_code ec;
  fs::remove_all(destination, ec);
  const auto package = std::as_bytes(std::span(data, size));
  const bool unpacked = torvel::unpack_package(package, destination).has_value();
  if (unpacked) (void)torvel::load_manifest(destination);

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
  if (unpacked) {
    const auto expected = files_of(package, destination);
    std::size_t written = 0;
    for (auto it = fs::recursive_directory_iterator(destination, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_directory()) continue;
      ++written;
      const auto found = expected.find(it->path().lexically_normal());
      fuzz::check(found != expected.end(), "a file the archive does not hold was written", it->path().string());
      fuzz::check(bytes_of(it->path()) == found->second, "a file differs from the archive", it->path().string());
    }
    fuzz::check(written == expected.size(), "a file of the archive was not written");
    // What unpacks is no repository to git and names nothing a terminal takes for more
    // than text.
    for (auto it = fs::recursive_directory_iterator(destination, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      for (std::size_t at = 0; at < name.size();) {
        const Utf8Char c = decode_utf8(name, at);
        fuzz::check(c.code >= 0 && !is_control_or_reordering(static_cast<char32_t>(c.code)),
                    "a name holding a control character was unpacked", it->path().string());
        at += c.size;
      }
      if (it->is_directory()) check_not_a_repository(it->path());
    }
    check_not_a_repository(destination);
  }
  fs::remove_all(destination, ec);
  return 0;
}
