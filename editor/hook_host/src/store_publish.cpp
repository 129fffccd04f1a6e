/*
 * Draws the store listing form afresh on each frame and edits one StorePublishForm in place, so
 * the form itself carries what was typed from frame to frame. Drawing never waits for a file
 * dialog or a browser: a click only queues an EditorRequest in ui.requests. A chosen image comes
 * back later through add_store_image, which writes into the same fields that the boxes show.
 */
#include "zub/editor/hook_host/store_publish.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "zub/core/text.hpp"
#include "zub/editor/projects/store_listing.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor {

namespace {

void caption(std::string_view text) { ui::label(text, {13}); }

void text_box(std::string& value, const char* id, int rows, bool full_width) {
  const float height = ImGui::GetTextLineHeight() * static_cast<float>(rows) + ImGui::GetStyle().FramePadding.y * 2;
  // The lower limit of 1 keeps the width positive when no room is left, since ImGui gives zero and
  // negative sizes meanings of their own.
  const float width = full_width ? std::max(ImGui::GetContentRegionAvail().x, 1.0f) : ImGui::CalcItemWidth();
  ui::text_input_multiline(id, value, {width, height});
  // This has to follow the field directly, because the logged rectangle is that of the item drawn
  // last.
  ui::log_drawn_text({value, ui::DrawnKind::field, 13, 0, ui::last_item_rect()});
}

}  // namespace

StorePublishForm& store_publish_form() {
  static StorePublishForm form;
  return form;
}

// "Héllo, World 2!" gives "h-llo-world-2". A title without ASCII letters or digits gives an empty
// slug, and the form then shows no slug line.
std::string store_slug(std::string_view title) {
  // Bytes of a character outside ASCII all map to '-', which the joining folds into one.
  std::string slug;
  bool gap = false;
  for (unsigned char c : title) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(c >= '0' && c <= '9')) {
      gap = true;
      continue;
    }
    // The dash waits for the next letter or digit, so punctuation at the start or end of a title
    // adds none.
    if (gap && !slug.empty()) slug += '-';
    gap = false;
    slug += static_cast<char>(letter ? (c | 0x20) : c);
  }
  // The slug is pure ASCII here, so a cut at 64 bytes can't split a character.
  if (slug.size() > 64) slug.resize(64);
  return slug;
}

// A cover replaces the earlier one, while a screenshot is added as a further line, the format its
// text box asks for.
void add_store_image(StorePublishForm& form, const std::filesystem::path& path, bool cover) {
  std::string text = utf8_lossy(path.native());
  if (cover) {
    form.cover_art = std::move(text);
    return;
  }
  if (!form.screenshots.empty()) form.screenshots += '\n';
  form.screenshots += text;
}

void show_store_publish(EditorState& state, EditorUi& ui, StorePublishForm& form, bool signed_in) {
  if (!form.open) return;
  caption("Game listing details and release submission");
  ui::vspace(8);
  if (signed_in) ui::label("QUIB developer account signed in", {13, IM_COL32(90, 190, 120, 255)});
  else ui::label("Sign in through the QUIB panel before publishing.", {13, IM_COL32(220, 150, 80, 255)});
  ImGui::Separator();
  projects::listing_title_row(form.title);
  if (std::string slug = store_slug(form.title); !slug.empty())
    ui::label("Store slug: " + slug, {11.5f, ui::role_colour(ui::Role::muted_text)});
  caption("Description");
  text_box(form.description, "##store_description", 4, true);
  projects::listing_tags_row(form.tags);
  // The shell shows the dialog after the frame and puts the answer in with add_store_image.
  projects::listing_cover_row(form.cover_art, [&]() -> std::optional<std::filesystem::path> {
    ui.requests.push_back({EditorRequest::Kind::store_image_dialog, {}, {}, true});
    // No path is known during this frame, so the row gets no answer yet.
    return std::nullopt;
  });
  caption("Screenshots (one image path per line)");
  text_box(form.screenshots, "##store_screenshots", 3, true);
  if (ui::soft_button("Add screenshot\xE2\x80\xA6"))
    ui.requests.push_back({EditorRequest::Kind::store_image_dialog, {}, {}, false});
  ImGui::Separator();
  projects::listing_version_row(form.version);
  caption("Release notes");
  text_box(form.release_notes, "##store_notes", 4, false);
  ui::vspace(8);
  projects::listing_actions_row(state, store_account_site, [&](const std::string& address) {
    ui.requests.push_back({EditorRequest::Kind::open_link, {}, address});
  });
  ui::label("Every submitted release becomes an immutable revision and stays private until an administrator "
            "approves it.",
            {11.5f, ui::role_colour(ui::Role::muted_text), ui::FontFamily::proportional, 0});
}

}  // namespace zub::editor
