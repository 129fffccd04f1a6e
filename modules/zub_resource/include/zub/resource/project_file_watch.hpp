#pragma once
// A project's file list kept as list_resources gives it, without listing the project
// again: every folder is watched and only the folders that report a change are read
// again, so the cost follows what changed. Where no watch can be had (another system,
// the limit on watches reached) the whole project is listed on a thread of its own
// when asked, and the list taken in once that is done.
//
//   ProjectFileWatch watch(project.resources, keep, files);  // lists into `files`
//   if (watch.update(files)) ...                              // each frame: cheap
//   if (!watch.watching()) watch.list_in_background();        // now and then

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "zub/platform/folder_watch.hpp"
#include "zub/resource/resources.hpp"

namespace zub::resource {

class ProjectFileWatch {
 public:
  // `keep` picks the listed paths `files` holds; it may be called on another thread.
  using Keep = std::function<bool(std::string_view)>;

  // Lists the project into `files` (sorted) and starts watching it.
  ProjectFileWatch(Resources res, Keep keep, std::vector<std::string>& files);
  ~ProjectFileWatch();
  ProjectFileWatch(const ProjectFileWatch&) = delete;
  ProjectFileWatch& operator=(const ProjectFileWatch&) = delete;

  const Resources& resources() const { return res_; }
  // Whether changes are being told; otherwise list_in_background now and then.
  bool watching() const;

  // Takes in what changed since the last call (or a background listing that finished);
  // true when `files` changed.
  bool update(std::vector<std::string>& files);
  // Without a watch: lists the project on a thread unless a listing runs already.
  void list_in_background();
  // Lists everything again now, watching anew where the system allows.
  void list_now(std::vector<std::string>& files);

  // Stops watching for good, as where the system has no watch to give.
  void stop_watching();

 private:
  struct Folder {
    int id = -1;                       // the watch's id, -1 unwatched
    bool own_project = false;          // holds its own zub.project: watched, not listed
    std::vector<std::string> files;    // kept paths, sorted
    std::vector<std::string> folders;  // names of the folders in it, sorted
  };
  using Tree = std::map<std::string, Folder>;

  void add_tree(const std::string& folder, std::vector<std::string>& added);
  void remove_tree(const std::string& folder, std::vector<std::string>& removed);
  void read_folder(const std::string& folder, Folder& into) const;
  void relist_folder(const std::string& folder, std::vector<std::string>& removed, std::vector<std::string>& added);

  Resources res_;
  Keep keep_;
  std::optional<platform::FolderWatch> watch_;
  bool no_watch_ = false;  // none to be had: listed on a thread instead
  Tree tree_;
  std::unordered_map<int, std::string> by_id_;

  struct Background {
    std::mutex mutex;
    std::optional<std::vector<std::string>> done;
    std::uint64_t done_listing = 0;  // the listing_ it was started in
    bool running = false;
  };
  // Grows with every listing made here, so that one started on the thread before it,
  // and older, is not taken in after it.
  std::uint64_t listing_ = 0;
  std::shared_ptr<Background> background_ = std::make_shared<Background>();
  std::jthread thread_;
};

}  // namespace zub::resource
