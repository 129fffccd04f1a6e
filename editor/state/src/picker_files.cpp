/*
 * Caches filtered project file lists, one entry for each list of extensions, so that pickers
 * asking again share one vector. PickerFiles::of finds the entry, checks its stamp against the
 * current files and filters again only when they differ. A holder of the shared pointer keeps its
 * old list intact when a newer one replaces it in the cache.
 */
#include "zub/editor/picker_files.hpp"

#include <algorithm>

#include "zub/editor/project_lists.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor {

// Beside the version, the buffer address, size and end names reveal many changes cheaply. A name
// changed in place in the middle shows only through a new version.
ProjectFilesStamp ProjectFilesStamp::of(const std::vector<std::string>& files, std::uint64_t version) {
  ProjectFilesStamp s{version, files.data(), files.size(), {}, {}};
  if (!files.empty()) {
    s.front = files.front();
    s.back = files.back();
  }
  return s;
}

// The stored address is only compared, not read through, so it may be stale.
bool ProjectFilesStamp::matches(const std::vector<std::string>& files, std::uint64_t v) const {
  if (v != version || files.data() != data || files.size() != size) return false;
  return files.empty() || (files.front() == front && files.back() == back);
}

std::shared_ptr<const std::vector<std::string>> PickerFiles::of(const std::vector<std::string>& files,
                                                                std::uint64_t version,
                                                                const std::vector<std::string>& extensions) {
  // Extensions compare in order, so the same ones listed differently get a separate entry.
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.extensions == extensions; });
  if (it == entries_.end()) it = entries_.insert(entries_.end(), Entry{extensions, {}, nullptr});
  if (!it->files || !it->stamp.matches(files, version)) {
    it->files = std::make_shared<const std::vector<std::string>>(project_files_with_extensions(files, extensions));
    it->stamp = ProjectFilesStamp::of(files, version);
  }
  return it->files;
}

std::shared_ptr<const std::vector<std::string>> project_picker_files(EditorState& state,
                                                                     const std::vector<std::string>& extensions) {
  return state.picker_files.of(state.project_files, state.project_files_version, extensions);
}

}  // namespace zub::editor
