#pragma once
// The editor run as the host of one native Torvel's editor
// (`zub-editor --native-torvel-host <project> <torvel id>`), and its start from the
// running editor. The host verifies the Torvel again, asks the user, loads the
// library from the verified temporary copy and calls `zub_torvel_editor_main_v1`.

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/platform/process.hpp"
#include "zub/torvel/native.hpp"

namespace zub::editor {

// The entry point a native Torvel editor library exports with C linkage.
using TorvelEditorMain = int (*)(const char* project_path);
inline constexpr std::string_view torvel_editor_entry_point = "zub_torvel_editor_main_v1";

// The host's only user interface besides the Torvel's editor: two message boxes.
// The defaults are SDL's; a box that cannot be shown counts as No.
struct NativeHostDialogs {
  // The warning with Yes and No; true for Yes.
  std::function<bool(std::string_view title, std::string_view text)> confirm;
  // The error with OK.
  std::function<void(std::string_view title, std::string_view text)> show_error;
};
NativeHostDialogs sdl_native_host_dialogs();

// SDL's Yes/No box: nothing when it cannot be shown (no display, no fonts for it).
std::optional<bool> sdl_confirm_box(std::string_view title, std::string_view text);

// The native-code question asked in the editor's window where the system's box could
// not be shown (UI thread only): the box's text, and the package a Yes accepts.
struct NativeTrustQuestion {
  std::string text;
  std::string id;
  std::string sha256;
  bool answered_yes = false;  // set by the card; whoever asked takes it and tries again
};
std::optional<NativeTrustQuestion>& native_trust_question();

// Remembers a Yes to this very package in the settings folder, so it counts as accepted.
void remember_native_package(std::string_view id, std::string_view sha256);

struct NativeTorvelHost {
  // Asks `ask` before anything is unpacked (torvel::NativeAsk).
  std::function<Result<torvel::VerifiedNative>(const std::filesystem::path& canonical_project, std::string_view id,
                                               const torvel::NativeAsk& ask)>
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

// `args`: exactly the project folder and the Torvel id. 0 after the editor returned 0
// or when the user declines; 1 after any failure, shown in the error box.
int run_native_torvel_host(std::span<const std::string> args, const NativeTorvelHost& host = {});

// Starts `<this program> --native-torvel-host <project> <id>` with ZUB_TORVEL_THEME
// ("light" or "dark") and ZUB_TORVEL_CONFIG_DIR (the settings folder, when there is
// one), and a detached thread that waits for it.
Result<void> start_native_torvel_host(const std::filesystem::path& project_folder, std::string_view id);

// What the Shaders button calls to start a host (UI thread only): start_native_torvel_host,
// unless a test puts a recorder here so that no second program starts.
using StartNativeHostFn = std::function<Result<void>(const std::filesystem::path& project, std::string_view id)>;
StartNativeHostFn& native_host_starter();

// Closes the host's input, waits for it without a time limit and lets it go; the
// outcome is not looked at.
void wait_native_torvel_host(platform::Process host);

}  // namespace zub::editor
