/*
 * Identifies the file a path leads to by its device and inode numbers, and spells that pair as
 * text.
 */
#include "zub/platform/file_identity.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

namespace zub::platform {

std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  struct stat st {};
  // stat follows links, so a link shares its target's identity and a dangling one gives none.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string identity_text(const FileIdentity& id) { return fmt::format("{}:{}", id.device, id.inode); }

}  // namespace zub::platform
