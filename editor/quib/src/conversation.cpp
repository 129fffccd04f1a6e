#include "conversation.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <fmt/format.h>

#include <map>
#include <memory>

#include "zub/core/text.hpp"
#include "zub/editor/assets/code_view.hpp"
#include "zub/editor/diagram_view/panel.hpp"
#include "zub/editor/name_rules.hpp"
#include "zub/editor/quib/panel.hpp"
#include "zub/editor/quib/saving.hpp"
#include "zub/editor/ui/chat_transcript.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/markdown.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/quib/reply.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::quib {

namespace q = ::zub::quib;

// ---------------------------------------------------------------- what is kept between frames

// A piece of a long text block, drawn as one Markdown text. Once drawn its size is
// known, so later frames step over it while it is out of sight: a long reply costs
// what shows, not all of it.
struct TextPiece {
  std::string text;        // styled
  bool gap_after = false;  // cut at a blank line
  float width = -1;        // the width its size was measured at
  ImVec2 size{};
};

// What one block of a reply was made into. A text block's pieces stay while the text
// they came from stays (a streaming reply only adds to its last block); a code block's
// view is made again when the block changes.
struct BlockView {
  bool is_text = false;
  std::vector<TextPiece> pieces;
  std::string covered;   // the raw text of every piece but the last
  std::string last_raw;  // the raw text of the last piece
  std::optional<q::CodeBlock> code;          // the block this view was made for
  std::optional<assets::CodeLayout> layout;  // an x block, in the theme `light`
  bool light = false;
  std::optional<std::expected<std::optional<std::string>, std::string>> script;  // x and Diagram blocks
  std::optional<std::expected<diagram::Graph, std::string>> diagram;            // Diagram blocks
};

struct TurnView {
  q::ReplySplitter split;
  std::vector<BlockView> blocks;
  bool friendly = true;
};

}  // namespace zub::editor::quib

namespace zub::editor {
struct QuibViews {
  std::map<std::string, std::vector<quib::TurnView>> turns;  // by mode, one per turn
};
}  // namespace zub::editor

namespace zub::editor::quib {

namespace {

ImU32 themed(ImU32 light, ImU32 dark) { return ui::light_theme() ? light : dark; }
ImU32 accent() { return ui::role_colour(ui::Role::accent); }
ImU32 strong_text() { return ui::role_colour(ui::Role::scene_text); }
ImU32 muted_text() { return ui::role_colour(ui::Role::muted_text); }
ImU32 warning() { return ui::role_colour(ui::Role::warning); }
ImU32 error_colour() { return ui::role_colour(ui::Role::error); }
ImU32 chain_colour() { return ui::role_colour(ui::Role::caption); }
ImU32 code_background() { return themed(IM_COL32(247, 246, 250, 255), IM_COL32(37, 36, 43, 255)); }
ImU32 plain_code() { return ui::role_colour(ui::Role::primary_text); }
constexpr ImU32 valid_x = IM_COL32(98, 214, 160, 255);

std::string styled(const QuibPanel& panel, std::string_view text) {
  return panel.friendly ? ui::simplify_emoji(text) : strip_emoji(text);
}

void spinner_line(std::string_view text) {
  const float size = 14;
  ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({size, size});
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImGui::GetWindowDrawList()->PathArcTo({at.x + size / 2, at.y + size / 2}, size / 2 - 1, start, start + 4.5f, 12);
  ImGui::GetWindowDrawList()->PathStroke(muted_text(), 0, 2);
  ui::same_line();
  ui::label(text, {13, muted_text()});
}

void copy_button(std::string_view text, std::string_view tooltip = {}) {
  if (ui::button("Copy")) ImGui::SetClipboardText(std::string(text).c_str());
  if (!tooltip.empty()) ui::tooltip_on_hover(tooltip);
}

// Pieces of about this size, cut only at a blank line, so each is whole paragraphs and
// no break shows where none was written: a reply of ordinary length is one piece, and a
// paragraph longer than a piece stays whole.
constexpr std::size_t piece_bytes = 16 * 1024;

// The piece of `text` at its start: its length, and how many bytes after it the next
// piece begins (the blank line the cut took).
std::pair<std::size_t, std::size_t> next_piece(std::string_view text, bool& gap) {
  gap = false;
  if (text.size() <= piece_bytes) return {text.size(), 0};
  std::size_t cut = text.substr(0, piece_bytes).rfind("\n\n");
  if (cut == std::string_view::npos || cut < piece_bytes / 2) cut = text.find("\n\n", piece_bytes);
  if (cut == std::string_view::npos) return {text.size(), 0};
  gap = true;
  return {cut, 2};
}

// Brings a text block's pieces up to its raw text: pieces made from a prefix the text
// still begins with are kept, the rest is cut and styled.
void refresh_pieces(const QuibPanel& panel, BlockView& view, std::string_view raw) {
  if (!view.is_text || !raw.starts_with(view.covered)) {
    view = BlockView{};
    view.is_text = true;
  } else if (!view.pieces.empty()) {
    if (raw.substr(view.covered.size()) == view.last_raw) return;
    view.pieces.pop_back();
  }
  std::string_view rest = raw.substr(view.covered.size());
  while (true) {
    TextPiece piece;
    auto [length, skip] = next_piece(rest, piece.gap_after);
    piece.text = styled(panel, rest.substr(0, length));
    view.pieces.push_back(std::move(piece));
    if (length == rest.size()) {
      view.last_raw = std::string(rest);
      return;
    }
    view.covered.append(rest.substr(0, length + skip));
    rest.remove_prefix(length + skip);
  }
}

void text_block_view(const QuibPanel& panel, BlockView& view, const q::TextBlock& block) {
  refresh_pieces(panel, view, block.text);
  // The spacing Markdown text has between its blocks, also between the pieces.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 4});
  const float width = ImGui::GetContentRegionAvail().x;
  for (std::size_t i = 0; i < view.pieces.size(); ++i) {
    TextPiece& piece = view.pieces[i];
    if (piece.width == width && !ImGui::IsRectVisible(piece.size)) {
      ImGui::Dummy(piece.size);
    } else {
      ImGui::PushID(static_cast<int>(i));
      ImGui::BeginGroup();
      ui::render_markdown(piece.text);
      ImGui::EndGroup();
      ImGui::PopID();
      piece.size = ImGui::GetItemRectSize();
      piece.width = width;
    }
    if (piece.gap_after) ui::vspace(4);
  }
  ImGui::PopStyleVar();
}

const std::expected<std::optional<std::string>, std::string>& script_check(BlockView& view, const q::CodeBlock& block) {
  if (!view.script) view.script = q::check_generated_script(block.code);
  return *view.script;
}

const std::expected<diagram::Graph, std::string>& diagram_read(BlockView& view, const q::CodeBlock& block) {
  if (!view.diagram) view.diagram = q::read_generated_diagram(block.code);
  return *view.diagram;
}

// The Diagram checked against the game data as it is now (the reading is kept).
std::expected<diagram::Graph, std::string> diagram_check(BlockView& view, const q::CodeBlock& block,
                                                         const gamedata::GameData& data) {
  const auto& read = diagram_read(view, block);
  if (!read) return read;
  std::string errors = q::generated_diagram_errors(*read, data);
  if (!errors.empty()) return std::unexpected(std::move(errors));
  return read;
}

// ---------------------------------------------------------------- code blocks

void code_block_view(BlockView& view, const q::CodeBlock& block, std::size_t index) {
  ImGui::PushID(fmt::format("quib_code{}_{}", index, block.code.size() / 64).c_str());
  if (block.kind == q::BlockKind::XScript) {
    if (!view.layout || view.light != ui::light_theme()) {
      view.light = ui::light_theme();
      view.layout = assets::highlight_code(block.code, view.light);
    }
    assets::draw_code_layout(*view.layout);
  } else {
    ui::label(block.code, {12, plain_code(), ui::FontFamily::monospace});
  }
  ImGui::PopID();
}

void code_block_actions(EditorState& state, BlockView& view, const q::CodeBlock& block) {
  copy_button(block.code);
  if (block.kind == q::BlockKind::Plain) {
    if (!block.lang.empty()) {
      ui::same_line();
      ui::label(block.lang, {10, muted_text()});
    }
    return;
  }
  const auto& checked = script_check(view, block);
  ui::same_line();
  if (!checked) {
    ui::label("\xE2\x9A\xA0 doesn't parse", {13, warning()});
    ui::tooltip_on_hover(checked.error());
    return;
  }
  ui::label("valid x", {13, valid_x});
  const std::string stem = q::script_file_stem(checked->value_or("quib_script"));
  const std::optional<Entity> target = live_selection(state);
  const std::string caption =
      target ? fmt::format("Add to {}", entity_display_name(state.world(), *target)) : std::string("Save script");
  ui::same_line();
  const bool enabled = state.project && !state.playing;
  if (ui::button(caption, {.enabled = enabled}) && enabled) (void)save_generated_script(state, block.code, stem, target);
  ui::tooltip_on_hover("Saves it in scripts/ and attaches it to the selected object");
}

// ---------------------------------------------------------------- Diagram cards

void use_diagram_on(EditorState& state, const std::expected<diagram::Graph, std::string>& checked) {
  if (!checked) {
    ui::label("\xE2\x9A\xA0 needs fixing", {11, warning()});
    ui::tooltip_on_hover(checked.error());
    return;
  }
  const std::optional<Entity> target = live_selection(state);
  if (!target) {
    ui::label("Select an object to use it", {11, muted_text()});
    return;
  }
  const bool enabled = state.project && !state.playing;
  if (ui::button(fmt::format("Use on {}", entity_display_name(state.world(), *target)),
                 {.enabled = enabled, .id = "use_on_target"}) &&
      enabled)
    (void)save_generated_diagram(state, *checked, *target);
  ui::tooltip_on_hover("Saves it in diagrams/, attaches it, and opens the Diagram view");
}

void diagram_card(EditorState& state, BlockView& view, const q::CodeBlock& block, bool streaming, bool dig_face) {
  if (streaming) {
    spinner_line(dig_face ? "Quib is digging up a Diagram\xE2\x80\xA6" : "Generating diagram\xE2\x80\xA6");
    return;
  }
  const gamedata::GameData data = diagram_view::game_data_snapshot(state);
  auto checked = diagram_check(view, block, data);
  if (!checked) {
    ui::label("Diagram", {13, strong_text()});
    ui::label(dig_face ? "Quib's Diagram needs fixing. Ask him to try again." : "The generated diagram is invalid. Try again.",
              {12, warning(), ui::FontFamily::proportional, 0});
    ui::tooltip_on_hover(checked.error());
    copy_button(block.code);
    return;
  }
  ui::label(fmt::format("Diagram \xC2\xB7 {} nodes", checked->nodes.size()), {13, strong_text()});
  ui::label(diagram_flow_chain(*checked, data), {12, chain_colour(), ui::FontFamily::proportional, 0});
  ui::vspace(4);
  use_diagram_on(state, checked);
  ui::same_line();
  copy_button(block.code, "Copy the Diagram (.zdiagram JSON)");
}

void diagram_card_frame(EditorState& state, BlockView& view, const q::CodeBlock& block, bool streaming,
                        std::optional<ImTextureID> dig) {
  ui::FrameStyle frame;
  frame.outline = ui::faded(accent(), 0.45f);
  frame.fill = ui::faded(accent(), 0.1f);
  frame.margin = {10, 10, 10, 10};
  frame.radii = {10, 10, 10, 10};
  ui::begin_frame_box(frame);
  ImGui::Dummy({std::max(ImGui::GetContentRegionAvail().x - 20, 1.0f), 0});
  ui::chat_message_row(dig, [&] { diagram_card(state, view, block, streaming, dig.has_value()); });
  ui::end_frame_box();
}

// ---------------------------------------------------------------- one turn

// `turn` is a copy of the turn's record, without the text of an assistant's reply:
// its blocks were split into `view` before anything was drawn.
void chat_message_view(EditorState& state, QuibPanel& panel, TurnView& view, const std::vector<q::ReplyBlock>& blocks,
                       const ChatTurn& turn, bool has_text, bool last, const ConversationFaces& faces) {
  if (turn.failure) {
    ui::label(styled(panel, turn.failure->second), {13, error_colour(), ui::FontFamily::proportional, 0});
    if (turn.failure->first == "out_of_credits" && panel.me) {
      if (ui::button(panel.friendly ? "Get more treats (credits)" : "Get more credits"))
        (void)ui::open_web_link(panel.me->links.pricing);
    }
    return;
  }
  if (turn.role == ChatRole::User) {
    ui::label(ui::simplify_emoji(turn.content), {13.5f, strong_text(), ui::FontFamily::proportional, 0});
    return;
  }
  const bool streaming = panel.busy && last;
  if (!has_text && streaming) {
    spinner_line(panel.friendly ? "Quib is thinking\xE2\x80\xA6" : "Generating response\xE2\x80\xA6");
    return;
  }
  // What the blocks were made into is kept while they stay the same.
  if (view.friendly != panel.friendly) {
    view.friendly = panel.friendly;
    view.blocks.clear();
  }
  view.blocks.resize(blocks.size());
  for (std::size_t index = 0; index < blocks.size(); ++index) {
    const q::ReplyBlock& b = blocks[index];
    BlockView& block_view = view.blocks[index];
    ImGui::PushID(static_cast<int>(index));
    if (auto* text = std::get_if<q::TextBlock>(&b)) {
      text_block_view(panel, block_view, *text);
    } else {
      const auto& code = std::get<q::CodeBlock>(b);
      if (!block_view.code || *block_view.code != code) {
        block_view = BlockView{};
        block_view.code = code;
      }
      const bool diagram_like =
          code.kind == q::BlockKind::DiagramJson ||
          (streaming && (code.lang == "json" || code.lang == "diagram" || code.lang == "zdiagram"));
      if (diagram_like) {
        diagram_card_frame(state, block_view, code, streaming, faces.dig);
        ui::vspace(4);
      } else {
        ui::FrameStyle frame;
        frame.fill = code_background();
        frame.margin = {8, 8, 8, 8};
        frame.radii = {8, 8, 8, 8};
        ui::begin_frame_box(frame);
        code_block_view(block_view, code, index);
        ui::end_frame_box();
        if (!streaming) code_block_actions(state, block_view, code);
      }
    }
    ImGui::PopID();
  }
  if (turn.credits && *turn.credits > 0)
    ui::label(fmt::format("{} credit{}", *turn.credits, *turn.credits == 1 ? "" : "s"), {10, muted_text()});
}

}  // namespace

void conversation_view(EditorState& state, QuibPanel& panel, const q::ModeInfo& mode, const ConversationFaces& faces) {
  auto it = panel.conversations.find(panel.mode);
  if (it == panel.conversations.end() || it->second.empty()) {
    ui::chat_bubble(false, faces.mood, [&] {
      if (panel.friendly) ui::render_markdown(mode.greeting);
      else ui::label("Describe what you want to build or fix.", {13.5f, 0, ui::FontFamily::proportional, 0});
    });
    ui::vspace(10);
    bool first = true;
    for (std::size_t i = 0; i < mode.examples.size(); ++i) {
      const std::string text = styled(panel, mode.examples[i]);
      const std::string caption = "\xE2\x80\x9C" + text + "\xE2\x80\x9D";
      const ui::ButtonSpec spec{{11.5f}};
      if (!first) {
        ImGui::SameLine();
        if (ImGui::GetContentRegionAvail().x < ui::button_size(caption, spec).x) ImGui::NewLine();
      }
      first = false;
      ImGui::PushID(static_cast<int>(i));
      if (ui::button(caption, spec)) {
        panel.input = text;
        panel.focus_input = true;
      }
      ImGui::PopID();
    }
    return;
  }
  if (!panel.views) panel.views = std::make_shared<QuibViews>();
  std::vector<TurnView>& views = panel.views->turns[panel.mode];
  // A click inside a turn may change the panel: each turn is looked up afresh, and a
  // turn drawn is a copy of its record (the view it keeps stays the panel's).
  for (std::size_t i = 0;; ++i) {
    auto now = panel.conversations.find(panel.mode);
    if (now == panel.conversations.end() || i >= now->second.size()) break;
    const std::size_t count = now->second.size();
    if (views.size() != count) views.resize(count);
    const ChatTurn& record = now->second[i];
    const bool user = record.role == ChatRole::User;
    TurnView& view = views[i];
    // Only what a reply gained since the last frame is split.
    static const std::vector<q::ReplyBlock> none;
    const std::vector<q::ReplyBlock>& blocks = user || record.failure ? none : view.split.update(record.content);
    const ChatTurn turn{record.credits, user ? record.content : std::string(), record.failure, record.role};
    const bool has_text = !record.content.empty();
    ImGui::PushID(static_cast<int>(i));
    ui::chat_bubble(user, user ? std::nullopt : faces.mood,
                    [&] { chat_message_view(state, panel, view, blocks, turn, has_text, i + 1 == count, faces); });
    ui::vspace(10);
    ImGui::PopID();
  }
}

bool chat_input_row(QuibPanel& panel) {
  const float width = std::max(ImGui::GetContentRegionAvail().x - 110, 60.0f);
  const float height = ImGui::GetTextLineHeight() * 2 + 16;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {10, 8});
  // While the field is active it keeps its own copy of the text. When the input was
  // changed elsewhere since the field was last drawn (a message sent, a question handed
  // over, an example chosen), the field lets go and takes the focus again, reading it.
  const ImGuiID field = ImGui::GetID("##quib_input");
  const ImGuiID drawn_key = ImGui::GetID("quib_input_drawn");
  ImGuiStorage* storage = ImGui::GetStateStorage();
  auto input_hash = [&] { return static_cast<int>(ImHashStr(panel.input.data(), panel.input.size())); };
  if (ImGui::GetActiveID() == field && storage->GetInt(drawn_key, 0) != input_hash()) {
    ImGui::ClearActiveID();
    panel.focus_input = true;
  }
  if (panel.focus_input) {
    panel.focus_input = false;
    ImGui::SetKeyboardFocusHere();
  }
  ImVec2 at = ImGui::GetCursorScreenPos();
  ui::text_input_multiline("##quib_input", panel.input, {width, height});
  ImGui::PopStyleVar();
  const bool focused = ImGui::IsItemActive();
  if (ui::UiContext* ctx = ui::current_ui()) ui::record_ui_mark(*ctx, "quib_input", ui::last_item_rect());
  ui::log_drawn_text({panel.input, ui::DrawnKind::field, 13, 0, ui::last_item_rect()});
  if (panel.input.empty()) {
    const char* hint = panel.friendly ? "Talk to Quib to help you Code + Create your Game!" : "Ask about your project";
    ImGui::GetWindowDrawList()->AddText({at.x + 10, at.y + 8}, muted_text(), hint);
    ui::log_drawn_text({hint, ui::DrawnKind::label, 13, muted_text(), ui::last_item_rect()});
  }
  bool enter = false;
  const ImGuiIO& io = ImGui::GetIO();
  if (focused && !io.KeyShift &&
      (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter)))) {
    while (panel.input.ends_with('\n')) panel.input.pop_back();
    enter = true;
  }
  storage->SetInt(drawn_key, input_hash());
  // The controls stand in the 110 points beside the input.
  ImGui::SameLine();
  ImGui::BeginGroup();
  bool send = false;
  if (panel.busy) {
    if (ui::button("Stop")) panel.cancel->store(true);
  } else {
    const bool clicked = ui::title_with_note("Send", std::nullopt);
    ui::log_drawn_text({"Send", ui::DrawnKind::button, 13, 0, ui::last_item_rect()});
    if ((clicked || enter) && !trim_white_space(panel.input).empty()) send = true;
  }
  // The line break Enter put in stays in the field's copy: it lets go now and takes the
  // focus again next frame, reading the input as it then is.
  if (enter) {
    ImGui::ClearActiveID();
    panel.focus_input = true;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {2, 2});
  ui::checkbox("Share scene", panel.share_scene);
  ImGui::PopStyleVar();
  ui::tooltip_on_hover("Include the active scene, selected object\xE2\x80\x99s script, and recent console errors");
  ImGui::EndGroup();
  return send;
}

}  // namespace zub::editor::quib
