/*
 * Draws the rows of a store listing form in immediate mode, binding each text row straight to a
 * string the caller owns. The text rows share one helper that draws the caption and field, logs
 * the drawn text and marks the item. The cover and action rows reach outside through callbacks,
 * which run only in the frame their button is pressed.
 */
#include "zub/editor/projects/store_listing.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "zub/core/text.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::projects {
namespace {

void text_row(std::string_view caption, std::string& text, std::string_view mark, float width = 0) {
  ui::label(caption);
  ui::same_line();
  if (width > 0) ImGui::SetNextItemWidth(width);
  const std::string id = "##" + std::string(mark);
  ui::text_input(id.c_str(), text);
  ui::log_drawn_text({text, ui::DrawnKind::field, 13, 0, ui::last_item_rect()});
  ui::mark_last_item(mark);
}

}  // namespace

// Strips every trailing slash first, so "host//" gives "host/account/torvels". An empty account
// gives just "/account/torvels".
std::string account_torvels_address(std::string_view account) {
  std::string address(account);
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address + "/account/torvels";
}

void listing_title_row(std::string& title) { text_row("Title", title, "listing_title"); }
void listing_version_row(std::string& version) { text_row("Version", version, "listing_version"); }
void listing_tags_row(std::string& tags) { text_row("Tags", tags, "listing_tags"); }

void listing_cover_row(std::string& cover, const std::function<std::optional<std::filesystem::path>()>& choose) {
  // The fixed width of 360 leaves room for the button on the same line.
  text_row("Cover art", cover, "listing_cover", 360);
  ui::same_line();
  if (!ui::button("Choose\xE2\x80\xA6##listing_cover_choose")) return;
  // A path that is no valid UTF-8 shows its bad bytes as the replacement character.
  if (std::optional<std::filesystem::path> picked = choose()) cover = utf8_lossy(picked->native());
}

void listing_actions_row(EditorState& state, std::string_view account,
                         const std::function<void(const std::string& address)>& open) {
  if (ui::button("Open account Torvels")) open(account_torvels_address(account));
  ui::same_line();
  if (ui::button("Export build")) state.set_status(export_build_note);
}

}  // namespace zub::editor::projects
