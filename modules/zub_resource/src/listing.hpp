#pragma once
// The rule list_resources and the watched listing share for what a project lists.

#include <filesystem>
#include <string>

namespace zub::resource::detail {

// One entry of a folder: nothing (hidden names, build output, links, names no resource
// path can spell), a file, or a folder to enter. `name` gets the entry's name as stored.
enum class ListedKind { none, file, folder };
ListedKind listed_kind(const std::filesystem::directory_entry& e, std::string& name);

// A folder holding its own zub.project is another project, not listed with this one.
bool is_project_of_its_own(const std::filesystem::path& folder);

}  // namespace zub::resource::detail
