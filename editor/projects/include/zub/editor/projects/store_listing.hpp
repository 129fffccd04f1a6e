#pragma once
// Rows of the store publishing form: the title, version and tags fields, the cover
// art field with its image chooser, and the account and export buttons. The form
// owns the texts and lays the rows out; the dialog and the browser come from the
// caller, which has the shell's FileDialogs and open_link.
//
//   listing_cover_row(form.cover, [&] { return dialogs.pick_file("Cover art", {{"Images", {...}}}); });

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zub/editor/state.hpp"

namespace zub::editor::projects {

// The chooser's one filter.
inline constexpr std::string_view listing_image_filter = "Images";
inline constexpr std::array<std::string_view, 4> listing_image_extensions{"png", "jpg", "jpeg", "webp"};

inline constexpr std::string_view export_build_note =
    "Choose the target and export folder in Project \xE2\x86\x92 Export; these listing details are ready for submission.";

// The account service's Torvels page: `account` and "/account/torvels" with one "/"
// at the join.
std::string account_torvels_address(std::string_view account);

// A label and a one-line field on the text (marks "listing_title", "listing_version",
// "listing_tags" and "listing_cover" are the fields).
void listing_title_row(std::string& title);
void listing_version_row(std::string& version);
void listing_tags_row(std::string& tags);
// The field 360 points wide, then "Choose…": `choose` shows the image dialog, and a
// picked file's path replaces the text; a cancelled one (none) changes nothing.
void listing_cover_row(std::string& cover, const std::function<std::optional<std::filesystem::path>()>& choose);
// "Open account Torvels" hands the account page to `open`; "Export build" only puts
// export_build_note on the status line.
void listing_actions_row(EditorState& state, std::string_view account,
                         const std::function<void(const std::string& address)>& open);

}  // namespace zub::editor::projects
