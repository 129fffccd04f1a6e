/*
 * Draws the interface editor with ImGui: toolbar and header, source field, canvas surface,
 * properties form and element list. The panels share one InterfaceDocument held by EditorUi, and
 * their state lives there between frames. Typing in the source field changes the text and reparses
 * it, while the form and the palette change the tree and then commit it. A parse error or Live
 * Preview closes the tree-editing ways but leaves the source view usable.
 */
#include "zub/editor/interface_editor/panels.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <charconv>

#include "zub/core/text.hpp"
#include "zub/editor/interface_editor/canvas.hpp"
#include "zub/editor/interface_editor/rules.hpp"
#include "zub/editor/text_rules.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/interface_tree_view.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::interface_editor {
namespace {

ui::TextSpec muted_note() {
  return {11, ui::light_theme() ? IM_COL32(0x6F, 0x6B, 0x7A, 255) : IM_COL32(0x91, 0x8D, 0x9E, 255)};
}

void row_label(std::string_view text) {
  ui::TextSpec spec{12, ui::light_theme() ? IM_COL32(0x68, 0x64, 0x73, 255) : IM_COL32(0xB5, 0xB1, 0xC0, 255)};
  ui::label_in_cell(text, spec, {72, 20});
  ui::same_line();
}

ui::ButtonSpec enabled(bool on) {
  ui::ButtonSpec spec;
  spec.enabled = on;
  return spec;
}

// Records the rectangle of the last item, so it has to follow the widget it names directly;
// anything drawn in between would be recorded instead. Without a current UI context it does
// nothing.
void mark(std::string_view name) {
  if (ui::UiContext* ctx = ui::current_ui()) ui::record_ui_mark(*ctx, name, ui::last_item_rect());
}

// Re-parses after the markup was typed into, keeping the old text as one undo step.
void apply_source_edit(InterfaceDocument& doc, std::string previous) {
  // doc.text already holds the new markup here, which is why the caller has to hand in the old
  // text.
  push_interface_undo(doc, std::move(previous));
  reparse_interface_document(doc);
}

}  // namespace

// Wraps its controls at right_edge, in screen coordinates. The document alone serves the other
// controls; state is passed for Revert.
void interface_toolbar(InterfaceDocument& doc, EditorState& state, float right_edge) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // Keeps the next item on this line when it still fits before the right edge.
  auto next = [&](std::string_view text, float extra) {
    ImGui::SameLine();
    // extra is what the control adds to its text: both side paddings for a button, the box and its
    // spacing for the checkbox.
    float width = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + extra;
    // SameLine has already moved the cursor behind the previous item, so the test measures from
    // there and NewLine takes that move back.
    if (ImGui::GetCursorScreenPos().x + width > right_edge) ImGui::NewLine();
  };
  const float button_extra = style.FramePadding.x * 2;
  if (ui::choice_chip("Canvas", !doc.source_tab)) doc.source_tab = false;
  mark("interface_canvas_tab");
  next("Source", 0);
  if (ui::choice_chip("Source", doc.source_tab)) doc.source_tab = true;
  mark("interface_source_tab");
  next("Live Preview", ImGui::GetFrameHeight() + style.ItemInnerSpacing.x);
  bool live = doc.live_preview;
  if (ui::checkbox("Live Preview", live)) {
    doc.live_preview = live;
    // Cleared on entering and on leaving, so classes gained by presses in one preview do not show
    // up in the next.
    doc.live_classes.clear();
    doc.element_cache.clear();
  }
  mark("interface_live_preview");
  next("Undo", button_extra);
  if (ui::button("Undo", enabled(!doc.undo.empty()))) interface_undo(doc);
  mark("interface_undo");
  next("Redo", button_extra);
  if (ui::button("Redo", enabled(!doc.redo.empty()))) interface_redo(doc);
  mark("interface_redo");
  next("Revert", button_extra);
  if (ui::button("Revert", enabled(doc.dirty()))) revert_interface_document(doc, state);
  mark("interface_revert");
  // Without this flag ImGui reports no hover on a disabled item, and the hint would be missing
  // while there is nothing to revert.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ui::tooltip_on_hover("Restore the last saved source. Undo to recover your edits.");
}

void interface_editor_header(InterfaceDocument& doc, EditorState& state, ui::UiRect rect) {
  // Cuts off a long path or error line at the header's edge instead of letting it run over the
  // neighbouring panel.
  ImGui::PushClipRect({rect.min.x, rect.min.y}, {rect.max.x, rect.max.y}, true);
  const bool light = ui::light_theme();
  ui::label(doc.dirty() ? doc.path + " *" : doc.path,
            {13, light ? IM_COL32(26, 24, 34, 255) : IM_COL32(250, 249, 252, 255)});
  interface_toolbar(doc, state, rect.max.x);
  // The canvas error is the one left by the previous canvas frame: the surface draws this header
  // first, then resets the error and lets the canvas set it again. A new canvas problem therefore
  // shows one frame later.
  const std::optional<std::string>& error = doc.parse_error ? doc.parse_error : doc.canvas_error;
  if (error) {
    std::string_view line = *error;
    // The header has room for one line. Without a newline, find gives npos and substr keeps the
    // whole text; the tooltip shows the full message in either case.
    line = line.substr(0, line.find('\n'));
    ui::label(line, {11, light ? IM_COL32(196, 43, 75, 255) : IM_COL32(255, 143, 163, 255)});
    mark("interface_error_line");
    if (ImGui::IsItemHovered()) ui::tooltip_on_hover(*error);
  }
  ImGui::PopClipRect();
}

// True in a frame in which the text was edited; source has then already been changed in place, so
// a caller that needs the old text must copy it first.
bool interface_source_view(std::string& source, ui::UiRect rect) {
  ImGui::PushClipRect({rect.min.x, rect.min.y}, {rect.max.x, rect.max.y}, true);
  ImGui::SetCursorScreenPos({rect.min.x, rect.min.y});
  // At least one pixel per side, since ImGui reads a child size of zero as the remaining space and
  // a negative one as a distance from the far edge.
  ImVec2 size{std::max(rect.max.x - rect.min.x, 1.0f), std::max(rect.max.y - rect.min.y, 1.0f)};
  bool changed = false;
  if (ImGui::BeginChild("##interface_source_scroll", size, false)) {
    ImGui::PushFont(ui::font(ui::FontFamily::monospace, 13));
    // The field is as tall as its text, so the scroll area scrolls it.
    float lines = static_cast<float>(std::count(source.begin(), source.end(), '\n') + 2);
    float height = std::max(size.y - 4, lines * ImGui::GetTextLineHeight() + 8);
    changed = ui::text_input_multiline("##interface_source", source, {-1, height},
                                        ImGuiInputTextFlags_AllowTabInput);
    ImGui::PopFont();
    mark("interface_source");
  }
  // ImGui requires EndChild even when BeginChild returned false, so it stands outside the if.
  ImGui::EndChild();
  ImGui::PopClipRect();
  return changed;
}

void interface_editing_surface(EditorState& state, EditorUi& ui, ui::UiRect rect) {
  if (!ui.interface_document) return;
  InterfaceDocument& doc = *ui.interface_document;
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  const ui::Palette& p = ui::palette();
  const bool light = ui::light_theme();
  dl.AddRectFilled({rect.min.x, rect.min.y}, {rect.max.x, rect.max.y},
                   light ? IM_COL32(250, 250, 252, 255) : IM_COL32(27, 26, 32, 255), 10);
  dl.AddRect({rect.min.x, rect.min.y}, {rect.max.x, rect.max.y}, p.card_border, 10);
  ui::UiRect inner{{rect.min.x + 16, rect.min.y + 16}, {rect.max.x - 16, rect.max.y - 16}};
  // The margins take 32 pixels from each dimension; a card no larger than that has no room for
  // content.
  if (inner.min.x >= inner.max.x || inner.min.y >= inner.max.y) return;

  ImGui::SetCursorScreenPos({inner.min.x, inner.min.y});
  // The group turns the header into one item. Its height changes when the toolbar wraps or an
  // error line appears, and the bottom of the group tells where the body may begin.
  ImGui::BeginGroup();
  interface_editor_header(doc, state, inner);
  ImGui::EndGroup();
  float top = ImGui::GetItemRectMax().y + 8;
  ui::UiRect body{{inner.min.x, top}, inner.max};
  if (body.min.y >= body.max.y) return;

  if (doc.source_tab) {
    // Copied before the field runs, because the field edits doc.text in place and the undo step
    // needs the text from before.
    std::string previous = doc.text;
    if (interface_source_view(doc.text, body)) apply_source_edit(doc, std::move(previous));
    return;
  }
  ImVec2 bmin{body.min.x, body.min.y}, bmax{body.max.x, body.max.y};
  dl.AddRectFilled(bmin, bmax, IM_COL32(27, 29, 42, 255), 10);
  dl.PushClipRect(bmin, bmax, true);
  // The first grid line lies 24 pixels inside the body, exactly where the design rectangle begins,
  // so element coordinates start on a grid crossing.
  for (float x = bmin.x + 24; x < bmax.x; x += 24) dl.AddLine({x, bmin.y}, {x, bmax.y}, IM_COL32(255, 255, 255, 14));
  for (float y = bmin.y + 24; y < bmax.y; y += 24) dl.AddLine({bmin.x, y}, {bmax.x, y}, IM_COL32(255, 255, 255, 14));
  dl.PopClipRect();
  CanvasRect design{bmin.x + 24, bmin.y + 24, bmax.x - 24, bmax.y - 24};
  ui::UiContext* ctx = ui::current_ui();
  if (ctx) ui::record_ui_mark(*ctx, "interface_canvas", {{design.min_x, design.min_y}, {design.max_x, design.max_y}});
  end_interface_drag(doc);
  // Reset before the canvas is drawn, so an error that no longer applies disappears while a
  // lasting one is set again in the same frame.
  doc.canvas_error.reset();
  if (design.empty()) return;
  dl.PushClipRect({design.min_x, design.min_y}, {design.max_x, design.max_y}, true);
  interface_editor_canvas(state, doc, dl, design, "root");
  dl.PopClipRect();
}

namespace {

// Edits one element for the length of one frame. The rows write into the tree at once and raise
// changed; the panel commits after the last row, so several changed rows share one commit.
struct Form {
  InterfaceDocument& doc;
  xui::Element& element;
  bool changed = false;

  // Shows the effective value but writes the attribute. If a width of 50% comes from the style
  // text, typing 60% adds a width attribute and leaves the style as it is.
  void text_row(std::string_view caption, std::string_view attribute) {
    row_label(caption);
    std::string value(style_property(element, attribute).value_or(""));
    ImGui::SetNextItemWidth(-1);
    // The part after ## serves ImGui as an id and is not drawn; the caption is drawn by row_label
    // instead.
    std::string id = "##interface_" + std::string(attribute);
    if (ui::text_input(id.c_str(), value)) {
      xui::set_attribute(element, attribute, value);
      changed = true;
    }
    mark("interface_row:" + std::string(caption));
  }

  // An absent or unreadable colour starts as opaque white. The stored channels are scaled by
  // alpha, so they are converted to straight ones for the picker and back again when written.
  void colour_row(std::string_view caption, std::string_view attribute) {
    row_label(caption);
    ui::Rgba8 c{255, 255, 255, 255};
    if (auto text = style_property(element, attribute))
      if (auto parsed = ui::parse_hex_color(*text)) c = *parsed;
    auto seed = colour_picker_seed(c);
    float rgba[4] = {seed[0] / 255.0f, seed[1] / 255.0f, seed[2] / 255.0f, seed[3] / 255.0f};
    std::string id = "##interface_" + std::string(attribute);
    if (ImGui::ColorEdit4(id.c_str(), rgba,
                          ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaBar |
                              ImGuiColorEditFlags_AlphaPreviewHalf)) {
      xui::set_attribute(element, attribute, colour_attribute_text(ui::colour_bytes({rgba[0], rgba[1], rgba[2], rgba[3]})));
      changed = true;
    }
    mark("interface_row:" + std::string(caption));
    ui::same_line();
    // Uses the alpha read at the start of the row, so an edit shows in this note from the next
    // frame on.
    ui::label(alpha_note(c.a), muted_note());
  }

  void opacity_row() {
    row_label("Opacity");
    float value = 1.0f;
    if (auto text = style_property(element, "opacity")) {
      std::string_view t = *text;
      float v = 0;
      auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
      // The number must use up the whole text: "0.5x" stops before its end and leaves the slider
      // at 1.
      if (ec == std::errc{} && end == t.data() + t.size()) value = v;
    }
    ImGui::SetNextItemWidth(-1);
    const float before = value;
    // AlwaysClamp holds typed numbers to the range as well as dragged ones, so typing 5 stores
    // 1.000.
    const bool edited = ImGui::SliderFloat("##interface_opacity", &value, 0.0f, 1.0f, "%.3f", ImGuiSliderFlags_AlwaysClamp);
    ui::refuse_non_finite(value, before);
    if (edited) {
      xui::set_attribute(element, "opacity", opacity_text(value));
      changed = true;
    }
    mark("interface_row:Opacity");
  }

  // The slider works in pixels: a length that depends on a reference is resolved against 16, and
  // an edit replaces it with a px value.
  void rounding_row() {
    row_label("Rounding");
    float value = 0.0f;
    if (auto text = style_property(element, "border-radius"))
      value = parse_interface_length(*text, 16.0f).value_or(0.0f);
    ImGui::SetNextItemWidth(-1);
    const float before = value;
    const bool edited = ImGui::SliderFloat("##interface_rounding", &value, 0.0f, 64.0f, "%.1f px",
                                           ImGuiSliderFlags_AlwaysClamp);
    ui::refuse_non_finite(value, before);
    if (edited) {
      xui::set_attribute(element, "border-radius", rounding_text(value));
      changed = true;
    }
    mark("interface_row:Rounding");
  }

  // Reads src first and falls back to sprite, but an edit goes to src, which then wins from the
  // next frame on.
  void sprite_rows(const std::vector<std::string>& images) {
    auto src = xui::element_attr(element, "src");
    if (!src) src = xui::element_attr(element, "sprite");
    std::string value(src.value_or(""));
    ui::label("Sprite");
    ui::same_line();
    ImGui::SetNextItemWidth(-1);
    if (ui::text_input("##interface_src", value)) {
      xui::set_attribute(element, "src", value);
      changed = true;
    }
    mark("interface_row:Sprite");
    ImGui::SetNextItemWidth(-1);
    if (ImGui::BeginCombo("##interface_sprite", "Choose project sprite")) {
      for (std::size_t i = 0; i < images.size(); ++i) {
        // The index keeps the rows apart, as they all use the same "image" id.
        ImGui::PushID(static_cast<int>(i));
        if (ui::selectable_text("image", images[i], images[i] == value)) {
          xui::set_attribute(element, "src", images[i]);
          changed = true;
        }
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
  }
};

// Judges by the text after the last dot, ignoring case: "Logo.PNG" counts, a name without a dot
// does not.
bool is_image_file(std::string_view path) {
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext = lower_text(path.substr(dot + 1));
  return ext == "png" || ext == "jpg" || ext == "jpeg";
}

}  // namespace

void interface_properties_panel(EditorUi& ui, EditorState& state) {
  if (!ui.interface_document) return;
  InterfaceDocument& doc = *ui.interface_document;
  ui::panel_caption("INTERFACE PROPERTIES");
  ui::vspace(6);
  ui::label(doc.path, muted_note());
  if (ui::button("Canvas")) doc.source_tab = false;
  ui::same_line();
  if (ui::button("Source")) doc.source_tab = true;
  ui::same_line();
  if (ui::button("Save")) state.report_error(save_interface_document(doc, state));
  // The buttons above are drawn before this test, so the source view can still be opened when the
  // markup does not parse.
  if (doc.parse_error || doc.live_preview) {
    ui::label("Switch to valid source and exit Live Preview to edit properties.", muted_note());
    return;
  }
  if (!doc.selected_path) {
    ui::label("Select an element in the canvas or hierarchy.", muted_note());
    return;
  }
  ImGui::Separator();
  if (!doc.tree) return;
  xui::Element* element = element_at_path(*doc.tree, *doc.selected_path);
  // The selection is a path, not a pointer, and can outlive the element it named; the form is then
  // left out.
  if (!element) return;
  auto id = xui::element_attr(*element, "id");
  ui::label(id ? *id : std::string_view(element->name), {14, 0, ui::FontFamily::semibold});
  Form form{doc, *element};
  if (element->name == "image") {
    std::vector<std::string> images;
    // The document is UTF-8 text: a file whose name is not is renamed before it is offered.
    for (const std::string& f : state.project_files)
      if (is_image_file(f) && is_valid_utf8(f)) images.push_back(f);
    form.sprite_rows(images);
  }
  form.text_row("Text", "text");
  form.text_row("Width", "width");
  form.text_row("Height", "height");
  form.text_row("X", "x");
  form.text_row("Y", "y");
  form.colour_row("Color", "color");
  form.colour_row("Background", "background");
  form.opacity_row();
  form.rounding_row();
  form.text_row("Class", "class");
  // Committed after the last row, so the rows of this frame work on the same element.
  if (form.changed) commit_interface_tree(doc);
}

void interface_palette(bool editable, std::set<std::string, std::less<>>& collapsed, InterfaceDocument& doc) {
  auto entries = palette_entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::string text = "+ " + std::string(entries[i].label);
    // A narrow panel continues the row on the next line.
    if (i > 0) {
      ui::same_line();
      // same_line has put the cursor behind the previous button, so the available width is what is
      // left of that row.
      if (ImGui::GetContentRegionAvail().x < ui::button_size(text).x) ImGui::NewLine();
    }
    if (ui::button(text, enabled(editable))) add_palette_element(doc, collapsed, i);
    mark("interface_palette:" + std::string(entries[i].label));
  }
}

void interface_element_list(EditorUi& ui, EditorState& state) {
  (void)state;
  if (!ui.interface_document) return;
  InterfaceDocument& doc = *ui.interface_document;
  ui::panel_caption("INTERFACE");
  // Stricter than document_editable: the palette is also greyed while the source tab is shown.
  const bool editable = !doc.parse_error && !doc.source_tab && !doc.live_preview;
  interface_palette(editable, ui.collapsed_element_paths, doc);
  ImGui::Separator();
  if (ui::button("Remove selected", enabled(editable && doc.selected_path.has_value()))) {
    delete_selected_element(doc);
    // Paths consist of child indices, so a removal shifts later siblings: root.2 becomes root.1,
    // and a remembered fold would close the wrong row.
    ui.collapsed_element_paths.clear();
  }
  mark("interface_remove_selected");
  if (!doc.tree) return;
  if (ImGui::BeginChild("interface_hierarchy_scroll", {0, 0}, false)) {
    ui::InterfaceTreeState tree;
    tree.search = ui.search_query;
    tree.selected_path = doc.selected_path;
    // The folds are lent to the view and swapped back after drawing, which spares a copy per
    // frame. Leaving out the second swap would lose them.
    std::swap(tree.collapsed, ui.collapsed_element_paths);
    // The rows only change the selection and the folds, never the tree, so it is drawn as is.
    ui::interface_tree_panel(tree, *doc.tree);
    std::swap(tree.collapsed, ui.collapsed_element_paths);
    doc.selected_path = tree.selected_path;
  }
  ImGui::EndChild();
}

}  // namespace zub::editor::interface_editor
