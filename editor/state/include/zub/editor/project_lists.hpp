#pragma once
// What the file pickers and the asset browser's sections offer from the project's
// file list, and which saved script values no editable field uses. Pure: each
// walks its input once, in order, and returns new lists.

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "zub/gamesys/components/script.hpp"
#include "zub/script/editor.hpp"
#include "zub/script/extensions.hpp"

namespace zub::editor {

// The extensions each picker passes, lower case, without the dot.
namespace picker_extensions {
inline const std::vector<std::string> audio_clip{"wav", "mp3", "ogg", "oga", "flac", "aac", "m4a"};
inline const std::vector<std::string> diagram{"zdiagram"};
inline const std::vector<std::string> script(std::begin(script::script_extensions), std::end(script::script_extensions));
inline const std::vector<std::string> interface_document{"xui"};
inline const std::vector<std::string> image{"png", "jpg", "jpeg"};
inline const std::vector<std::string> model{"obj", "zmodel"};
inline const std::vector<std::string> main_scene{"zscene"};
}  // namespace picker_extensions

// The paths whose lower-cased form ends with "." and one of the extensions, as stored.
std::vector<std::string> project_files_with_extensions(const std::vector<std::string>& files,
                                                       const std::vector<std::string>& extensions);

// Every White_Space-separated term of `search` occurs in the lower-cased `first` or
// `second`; a search without terms matches everything. Terms are taken as given:
// callers pass the search already lower-cased.
bool search_matches(std::string_view search, std::string_view first, std::string_view second);

// The same rule with the search split once, for matching many texts in a row; the
// lower-cased texts go to buffers kept between calls. The search text must outlive it.
class SearchTerms {
 public:
  explicit SearchTerms(std::string_view search);
  bool matches(std::string_view first, std::string_view second);

 private:
  std::vector<std::string_view> terms_;
  std::string first_, second_;
};

// The paths of one asset browser section (an `asset_kind_label`), narrowed while
// searching to those that match the search on the path or the section's label.
std::vector<std::string> asset_section_files(const std::vector<std::string>& files, std::string_view section,
                                             bool searching, std::string_view search);

// Names of saved values that no field marked EDIT carries (exact names), in name order.
std::vector<std::string> unused_saved_values(const std::map<std::string, gamesys::FieldValue>& values,
                                             const std::vector<script::ScriptFieldInfo>& fields);

}  // namespace zub::editor
