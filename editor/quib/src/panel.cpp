/*
 * Draws the assistant panel and drives its sign-in and chat from the UI frame. Each frame
 * `quib_panel_update` drains the worker's messages into the panel, then lays out a header beside
 * one of three bodies chosen by `sign_in`: signed out, waiting for approval, or chat. Clicks start
 * worker jobs, whose answers come back as messages in a later frame. Replies are written to the
 * last turn of the conversation for `panel.mode`, so the mode must not be switched by a click
 * while `busy` is set.
 */
#include "zub/editor/quib/panel.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <filesystem>

#include <fmt/format.h>

#include "conversation.hpp"
#include "zub/core/text.hpp"
#include "zub/editor/assistant_lists.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/name_rules.hpp"
#include "zub/editor/quib/context.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/markdown.hpp"
#include "zub/editor/ui/mode_chip.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/quib/reply.hpp"
#include "zub/quib/token.hpp"

namespace zub::editor::quib {

namespace q = ::zub::quib;

namespace {

ImU32 weak_colour() { return ui::role_colour(ui::Role::muted_text); }
ImU32 notice_colour() { return ui::role_colour(ui::Role::warning); }
ImU32 neutral_outline() { return ui::role_colour(ui::Role::card_outline); }
ImU32 strong_colour() { return ui::role_colour(ui::Role::scene_text); }

void strong_label(std::string_view text, float points) { ui::label(text, {points, strong_colour(), ui::FontFamily::semibold}); }

// Plain style strips the emoji from the notice when drawing; the stored text is left as it is, so
// a style change shows at once.
void notice_line(const QuibPanel& panel, float points) {
  if (!panel.notice) return;
  ui::label(panel.friendly ? ui::simplify_emoji(*panel.notice) : strip_emoji(*panel.notice),
            {points, notice_colour(), ui::FontFamily::proportional, 0});
}

// Gives null for a mode without a conversation and does not create one, so callers must test the
// pointer as well as whether the turns are empty.
std::vector<ChatTurn>* current_conversation(QuibPanel& panel) {
  auto it = panel.conversations.find(panel.mode);
  return it == panel.conversations.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- header

void header_column(EditorState& state, QuibPanel& panel, const ModeInfo& mode, float height) {
  ImGui::BeginChild("quib_header", {150, height}, false, ImGuiWindowFlags_NoScrollbar);
  const float width = ImGui::GetContentRegionAvail().x;
  auto centred = [&](float item_width) {
    // The clamp keeps an item wider than the column at the left edge: in a width of 150, an item
    // of 96 moves right by 27 and one of 170 by 0.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max((width - item_width) * 0.5f, 0.0f));
  };
  if (panel.friendly) {
    const bool active = std::holds_alternative<sign_in::Active>(panel.sign_in);
    // The mode's own mood shows only when signed in or busy; otherwise the face is "happy",
    // whichever mode is picked.
    const std::string mood = panel.busy || active ? mode.mood : std::string("happy");
    const double t = ImGui::GetTime();
    // Speed in radians per second and height in pixels of the bobbing: about one swing a second
    // while busy, one in about four seconds at rest.
    const float f = panel.busy ? 6.0f : 1.5f, a = panel.busy ? 4.0f : 1.5f;
    const float c = static_cast<float>(std::sin(f * t)) * a;
    ui::vspace(std::max(c, 0.0f) + 4);
    if (auto face = quib_face_texture(panel, mood)) {
      centred(96);
      ImGui::Image(*face, {96, 96});
    }
    ui::vspace(4 - std::min(std::max(-c, 0.0f), 4.0f));
  }
  const std::string title = panel.friendly ? "Quib" : "Editor Assistant";
  centred(ui::text_size(title, {16}).x);
  strong_label(title, 16);
  const std::string subtitle = panel.busy ? "Working\xE2\x80\xA6" : mode_display_name(mode, panel.friendly);
  centred(ui::text_size(subtitle, {11}).x);
  ui::label(subtitle, {11, weak_colour()});
  ui::vspace(6);
  if (panel.me) {
    const ImU32 accent = ui::role_colour(ui::Role::accent);
    ui::FrameStyle chip;
    chip.fill = ui::faded(accent, 46.0f / 255);
    chip.outline = ui::faded(accent, 153.0f / 255);
    chip.radii = {10, 10, 10, 10};
    chip.margin = {8, 8, 2, 2};
    ui::begin_frame_box(chip);
    ui::label(fmt::format("{} credits", panel.me->balance.total), {11, accent});
    ui::end_frame_box();
    ui::label(panel.me->plan.name, {10.5f, weak_colour()});
    if (ui::button("Account")) (void)ui::open_web_link(panel.me->links.account);
    ui::same_line();
    // This has to stay the last step in the block, because signing out resets `panel.me`, which
    // the lines above read.
    if (ui::button("Sign out")) quib_sign_out(panel);
  }
  (void)state;
  ImGui::EndChild();
}

// ---------------------------------------------------------------- mode picker

void mode_picker(QuibPanel& panel) {
  const std::vector<ModeInfo> modes = panel.modes;  // a copy: a click may not change what is drawn
  const ImU32 accent = ui::role_colour(ui::Role::accent);
  bool first = true;
  for (const ModeInfo& m : modes) {
    const bool selected = m.id == panel.mode;
    const std::string name = mode_display_name(m, panel.friendly);
    std::optional<ImTextureID> face = panel.friendly ? quib_face_texture(panel, m.mood) : std::nullopt;
    // The width is needed before the chip is drawn, to decide on a line break. The 14 is the
    // frame's left and right margin (4 + 10), so a name 40 wide without a face needs 54.
    const float width = ui::text_size(name, {12.5f}).x + (face ? 22 + ImGui::GetStyle().ItemSpacing.x : 0) + 14;
    if (!first) {
      ImGui::SameLine();
      // SameLine has already moved the cursor behind the previous chip, so the space left there is
      // what is measured; a chip that does not fit starts a new row.
      if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
    }
    first = false;
    ui::FrameStyle frame;
    frame.radii = {10, 10, 10, 10};
    frame.margin = {4, 10, 2, 2};
    if (selected) {
      frame.outline = accent;
      frame.outline_width = 1.5f;
      frame.fill = ui::faded(accent, 56.0f / 255);
    } else {
      frame.outline = neutral_outline();
    }
    // The mode's id goes on the ID stack because each chip uses the same "chip" label below;
    // without it they would share one ImGui ID.
    ImGui::PushID(("quib_mode" + m.id).c_str());
    ui::begin_frame_box(frame);
    ui::mode_chip_row(face, name, selected);
    ui::UiRect r = ui::end_frame_box();
    // The chip is drawn first and made clickable afterwards, since its rectangle is known only
    // when the frame box ends.
    ImRect bb({r.min.x, r.min.y}, {r.max.x, r.max.y});
    const ImGuiID id = ImGui::GetID("chip");
    ImGui::ItemAdd(bb, id);
    bool hovered = false, held = false;
    // Clicks are ignored while busy: the pieces of a reply go to the last turn of `panel.mode`, so
    // a switch would send the rest of the text into another conversation.
    if (ImGui::ButtonBehavior(bb, id, &hovered, &held) && !panel.busy) panel.mode = m.id;
    ui::tooltip_on_hover(panel.friendly ? ui::simplify_emoji(m.tagline) : name);
    ImGui::PopID();
  }
}

// ---------------------------------------------------------------- screens

void signed_out_screen(EditorState& state, QuibPanel& panel, const ModeInfo& mode) {
  ui::vspace(10);
  strong_label(panel.friendly ? "Meet Quib, your game-making puppy \xF0\x9F\x90\xBE" : "Zub Editor Assistant", 17);
  ui::label(panel.friendly ? "He writes x scripts, builds Diagrams, sniffs out bugs, brainstorms ideas and teaches. "
                             "Sign in with your Zub account (free to start)."
                           : "Sign in with your Zub account for help with scripts, diagrams, debugging, and game design.",
            {13, weak_colour(), ui::FontFamily::proportional, 0});
  ui::vspace(8);
  if (ui::title_with_note("Sign in to Zub", std::nullopt)) {
    start_quib_sign_in(panel);
    panel.notice.reset();
  }
  ui::log_drawn_text({"Sign in to Zub", ui::DrawnKind::button, 13, 0, ui::last_item_rect()});
  if (!panel.online) {
    ui::same_line();
    ui::label("connecting\xE2\x80\xA6", {11, weak_colour()});
  }
  notice_line(panel, 11.5f);
  ui::vspace(10);
  mode_picker(panel);
  if (panel.friendly) ui::label(ui::simplify_emoji(mode.tagline), {11.5f, weak_colour()});
  // Pushes the input row to the bottom by leaving 72 pixels for it: with 300 left the gap is 228.
  // In a short panel the gap stays at 4.
  ui::vspace(std::max(ImGui::GetContentRegionAvail().y - 72, 4.0f));
  // Sending while signed out starts the sign-in instead. The question stays in `panel.input`, and
  // the flag makes `chat_screen` send it once the panel is signed in. Without a worker nothing is
  // started and no flag is set.
  if (chat_input_row(panel) && panel.worker) {
    start_quib_sign_in(panel);
    panel.send_after_sign_in = true;
    panel.notice.reset();
  }
  (void)state;
}

void approval_screen(QuibPanel& panel, const sign_in::Waiting& waiting) {
  ui::vspace(10);
  strong_label("Approve Zub in your browser", 16);
  ui::label("Check that the page shows this code, then click Connect:", {13, weak_colour()});
  ui::vspace(6);
  ui::FrameStyle frame;
  frame.outline = ui::role_colour(ui::Role::accent);
  frame.outline_width = 1.5f;
  frame.radii = {10, 10, 10, 10};
  frame.margin = {18, 18, 8, 8};
  ui::begin_frame_box(frame);
  ui::label(waiting.user_code, {26, ui::role_colour(ui::Role::accent), ui::FontFamily::semibold});
  ui::end_frame_box();
  ui::vspace(6);
  const std::string url = waiting.approval_url;  // a click may replace `waiting`
  if (ui::button("Open the page again")) (void)ui::open_web_link(url);
  ui::same_line();
  if (ui::button("Cancel")) panel.sign_in = sign_in::SignedOut{};
}

void chat_screen(EditorState& state, QuibPanel& panel, const ModeInfo& mode) {
  mode_picker(panel);
  ui::vspace(4);
  ConversationFaces faces;
  if (panel.friendly) {
    faces.dig = quib_face_texture(panel, "dig");
    faces.mood = quib_face_texture(panel, mode.mood);
  }
  // Leaves 78 pixels for the input row and notice below, but never gives the conversation less
  // than 60: 400 available gives 322, 100 gives 60.
  const float height = std::max(ImGui::GetContentRegionAvail().y - 78, 60.0f);
  // The mode is part of the child's name, so ImGui sees a separate window for each mode and each
  // keeps its own scroll position.
  ImGui::BeginChild(("quib_chat" + panel.mode).c_str(), {0, height}, false);
  conversation_view(state, panel, mode, faces);
  ImGui::EndChild();
  ui::vspace(4);
  // A question put in from outside waits until the service address is known and no reply is
  // running. Both flags are cleared before sending, so a question marked by both goes out once.
  if (panel.auto_ask && panel.online && !panel.busy) {
    panel.auto_ask = false;
    panel.send_after_sign_in = false;
    if (!trim_white_space(panel.input).empty()) start_quib_chat(panel, state);
  } else if (panel.send_after_sign_in) {
    panel.send_after_sign_in = false;
    if (!trim_white_space(panel.input).empty()) start_quib_chat(panel, state);
  }
  if (chat_input_row(panel)) start_quib_chat(panel, state);
  notice_line(panel, 11);
}

void quib_panel_layout(EditorState& state, QuibPanel& panel, const ModeInfo& mode, float height) {
  header_column(state, panel, mode, height);
  ImGui::SameLine();
  {
    ImVec2 at = ImGui::GetCursorScreenPos();
    // The draw list does not move the layout cursor, so the Dummy below reserves the line's space
    // and SameLine puts the body to its right.
    ImGui::GetWindowDrawList()->AddLine(at, {at.x, at.y + height}, ImGui::GetColorU32(ImGuiCol_Separator));
    ImGui::Dummy({1, height});
    ImGui::SameLine();
  }
  ImGui::BeginChild("quib_body", {0, height}, false);
  if (std::holds_alternative<sign_in::SignedOut>(panel.sign_in)) {
    signed_out_screen(state, panel, mode);
  } else if (auto* waiting = std::get_if<sign_in::Waiting>(&panel.sign_in)) {
    // Cancel assigns `panel.sign_in` while the approval screen is still being drawn, which would
    // end the life of the value `waiting` points to; the screen gets a copy.
    sign_in::Waiting copy = *waiting;
    approval_screen(panel, copy);
  } else {
    chat_screen(state, panel, mode);
  }
  ImGui::EndChild();
}

// Runs on the first update that finds no worker. A token that can be read makes the panel signed
// in at once, before the service has confirmed it; an "unauthorized" answer to the account check
// signs it out again.
void build_worker(QuibPanel& panel) {
  std::optional<std::string> token;
  panel.token_path = q::quib_token_path();
  if (panel.token_path) token = q::read_quib_token(*panel.token_path);
  if (token) panel.sign_in = sign_in::Active{};
  q::QuibWorker worker = q::new_quib_worker(q::new_quib_client(q::quib_base_url(), std::move(token)));
  // The hook runs before the first job is spawned, so what it changes on the worker, such as its
  // clock or thread start, already holds for the account check.
  if (panel.prepare_worker) panel.prepare_worker(worker);
  (void)q::spawn_quib_account(worker);
  panel.worker = std::move(worker);
}

void replace_client(QuibPanel& panel, q::QuibClient client) {
  if (panel.worker) panel.worker->client = std::move(client);
}

// A reply the client cut at its limit ends with the reason, after its open code block
// (if it was cut inside one) is closed.
void end_cut_reply(QuibPanel& panel, const std::string& message) {
  auto* turns = current_conversation(panel);
  if (!turns || turns->empty() || turns->back().content.empty()) return;
  std::string& content = turns->back().content;
  // The whole reply is run through a new splitter, just to learn whether the cut fell inside a
  // code block. A reply "```x\nab" becomes "```x\nab\n```" before the message is added, so the
  // message is not drawn as code.
  q::ReplySplitter split;
  split.update(content);
  if (split.ends_in_open_block()) content += "\n```";
  content += "\n\n*" + message + "*";
}

// The reply turn that is still empty gets the failure.
void record_failure(QuibPanel& panel, const std::string& code, const std::string& message) {
  if (auto* turns = current_conversation(panel); turns && !turns->empty() && turns->back().content.empty())
    turns->back().failure = std::pair{code, message};
}

}  // namespace

// ---------------------------------------------------------------- operations

const ModeInfo& current_quib_mode(const QuibPanel& panel) {
  for (const ModeInfo& m : panel.modes)
    if (m.id == panel.mode) return m;
  // An id missing from the list falls back to the first mode. This needs a list that is not empty,
  // which is why an empty list from the service is not taken over.
  return panel.modes.front();
}

// Plain style names a mode by what it helps with, looked up by id: "dig" gives "Diagrams", and an
// id outside the table gives "Editor Help". Friendly style uses the mode's own name.
std::string mode_display_name(const ModeInfo& mode, bool friendly) {
  if (friendly) return mode.name;
  static constexpr std::pair<std::string_view, std::string_view> categories[] = {
      {"buddy", "General"},  {"fetch", "Scripting"},     {"sniff", "Debugging"},
      {"dig", "Diagrams"},   {"zoomies", "Game Design"}, {"sit", "Learning"}};
  for (auto [id, name] : categories)
    if (mode.id == id) return std::string(name);
  return "Editor Help";
}

// Only starts the job; `sign_in` changes later, when the SignInCode message arrives. Before the
// worker exists this does nothing.
void start_quib_sign_in(QuibPanel& panel) {
  if (panel.worker) (void)q::spawn_quib_sign_in(*panel.worker, std::string(q::quib_client_name));
}

// Forgets the sign-in on this machine without asking the service: the token file, the client's
// token and the account shown. Conversations and the typed text stay. A file that cannot be
// removed is not reported.
void quib_sign_out_locally(QuibPanel& panel) {
  if (panel.token_path) {
    std::error_code ec;
    std::filesystem::remove(*panel.token_path, ec);
  }
  if (panel.worker) replace_client(panel, q::with_token(panel.worker->client, std::nullopt));
  panel.sign_in = sign_in::SignedOut{};
  panel.me.reset();
}

void quib_sign_out(QuibPanel& panel) {
  // The logout job is spawned first, while the worker's client still has the token; the local
  // sign-out then takes it away.
  if (panel.worker) (void)q::spawn_quib_logout(*panel.worker);
  quib_sign_out_locally(panel);
}

void apply_quib_message(QuibPanel& panel, QuibJobMessage message) {
  namespace job = q::job;
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, job::Modes>) {
          // An empty list keeps the modes already there, so `panel.modes.front()` stays valid.
          if (!m.modes.empty()) panel.modes = std::move(m.modes);
        } else if constexpr (std::is_same_v<M, job::Account>) {
          // Asked before a sign-out, it would bring the account back into a signed-out panel.
          if (!std::holds_alternative<sign_in::Active>(panel.sign_in)) return;
          panel.me = std::move(m.me);
          // The account may have been read before the last reply was charged, so the balance that
          // reply ended with wins: an answer of 42 after a reply that left 40 shows 40. It is used
          // once, then cleared.
          if (panel.reply_balance) panel.me->balance = *panel.reply_balance;
          panel.reply_balance.reset();
        } else if constexpr (std::is_same_v<M, job::SignInCode>) {
          (void)ui::open_web_link(m.start.verification_uri_complete);
          panel.sign_in = sign_in::Waiting{m.start.user_code, m.start.verification_uri_complete};
        } else if constexpr (std::is_same_v<M, job::SignedIn>) {
          // A failed save does not stop the sign-in: the client gets the token and the panel
          // becomes active. The error is held until the end because the success path clears the
          // notice.
          std::optional<Error> save_error;
          if (panel.token_path) {
            if (auto saved = q::save_quib_sign_in(*panel.token_path, m.token); !saved) save_error = saved.error();
          }
          if (panel.worker) {
            replace_client(panel, q::with_token(panel.worker->client, m.token));
            panel.reply_balance.reset();  // this answer is read after every reply so far
            (void)q::spawn_quib_me(*panel.worker);
          }
          panel.sign_in = sign_in::Active{};
          if (save_error) panel.notice = "Couldn't remember the sign-in: " + save_error->chain();
          else panel.notice.reset();
        } else if constexpr (std::is_same_v<M, job::SignInFailed>) {
          panel.sign_in = sign_in::SignedOut{};
          // Drops the waiting send, so a later sign-in does not send the question by itself; the
          // text stays in the input.
          panel.send_after_sign_in = false;
          panel.notice = std::move(m.text);
        } else if constexpr (std::is_same_v<M, job::ChatEvent>) {
          if (auto* d = std::get_if<q::event::Delta>(&m.event)) {
            if (auto* turns = current_conversation(panel); turns && !turns->empty()) turns->back().content += d->text;
          } else if (auto* done = std::get_if<q::event::Done>(&m.event)) {
            if (auto* turns = current_conversation(panel); turns && !turns->empty()) turns->back().credits = done->credits;
            if (panel.me) panel.me->balance = done->balance;
            // Kept beside `panel.me` because the reply can end before the account has arrived,
            // when there is no balance to update yet.
            panel.reply_balance = done->balance;
          }
        } else if constexpr (std::is_same_v<M, job::ChatFailed>) {
          if (m.error.code == "unauthorized") {
            quib_sign_out_locally(panel);
            panel.notice = "Please sign in again.";
          }
          // Must come before `record_failure`, which writes only to an empty turn. A cut reply
          // gets the message in its text and no failure; one cut before any text gets the failure
          // instead.
          if (m.error.code == q::reply_too_long_code) end_cut_reply(panel, m.error.message);
          record_failure(panel, m.error.code, m.error.message);
        } else if constexpr (std::is_same_v<M, job::ChatFinished>) {
          panel.busy = false;
          // A reply that ended without a word says so, rather than stay an empty bubble.
          if (auto* turns = current_conversation(panel); turns && !turns->empty()) {
            ChatTurn& last = turns->back();
            const bool stopped = panel.cancel && panel.cancel->load();
            // A failure already recorded by ChatFailed is kept. White space counts as no text, so
            // a reply of only spaces and a line break is reported as empty.
            if (last.role == ChatRole::Assistant && !last.failure && trim_white_space(last.content).empty())
              last.failure = stopped ? std::pair{std::string("stopped"), std::string("Stopped before Quib wrote anything.")}
                                     : std::pair{std::string("empty_reply"),
                                                 std::string("Quib's reply ended without any text. Try again.")};
          }
        } else if constexpr (std::is_same_v<M, job::AccountFailed>) {
          // Being offline only sets a notice and keeps the token, while a refused token signs the
          // panel out. Other codes change nothing here.
          if (m.error.code == "network") panel.notice = m.error.message;
          else if (m.error.code == "unauthorized") quib_sign_out_locally(panel);
        } else if constexpr (std::is_same_v<M, job::ServiceAddress>) {
          // Setting `online` below is also what lets a waiting `auto_ask` question go out.
          if (panel.worker) replace_client(panel, q::with_base(panel.worker->client, m.base_url));
          panel.online = true;
        }
      },
      message);
}

void start_quib_chat(QuibPanel& panel, EditorState& state) {
  const std::string text(trim_white_space(panel.input));
  // Tested before the input is cleared, so text entered while a reply is running stays in the box.
  if (text.empty() || panel.busy) return;
  panel.input.clear();
  std::optional<std::string> context = panel.share_scene ? build_assistant_context(state) : std::nullopt;
  context = with_style_preference(std::move(context), panel.friendly);
  std::vector<ChatTurn>& turns = panel.conversations[panel.mode];
  turns.push_back(ChatTurn{std::nullopt, text, std::nullopt, ChatRole::User});
  // The history is built before the empty reply turn is added, so the request ends with the user's
  // question.
  std::vector<ChatMessage> messages = turn_history(turns);
  // This empty turn is where the reply's pieces are appended, and its being empty is how a failure
  // finds its place.
  turns.push_back(ChatTurn{std::nullopt, "", std::nullopt, ChatRole::Assistant});
  panel.busy = true;
  // Each chat gets its own flag, shared with its job, so a stop meant for an earlier chat cannot
  // end this one.
  panel.cancel = std::make_shared<std::atomic<bool>>(false);
  q::ChatRequest request{panel.mode, std::move(messages), std::move(context), true};
  // A chat that cannot start would leave the panel busy for good: it ends here instead,
  // with the reason on the empty reply.
  Result<void> started = panel.worker ? q::spawn_quib_chat(*panel.worker, std::move(request), panel.cancel)
                                      : Result<void>(fail("the assistant is not ready"));
  if (!started) {
    panel.busy = false;
    turns.back().failure = std::pair{std::string("start_failed"),
                                     "Quib couldn't start the chat (" + started.error().chain() + "). Try again."};
  }
}

void quib_panel_update(EditorState& state, QuibPanel& panel) {
  panel.friendly = friendly_style(state);
  // Plain style shows no faces, so the cached ones are dropped; returning to the friendly style
  // decodes them again.
  if (!panel.friendly && !panel.faces.empty()) panel.faces.clear();
  if (!panel.worker) build_worker(panel);
  // The queue is emptied before anything is applied, so a message that arrives while these are
  // handled waits for the next frame.
  std::vector<QuibJobMessage> arrived;
  while (auto m = panel.worker->receiver.try_recv()) arrived.push_back(std::move(*m));
  for (QuibJobMessage& m : arrived) apply_quib_message(panel, std::move(m));
  // Answers come from the worker rather than from user input, so a frame is asked for every 0.06
  // s, about 16 a second, to pick them up.
  if (panel.busy || std::holds_alternative<sign_in::Waiting>(panel.sign_in))
    if (ui::UiContext* ctx = ui::current_ui()) ui::request_repaint_after(*ctx, 0.06);
  const ModeInfo mode = current_quib_mode(panel);
  // ImGui reads a child height of 0 as "all the space left" and a negative one as an offset from
  // the bottom, so the height is kept at 1 or more.
  const float height = std::max(std::floor(ImGui::GetContentRegionAvail().y) - 2, 1.0f);
  quib_panel_layout(state, panel, mode, height);
}

// Lists node titles in the order control flows, walking depth first from each event node. An event
// 2 linked to the "exec" pin of node 5, beside an unlinked node 7, gives both titles joined by
// arrows and then "+1 value node".
std::string diagram_flow_chain(const diagram::Graph& graph, const gamedata::GameData& data) {
  std::vector<std::uint32_t> events;
  for (const diagram::Node& n : graph.nodes)
    if (n.kind.index() < 6) events.push_back(n.id);
  // Starting in id order makes the text independent of the order in which the graph stores its
  // nodes.
  std::sort(events.begin(), events.end());
  std::vector<std::uint32_t> visited_order;
  std::set<std::uint32_t> visited;
  for (std::uint32_t start : events) {
    std::vector<std::uint32_t> stack{start};
    while (!stack.empty()) {
      std::uint32_t id = stack.back();
      stack.pop_back();
      // The visited set is shared by all starts, so a node reached from two events is listed once,
      // and a loop in the links ends here.
      if (!visited.insert(id).second) continue;
      visited_order.push_back(id);
      std::vector<std::uint32_t> next;
      for (const diagram::Link& l : graph.links)
        if (l.from.node == id && l.to.pin == "exec") next.push_back(l.to.node);
      // Pushed in reverse because the stack gives back the last one first: targets 5 and 6 are
      // pushed as 6, 5, so 5 and all it leads to come before 6.
      for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(*it);
    }
  }
  std::vector<std::string> parts = node_titles_for_ids(visited_order, graph.nodes, data);
  std::size_t unvisited = 0;
  for (const diagram::Node& n : graph.nodes) unvisited += !visited.contains(n.id);
  if (unvisited) parts.push_back(fmt::format("+{} value node{}", unvisited, unvisited == 1 ? "" : "s"));
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += "  \xE2\x86\x92  ";
    out += parts[i];
  }
  return out;
}

}  // namespace zub::editor::quib
