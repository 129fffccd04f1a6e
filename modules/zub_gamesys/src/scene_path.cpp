// Scene paths: one canonical spelling per scene, and the check that a path
// asked for at run time stays inside the project.

#include <string>
#include <string_view>

#include "zub/gamesys/scene_file.hpp"

namespace zub::gamesys {

namespace {

// Length of the UTF-8 white-space character at the start of `s`, or 0.
std::size_t leading_space(std::string_view s) {
  if (s.empty()) return 0;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
  if (c == 0xC2 && s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (s.size() < 3) return 0;
  unsigned c1 = b(1), c2 = b(2);
  if (c == 0xE1 && c1 == 0x9A && c2 == 0x80) return 3;                           // U+1680
  if (c == 0xE2 && c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
    return 3;                                                                    // U+2000..200A, 2028, 2029, 202F
  if (c == 0xE2 && c1 == 0x81 && c2 == 0x9F) return 3;                           // U+205F
  if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) return 3;                           // U+3000
  return 0;
}

// Length of the UTF-8 white-space character that ends `s`, or 0.
std::size_t trailing_space(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    std::size_t len = leading_space(s.substr(s.size() - n));
    if (len == n) return n;
  }
  return 0;
}

}  // namespace

std::string normalize_scene_path(std::string_view path) {
  while (std::size_t n = leading_space(path)) path.remove_prefix(n);
  while (std::size_t n = trailing_space(path)) path.remove_suffix(n);
  while (path.starts_with("./")) path.remove_prefix(2);
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  if (!out.ends_with(".zscene")) out += ".zscene";
  return out;
}

Result<void> check_scene_path(std::string_view path) {
  auto refuse = [](std::string_view why) { return fail("{} leads out of the project; scene paths must stay inside it", why); };
  if (path.starts_with('/') || path.starts_with('\\')) return refuse("an absolute path");
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
    return refuse("a drive prefix");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return refuse("`..`");
    start = end + 1;
  }
  return {};
}

}  // namespace zub::gamesys
