/*
 * Resolves a path to its absolute location with symbolic links followed, and checks that it stays
 * under a root. real_path keeps the settled, link-free prefix in done and the parts still to visit
 * in pending; a link's target goes back to the front of pending, so links inside it are resolved
 * too. real_path_inside resolves both sides before lies_within, which compares only the text of
 * the parts.
 */
#include "zub/platform/real_path.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <system_error>

namespace zub::platform {
namespace fs = std::filesystem;

namespace {

// The system's own limit on links met in one lookup.
constexpr int max_links = 40;

void push_front_parts(std::deque<fs::path>& pending, const fs::path& path) {
  fs::path rel = path.relative_path();
  pending.insert(pending.begin(), rel.begin(), rel.end());
}

}  // namespace

Result<fs::path> real_path(const fs::path& path) {
  if (path.empty()) return fail("an empty path has no location");
  std::error_code ec;
  fs::path start = path;
  if (!start.is_absolute()) {
    start = fs::current_path(ec) / path;
    if (ec) return fail("{}: {}", path.string(), ec.message());
  }
  std::deque<fs::path> pending;
  push_front_parts(pending, start);
  fs::path done = "/";
  int links = 0;
  while (!pending.empty()) {
    fs::path part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // As done holds no links, its parent is the real one: with /a/l linking to /x/y, /a/l/..
      // gives /x, not /a. The parent of / is / itself.
      done = done.parent_path();
      continue;
    }
    fs::path next = done / part;
    struct stat st{};
    if (::lstat(next.c_str(), &st) != 0) {
      // What is not there yet cannot be a link; a part below a file is the caller's
      // own error to meet when it opens the path.
      if (errno == ENOENT || errno == ENOTDIR) {
        done = std::move(next);
        continue;
      }
      return fail("{}: {}", next.string(), std::system_category().message(errno));
    }
    if (!S_ISLNK(st.st_mode)) {
      done = std::move(next);
      continue;
    }
    // Ends link cycles: the count spans the whole walk, and the 41st link fails.
    if (++links > max_links) return fail("{}: too many levels of symbolic links", path.string());
    char target[PATH_MAX];
    ssize_t n = ::readlink(next.c_str(), target, sizeof target);
    if (n < 0) return fail("{}: {}", next.string(), std::system_category().message(errno));
    // readlink truncates silently and adds no terminator, so a full buffer is treated as too long.
    if (static_cast<std::size_t>(n) >= sizeof target) return fail("{}: the link's target is too long", next.string());
    fs::path to(std::string(target, static_cast<std::size_t>(n)));
    // A relative target continues from done, still the folder holding the link.
    if (to.is_absolute()) done = "/";
    push_front_parts(pending, to);
  }
  return done;
}

// Whole parts are compared, so /srv/app2 is not within /srv/app, while a path equal to root is.
bool lies_within(const fs::path& path, const fs::path& root) {
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

Result<fs::path> real_path_inside(const fs::path& path, const fs::path& root) {
  auto real_root = real_path(root);
  if (!real_root) return std::unexpected(real_root.error());
  auto real = real_path(path);
  if (!real) return std::unexpected(real.error());
  if (!lies_within(*real, *real_root))
    return fail("{} leads to {}, outside {}", path.string(), real->string(), real_root->string());
  return real;
}

}  // namespace zub::platform
