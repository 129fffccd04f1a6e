#pragma once
// The editor run as the host of one native Torvel's editor
// (`zub-editor --native-torvel-host <project> <torvel id>`), and its start from the
// running editor. The host verifies the Torvel again, asks the user, loads the
// library from the verified temporary copy and calls `zub_torvel_editor_main_v1`.

#include <filesystem>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/platform/process.hpp"
#include "zub/torvel/native.hpp"

namespace zub::editor {

// The entry point a native Torvel editor library exports with C linkage.
using TorvelEditorMain = int (*)(const char* project_path);
inline constexpr std::string_view torvel_editor_entry_point = "zub_torvel_editor_main_v1";

// The host's only user interface besides the Torvel's editor: two message boxes, and
// the editor that started it. The defaults are SDL's boxes; where the question's box
// cannot be shown, the editor is asked (ask_editor_over_pipes), and without an editor
// that listens it counts as No.
struct NativeHostDialogs {
  // The warning with Yes and No; true for Yes, nothing when it could not be shown.
  std::function<std::optional<bool>(std::string_view title, std::string_view text)> confirm;
  // The question put to the editor, which shows it in its window; nothing when no
  // editor listens.
  std::function<std::optional<bool>(const torvel::VerifiedNative& verified)> ask_editor;
  // The error with OK.
  std::function<void(std::string_view title, std::string_view text)> show_error;
};
NativeHostDialogs sdl_native_host_dialogs();

// SDL's Yes/No box: nothing when it cannot be shown (no display, no fonts for it).
std::optional<bool> sdl_confirm_box(std::string_view title, std::string_view text);

// A native-code question someone waits on, from any thread: a check of this editor or
// a native host process. The window's card answers it where no box can be shown.
class NativeQuestion {
 public:
  explicit NativeQuestion(std::string text) : text_(std::move(text)) {}
  const std::string& text() const { return text_; }
  void answer(bool yes);
  // Not answered yet, and its asker still waits.
  bool open() const;
  // The answer if one comes within `limit`; the question stays open otherwise.
  std::optional<bool> answer_within(std::chrono::milliseconds limit);
  // The asker no longer waits: the card drops the question.
  void withdraw();
  // The answer; blocks until one is given or `stop` is asked for (then none, and the
  // question is withdrawn).
  std::optional<bool> wait(std::stop_token stop);

 private:
  std::string text_;
  mutable std::mutex mutex_;
  std::condition_variable_any answered_;
  std::optional<bool> answer_;
  bool withdrawn_ = false;
};
// Puts the question on the window's card, after those already waiting (any thread).
void ask_in_window(const std::shared_ptr<NativeQuestion>& question);
// The oldest open question, the one the card shows; none when none waits.
std::shared_ptr<NativeQuestion> question_for_window();

// Remembers a Yes to this very package in the settings folder, so it counts as accepted.
void remember_native_package(std::string_view id, std::string_view sha256);

struct NativeTorvelHost {
  // Asks `ask` before anything is unpacked (torvel::NativeAsk).
  std::function<Result<torvel::VerifiedNative>(const std::filesystem::path& canonical_project, std::string_view id,
                                               const torvel::NativeAsk& ask, std::stop_token stop)>
      verify = torvel::verify_native_torvel_asking;
  NativeHostDialogs dialogs = sdl_native_host_dialogs();
};

// The confirmation's text: the id, version, key id, key fingerprint and package digest,
// each shown as data and at most this many characters, and where the key came from.
inline constexpr std::size_t native_prompt_field_limit = 80;
std::string native_host_prompt(const torvel::VerifiedNative& verified);
inline constexpr std::string_view native_host_prompt_title = "Run native Torvel editor?";

// Asks `confirm` with the confirmation's title and text; a Yes to a package the user
// did not trust yet is remembered in the settings folder, so it counts as accepted
// from then on. False for No, or without a box to ask with.
bool accept_native_package(const torvel::VerifiedNative& verified,
                           const std::function<bool(std::string_view title, std::string_view text)>& confirm);

// A message box's text with every line longer than `columns` broken at spaces (inside
// a word longer than a line), so the box stays narrower than the screen (SDL sizes it
// to its longest line).
std::string wrap_box_text(std::string_view text, std::size_t columns = 96);

// The host's side of the editor's channel, used where the host's box cannot be shown:
// a host the editor started (ZUB_TORVEL_ASK_EDITOR=1) writes the question's fields as
// one line on its standard output and reads "yes" or "no" on its standard input.
// Nothing for a host started otherwise.
std::optional<bool> ask_editor_over_pipes(const torvel::VerifiedNative& verified);
// The question's fields from a line the host wrote ("zub-native-question {...}");
// none when the line is no such question.
std::optional<torvel::VerifiedNative> read_native_host_question(std::string_view line);

// `args`: exactly the project folder and the Torvel id. 0 after the editor returned 0
// or when the user declines; 1 after any failure, shown in the error box.
int run_native_torvel_host(std::span<const std::string> args, const NativeTorvelHost& host = {});

// Starts `<this program> --native-torvel-host <project> <id>` (or `program`'s) with
// ZUB_TORVEL_THEME ("light" or "dark"), ZUB_TORVEL_CONFIG_DIR (the settings folder,
// when there is one) and ZUB_TORVEL_ASK_EDITOR, and a detached thread that serves it
// (serve_native_torvel_host).
Result<void> start_native_torvel_host(const std::filesystem::path& project_folder, std::string_view id,
                                      const std::optional<std::filesystem::path>& program = std::nullopt);

// What the Shaders button calls to start a host (UI thread only): start_native_torvel_host,
// unless a test puts a recorder here so that no second program starts.
using StartNativeHostFn = std::function<Result<void>(const std::filesystem::path& project, std::string_view id)>;
StartNativeHostFn& native_host_starter();

// The editor's side of the host's channel: a question on the host's first line of
// output goes to the window's card (its fields shown as data, as the editor's own
// question shows them) and the answer back; the rest of the host's output is passed
// on to the editor's. Then it waits for the host without a time limit; the outcome is
// not looked at.
void serve_native_torvel_host(platform::Process host);

}  // namespace zub::editor
