#pragma once
// Lists made from the project's file list, kept until that list changes: the Assets
// view's categories and the pickers' files are worked out once a change, not once a frame.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zub::editor {

struct EditorState;

// Whether a list made from the project's files is still theirs. refresh_project_files
// counts its changes in the version; a list set by hand (tests, benches) shows in its
// place, size or ends.
struct ProjectFilesStamp {
  std::uint64_t version = 0;
  const std::string* data = nullptr;
  std::size_t size = 0;
  std::string front, back;

  static ProjectFilesStamp of(const std::vector<std::string>& files, std::uint64_t version);
  bool matches(const std::vector<std::string>& files, std::uint64_t version) const;
};

// The files each picker offers (project_files_with_extensions with a picker_extensions
// set), filtered again only when the project's files changed. A list handed out stays
// whole while its holder keeps it, also past a change.
class PickerFiles {
 public:
  std::shared_ptr<const std::vector<std::string>> of(const std::vector<std::string>& files, std::uint64_t version,
                                                     const std::vector<std::string>& extensions);

 private:
  struct Entry {
    std::vector<std::string> extensions;
    ProjectFilesStamp stamp;
    std::shared_ptr<const std::vector<std::string>> files;
  };
  std::vector<Entry> entries_;
};

// The state's project files of those extensions, from its PickerFiles.
std::shared_ptr<const std::vector<std::string>> project_picker_files(EditorState& state,
                                                                     const std::vector<std::string>& extensions);

}  // namespace zub::editor
