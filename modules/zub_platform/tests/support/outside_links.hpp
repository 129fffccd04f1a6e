#pragma once
// The links by which a path below a folder leads outside it, for the tables of every
// caller of the inside-check. Each plants one link at `link`: the path's last part or
// a folder on its way, as the row's caller chooses.
//
//   for (const OutsideLink& row : outside_links()) {
//     const fs::path leads_to = row.plant(project / "torvels.lock", outside);
//     ... expect "<path> leads to <leads_to>, outside <project>" and nothing written
//   }

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace zub::test_support {

struct OutsideLink {
  std::string_view kind;
  // Plants the link (its folder must exist) with `outside` a folder of the test's own
  // outside the project, and gives the real place the link leads to.
  std::filesystem::path (*plant)(const std::filesystem::path& link, const std::filesystem::path& outside);
};

// Every entry below `folder` with a file's bytes (a large one's size and time), a
// link's target or "folder", links not followed: what a test compares to show nothing
// was written there.
inline std::map<std::string, std::string> folder_contents(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().lexically_relative(folder).generic_string();
    if (it->is_symlink()) out[name] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_directory()) out[name] = "folder";
    else if (it->file_size(ec) > 64 * 1024)
      // A player or a pack: its size and time tell a rewrite without reading it all.
      out[name] = std::to_string(it->file_size(ec)) + " bytes of " +
                  std::to_string(it->last_write_time(ec).time_since_epoch().count());
    else {
      std::ifstream in(it->path(), std::ios::binary);
      out[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return out;
}

inline std::span<const OutsideLink> outside_links() {
  namespace fs = std::filesystem;
  static const OutsideLink kinds[] = {
      {"a link to a folder outside",
       [](const fs::path& link, const fs::path& outside) {
         fs::create_directories(outside / "linked");
         fs::create_directory_symlink(outside / "linked", link);
         return fs::canonical(outside / "linked");
       }},
      {"a link to a file outside",
       [](const fs::path& link, const fs::path& outside) {
         fs::create_directories(outside);
         const fs::path file = fs::canonical(outside) / "file";
         if (!fs::exists(file)) std::ofstream{file};
         fs::create_symlink(file, link);
         return file;
       }},
      {"a relative link out, its target missing",
       [](const fs::path& link, const fs::path& outside) {
         fs::create_directories(outside);
         const fs::path target = fs::canonical(outside) / "missing";
         fs::create_symlink(target.lexically_relative(fs::canonical(link.parent_path())), link);
         return target;
       }},
      {"`..` after a link",
       [](const fs::path& link, const fs::path& outside) {
         // `hop/..` reads as the link's own folder, but the system takes the `..` in
         // the folder `hop` leads to.
         fs::create_directories(outside / "deep" / "x");
         const fs::path hop = link.parent_path() / (link.filename().string() + ".hop");
         fs::create_directory_symlink(outside / "deep" / "x", hop);
         fs::create_directory_symlink(hop.filename() / "..", link);
         return fs::canonical(outside / "deep");
       }},
      {"a link to /",
       [](const fs::path& link, const fs::path&) {
         fs::create_directory_symlink("/", link);
         return fs::path("/");
       }},
  };
  return kinds;
}

}  // namespace zub::test_support
