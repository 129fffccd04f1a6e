#pragma once
// The store publishing window: the listing of a game for the maker's store (title,
// description, tags, version, cover art, screenshots, release notes), kept for the
// editor's run and never sent or saved. Its buttons open the account page in the
// browser and point the user to the export window.
//
//   if (publish_torvel_active) show_store_publish(state, ui, store_publish_form(), signed_in);
//   else store_publish_form().open = false;

#include <filesystem>
#include <string>
#include <string_view>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor {

struct StorePublishForm {
  std::string title, description, tags, cover_art, screenshots, version, release_notes;
  bool open = false;
};

// The form of the main window (UI thread only).
StorePublishForm& store_publish_form();

// ASCII letters lower-cased and digits kept, everything else '-'; runs of '-' become one,
// none at either end; at most 64 characters.
std::string store_slug(std::string_view title);

// The account web site; "Open account Torvels" opens its /account/torvels page.
inline constexpr std::string_view store_account_site = "https://zub.dev";

// The form's content in the current window; the two file choosers go to `ui.requests`
// (store_image_dialog, `flag` true for the cover art).
void show_store_publish(EditorState& state, EditorUi& ui, StorePublishForm& form, bool signed_in);

// A chosen image: the cover art replaced, or a screenshot line added.
void add_store_image(StorePublishForm& form, const std::filesystem::path& path, bool cover);

}  // namespace zub::editor
