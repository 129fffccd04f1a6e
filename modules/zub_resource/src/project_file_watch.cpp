/*
 * Keeps a sorted list of a project's kept files in step with the disk. A full listing walks the
 * project folder into a tree keyed by resource path, with "" for the top, and asks a platform
 * watch for an id per folder, which by_id_ maps back to the path. update turns reported changes
 * into folders to drop and folders to reread, gathers removed and added paths, and applies them to
 * the caller's list. Without a watch, list_in_background lists on a thread and a later update
 * takes the result, unless a full listing happened in between.
 */
#include "zub/resource/project_file_watch.hpp"

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

#include "listing.hpp"

namespace zub::resource {
namespace fs = std::filesystem;

namespace {

// An empty folder is the project folder itself, so its entries get no leading slash: "" and
// "a.png" give "a.png", while "art" and "a.png" give "art/a.png".
std::string join(const std::string& folder, std::string_view name) {
  return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

// "a/b/c" gives "a/b"; "a" gives "", which is the key of the project folder in the tree.
std::string parent_of(const std::string& folder) {
  std::size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

std::vector<std::string> kept_listing(const Resources& res, const ProjectFileWatch::Keep& keep) {
  std::vector<std::string> out = list_resources(res);
  std::erase_if(out, [&](const std::string& p) { return !keep(p); });
  return out;
}

// Takes the removed paths out of the sorted list and the added ones in, and tells whether
// the list changed. A few go one at a time; many in one pass over the list.
bool apply(std::vector<std::string>& files, std::vector<std::string>& removed, std::vector<std::string>& added) {
  // set_difference needs both inputs sorted, and they arrive in the order the folders were
  // visited.
  std::sort(removed.begin(), removed.end());
  std::sort(added.begin(), added.end());
  // A folder taken in again lists most of its files both ways.
  std::vector<std::string> gone, come;
  std::set_difference(removed.begin(), removed.end(), added.begin(), added.end(), std::back_inserter(gone));
  std::set_difference(added.begin(), added.end(), removed.begin(), removed.end(), std::back_inserter(come));
  if (gone.empty() && come.empty()) return false;
  // Each single erase or insert shifts the rest of the list, which is cheap for up to 16 changes
  // but adds up for many.
  if (gone.size() + come.size() <= 16) {
    for (const std::string& path : gone) {
      auto at = std::lower_bound(files.begin(), files.end(), path);
      if (at != files.end() && *at == path) files.erase(at);
    }
    for (std::string& path : come) {
      auto at = std::lower_bound(files.begin(), files.end(), path);
      if (at == files.end() || *at != path) files.insert(at, std::move(path));
    }
    return true;
  }
  std::vector<std::string> kept;
  kept.reserve(files.size() + come.size());
  // Both lists are sorted, so next_gone only moves forward and the whole filter is one pass.
  auto next_gone = gone.begin();
  for (std::string& path : files) {
    while (next_gone != gone.end() && *next_gone < path) ++next_gone;
    if (next_gone != gone.end() && *next_gone == path) continue;
    kept.push_back(std::move(path));
  }
  std::vector<std::string> merged;
  merged.reserve(kept.size() + come.size());
  std::merge(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()),
             std::make_move_iterator(come.begin()), std::make_move_iterator(come.end()), std::back_inserter(merged));
  // An added path the list already held comes out of the merge twice, side by side.
  merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
  files = std::move(merged);
  return true;
}

}  // namespace

// Fills the list before returning. Later updates apply differences to it, so the caller should
// pass the same list back, still sorted.
ProjectFileWatch::ProjectFileWatch(Resources res, Keep keep, std::vector<std::string>& files)
    : res_(std::move(res)), keep_(std::move(keep)) {
  list_now(files);
}

ProjectFileWatch::~ProjectFileWatch() = default;

// Gives up watching for good: no_watch_ keeps list_now from opening another watch. The tree stays,
// with its ids cleared so that none refers to the closed watch.
void ProjectFileWatch::stop_watching() {
  no_watch_ = true;
  watch_.reset();
  by_id_.clear();
  for (auto& [_, folder] : tree_) folder.id = -1;
}

// Fills `into` with full resource paths for files but bare names for folders. A folder that can't
// be opened reads as empty, and an error partway keeps the entries read so far.
void ProjectFileWatch::read_folder(const std::string& folder, Folder& into) const {
  into.files.clear();
  into.folders.clear();
  fs::path path = res_.root.empty() ? fs::path(".") : res_.root;
  if (!folder.empty()) path /= fs::path(folder);
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name;
    switch (detail::listed_kind(*it, name)) {
      case detail::ListedKind::none: break;
      case detail::ListedKind::folder: into.folders.push_back(std::move(name)); break;
      case detail::ListedKind::file:
        if (std::string full = join(folder, name); keep_(full)) into.files.push_back(std::move(full));
        break;
    }
  }
  // relist_folder compares these lists with set_difference and update searches the folder names
  // with lower_bound; both need them sorted.
  std::sort(into.files.begin(), into.files.end());
  std::sort(into.folders.begin(), into.folders.end());
}

// Takes in `top` and everything below it with a work stack instead of recursion. Paths are
// appended folder by folder, so `added` is not sorted as a whole.
void ProjectFileWatch::add_tree(const std::string& top, std::vector<std::string>& added) {
  std::vector<std::string> work{top};
  while (!work.empty()) {
    std::string name = std::move(work.back());
    work.pop_back();
    fs::path path = res_.root.empty() ? fs::path(".") : res_.root;
    if (!name.empty()) path /= fs::path(name);
    Folder folder;
    // Watched before it is read, so that nothing made meanwhile goes unnoticed.
    if (watch_) {
      if (auto id = watch_->add(path); !id) {
        // The walk goes on after this without a watch, so the listing is still complete. A
        // negative id, by contrast, leaves just this folder unwatched.
        stop_watching();
      } else if (*id >= 0) {
        folder.id = *id;
        by_id_[*id] = name;
      }
    }
    if (!name.empty() && detail::is_project_of_its_own(path)) {
      // Kept in the tree and watched, though its files are not listed: when its zub.project goes
      // away, the change can still be traced to this folder.
      folder.own_project = true;
    } else {
      read_folder(name, folder);
      added.insert(added.end(), folder.files.begin(), folder.files.end());
      for (const std::string& inner : folder.folders) work.push_back(join(name, inner));
    }
    tree_[name] = std::move(folder);
  }
}

// Drops `top` and all below it from the tree, the watch and by_id_, and moves their file paths
// into `removed`.
void ProjectFileWatch::remove_tree(const std::string& top, std::vector<std::string>& removed) {
  auto drop = [&](Tree::iterator at) {
    Folder& folder = at->second;
    removed.insert(removed.end(), std::make_move_iterator(folder.files.begin()),
                   std::make_move_iterator(folder.files.end()));
    // The same folder may have been watched again under its new name, with the same id.
    if (auto known = by_id_.find(folder.id); known != by_id_.end() && known->second == at->first) {
      if (watch_) watch_->remove(folder.id);
      by_id_.erase(known);
    }
    return tree_.erase(at);
  };
  // The project folder's key is "", so the prefix search below, which would look for "/", can't
  // find its contents.
  if (top.empty()) {
    while (!tree_.empty()) drop(tree_.begin());
    return;
  }
  if (auto at = tree_.find(top); at != tree_.end()) drop(at);
  // Everything under "a/" sorts between "a/" and "a0".
  std::string first = top + "/", past = top + "0";
  for (auto at = tree_.lower_bound(first); at != tree_.end() && at->first < past;) at = drop(at);
}

// Rereads one folder's own entries and reports what differs. Subfolders that vanished or appeared
// are dropped or taken in whole; those present both times are not looked into. A name no longer in
// the tree is ignored, which lets update pass folders that an earlier step removed.
void ProjectFileWatch::relist_folder(const std::string& name, std::vector<std::string>& removed,
                                     std::vector<std::string>& added) {
  auto at = tree_.find(name);
  if (at == tree_.end() || at->second.own_project) return;
  Folder fresh;
  read_folder(name, fresh);
  Folder& old = at->second;
  std::set_difference(old.files.begin(), old.files.end(), fresh.files.begin(), fresh.files.end(),
                      std::back_inserter(removed));
  std::set_difference(fresh.files.begin(), fresh.files.end(), old.files.begin(), old.files.end(),
                      std::back_inserter(added));
  std::vector<std::string> gone, come;
  std::set_difference(old.folders.begin(), old.folders.end(), fresh.folders.begin(), fresh.folders.end(),
                      std::back_inserter(gone));
  std::set_difference(fresh.folders.begin(), fresh.folders.end(), old.folders.begin(), old.folders.end(),
                      std::back_inserter(come));
  old.files = std::move(fresh.files);
  old.folders = std::move(fresh.folders);
  // `old` may move once the tree changes below.
  for (const std::string& inner : gone) remove_tree(join(name, inner), removed);
  for (const std::string& inner : come) add_tree(join(name, inner), added);
}

// An open watch is not enough: if the project folder itself could not be watched, its id is
// negative and update has to wait for it to come back.
bool ProjectFileWatch::watching() const {
  auto top = tree_.find("");
  return watch_ && top != tree_.end() && top->second.id >= 0;
}

// Tells whether the list may have changed. After a full relisting it can be true for an equal
// list, while a change that leaves the set of names alone gives false.
bool ProjectFileWatch::update(std::vector<std::string>& files) {
  if (watch_ && !watching()) {
    // The project's folder was gone when last listed; it is watched once it is back.
    std::error_code ec;
    if (!fs::is_directory(res_.root, ec)) return false;
    const std::size_t had = files.size();
    list_now(files);
    return had != 0 || !files.empty();
  }
  if (!watch_) {
    std::optional<std::vector<std::string>> done;
    {
      std::lock_guard lock(background_->mutex);
      done = std::exchange(background_->done, std::nullopt);
      // A listing begun before the last list_now may describe an older state of the disk, so its
      // number no longer matches and it is dropped.
      if (background_->done_listing != listing_) done.reset();
    }
    if (!done || *done == files) return false;
    files = std::move(*done);
    return true;
  }
  auto read = watch_->read();
  // After an overflow some changes are lost, so only a full listing is right again. A failed read
  // also ends the watch first, so that list_now does not register with it.
  if (!read || read->overflowed) {
    if (!read) stop_watching();
    list_now(files);
    return true;
  }
  if (read->changes.empty()) return false;

  std::set<std::string> relist;  // folders whose own entries are read again
  std::set<std::string> renew;   // folders taken in again with all they hold
  for (const platform::FolderChange& change : read->changes) {
    auto known = by_id_.find(change.folder);
    // The folder was already dropped from the tree, so a late report about it has nothing to
    // update.
    if (known == by_id_.end()) continue;
    const std::string& folder = known->second;
    if (change.folder_gone) {
      if (folder.empty()) {
        // The project folder itself is gone. The full listing covers the remaining changes too, so
        // they need no handling.
        list_now(files);
        return true;
      }
      relist.insert(parent_of(folder));
      renew.insert(folder);
      continue;
    }
    relist.insert(folder);
    if (change.name.empty()) continue;
    std::string entry = join(folder, change.name);
    // A folder made, removed, moved or replaced by something else under the same name.
    if (change.entry_is_folder || tree_.contains(entry)) renew.insert(std::move(entry));
    // A folder that gains or loses its own zub.project leaves or joins this project.
    if (change.name == "zub.project" && !folder.empty()) {
      relist.insert(parent_of(folder));
      renew.insert(folder);
    }
  }

  std::vector<std::string> removed, added;
  for (const std::string& folder : renew) {
    // The set is sorted, so "a" comes before "a/b"; once "a" is removed with its contents, "a/b"
    // is no longer there and is skipped.
    if (!tree_.contains(folder)) continue;
    remove_tree(folder, removed);
    // Its parent, read again below, then finds it as new if it is still a folder.
    if (auto parent = tree_.find(parent_of(folder)); parent != tree_.end()) {
      auto& names = parent->second.folders;
      const std::size_t slash = folder.rfind('/');
      std::string_view own = std::string_view(folder).substr(slash == std::string::npos ? 0 : slash + 1);
      if (auto at = std::lower_bound(names.begin(), names.end(), own); at != names.end() && *at == own) names.erase(at);
    }
  }
  // Parents sort before what they hold.
  for (const std::string& folder : relist) relist_folder(folder, removed, added);
  return apply(files, removed, added);
}

// Lists from scratch and starts the watch if there is none yet. Raising listing_ first makes any
// background result still under way out of date.
void ProjectFileWatch::list_now(std::vector<std::string>& files) {
  ++listing_;
  std::vector<std::string> ignored;
  // Goes through remove_tree rather than clearing the tree directly, so that the old folders are
  // also taken off the watch.
  remove_tree("", ignored);
  by_id_.clear();
  files.clear();
  if (res_.pack) {
    // A pack has no folders to follow, so the tree stays empty and no watch is opened.
    files = kept_listing(res_, keep_);
    return;
  }
  if (!watch_ && !no_watch_) {
    if (auto opened = platform::FolderWatch::open()) watch_.emplace(std::move(*opened));
    else no_watch_ = true;
  }
  std::vector<std::string> added;
  add_tree("", added);
  std::sort(added.begin(), added.end());
  added.erase(std::unique(added.begin(), added.end()), added.end());
  files = std::move(added);
}

// Meant for projects without a watch. At most one listing runs at a time; a call made meanwhile
// returns at once.
void ProjectFileWatch::list_in_background() {
  if (watch_ || res_.pack) return;
  {
    std::lock_guard lock(background_->mutex);
    if (background_->running) return;
    background_->running = true;
  }
  // `running` is already false here, so the old thread has stored its result and the join is
  // short.
  if (thread_.joinable()) thread_.join();
  try {
    // The thread works on copies, since list_now may change listing_ meanwhile. `keep` is called
    // on that thread, so state shared between its copies must bear use from two threads.
    thread_ = std::jthread([background = background_, res = res_, keep = keep_, listing = listing_] {
      std::vector<std::string> listed = kept_listing(res, keep);
      std::lock_guard lock(background->mutex);
      background->done = std::move(listed);
      background->done_listing = listing;
      background->running = false;
    });
  } catch (const std::system_error&) {
    std::lock_guard lock(background_->mutex);
    // Without this reset a thread that failed to start would block every later background listing.
    background_->running = false;
  }
}

}  // namespace zub::resource
