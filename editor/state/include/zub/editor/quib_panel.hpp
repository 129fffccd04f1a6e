#pragma once
// The assistant panel's state: one member of the editor state, touched only on the
// UI thread. The panel library (editor/quib) draws it and applies the jobs' messages;
// the console and the start options hand it a question with ask_quib.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zub/preview/content.hpp"
#include "zub/quib/chat.hpp"
#include "zub/quib/jobs.hpp"
#include "zub/quib/modes.hpp"

namespace zub::editor {

using ::zub::quib::ChatMessage;
using ::zub::quib::ChatRole;

namespace sign_in {
struct SignedOut {
  friend bool operator==(const SignedOut&, const SignedOut&) = default;
};
// A device-code sign-in has begun: the user approves `user_code` on `approval_url`.
struct Waiting {
  std::string user_code;
  std::string approval_url;
  friend bool operator==(const Waiting&, const Waiting&) = default;
};
struct Active {
  friend bool operator==(const Active&, const Active&) = default;
};
}  // namespace sign_in
using SignInState = std::variant<sign_in::SignedOut, sign_in::Waiting, sign_in::Active>;

// One message of a conversation.
struct ChatTurn {
  std::optional<std::int64_t> credits;  // the reply's Done figure; assistant turns only
  std::string content;
  // The error (code, message) that ended the reply while the turn was still empty.
  std::optional<std::pair<std::string, std::string>> failure;
  ChatRole role = ChatRole::User;
  friend bool operator==(const ChatTurn&, const ChatTurn&) = default;
};

// What the panel made of the conversations' replies for drawing them (their blocks,
// checks and measured pieces), kept between frames; the panel library defines it.
struct QuibViews;

struct QuibPanel {
  std::optional<::zub::quib::QuibWorker> worker;  // built on the first drawn frame
  std::vector<::zub::quib::ModeInfo> modes = ::zub::quib::quib_builtin_modes();  // never empty
  std::string mode = "buddy";
  std::string input;
  std::optional<std::filesystem::path> token_path;
  std::optional<::zub::quib::Me> me;
  // The balance a reply ended with while an account answer was on its way: that answer
  // may have been read before the reply was charged.
  std::optional<::zub::quib::Balance> reply_balance;
  std::optional<std::string> notice;
  SignInState sign_in;
  std::map<std::string, std::vector<ChatTurn>> conversations;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::map<std::string, preview::PreviewTexture> faces;  // by mood, while the friendly style holds
  bool busy = false;
  bool friendly = true;
  bool share_scene = true;
  bool focus_input = false;
  bool online = false;
  bool send_after_sign_in = false;
  bool auto_ask = false;
  // Adjusts the worker as the first frame builds it (tests give it their clock).
  std::function<void(::zub::quib::QuibWorker&)> prepare_worker;
  std::shared_ptr<QuibViews> views;  // made by the first frame that draws a conversation
};

QuibPanel new_quib_panel();
// Sets the mode, replaces the input by the text and asks for the input's focus; sends nothing.
void ask_quib(QuibPanel& panel, std::string_view mode, std::string_view text);
// The turns that carry text and no failure, as the request's messages.
std::vector<ChatMessage> turn_history(const std::vector<ChatTurn>& conversation);

}  // namespace zub::editor
