#include "zub/editor/shell/native_torvel_host.hpp"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <system_error>

#include "zub/core/text.hpp"
#include "zub/core/thread.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/platform/platform.hpp"
#include "zub/torvel/manifest.hpp"
#include "zub/torvel/native_trust.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

constexpr const char* failure_title = "Torvel editor could not start";

struct Library {
  void* handle = nullptr;
  ~Library() {
    if (handle) ::dlclose(handle);
  }
};

std::string dl_error() {
  const char* e = ::dlerror();
  return e ? e : "unknown error";
}

Result<int> run_verified(const fs::path& canonical, const torvel::VerifiedNative& verified,
                         const NativeTorvelHost& host) {
  const std::string& path = canonical.native();
  if (!is_valid_utf8(path)) return fail("project path is not UTF-8");
  Library library;
  library.handle = ::dlopen(verified.library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library.handle) return std::unexpected(Error(dl_error()).context("loading native Torvel library"));
  ::dlerror();
  void* symbol = ::dlsym(library.handle, std::string(torvel_editor_entry_point).c_str());
  if (!symbol) return std::unexpected(Error(dl_error()).context("Torvel editor entry point is missing"));
  auto entry = reinterpret_cast<TorvelEditorMain>(symbol);
  const int status = entry(path.c_str());
  if (status != 0) return fail("Torvel editor exited with status {}", status);
  return 0;
}

Result<int> host_steps(std::span<const std::string> args, const NativeTorvelHost& host) {
  if (args.size() != 2) return fail("Expected a project and Torvel ID");
  std::error_code ec;
  const fs::path canonical = fs::canonical(args[0], ec);
  if (ec) return std::unexpected(Error(ec.message()).context("opening project"));
  if (!fs::is_regular_file(canonical / "zub.project", ec)) return fail("Not a Zub project");
  if (!is_valid_utf8(args[1])) return fail("Torvel ID is not UTF-8");
  if (!host.verify) return fail("native Torvels can't be verified here");
  // The user is asked before the package is unpacked; a No ends the host quietly.
  bool declined = false;
  auto verified = host.verify(canonical, args[1], [&](const torvel::VerifiedNative& v) -> Result<void> {
    if (accept_native_package(v, host.dialogs.confirm)) return {};
    declined = true;
    return fail("declined");
  });
  if (!verified && declined) return 0;
  // The record, and with it the verified copy, lives until the host returns.
  if (!verified) return std::unexpected(std::move(verified.error()));
  return run_verified(canonical, *verified, host);
}

}  // namespace

std::optional<bool> sdl_confirm_box(std::string_view title, std::string_view text) {
  const std::string t(title), m = wrap_box_text(text);
  const SDL_MessageBoxButtonData buttons[] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
  };
  const SDL_MessageBoxData data{SDL_MESSAGEBOX_WARNING, nullptr, t.c_str(), m.c_str(), 2, buttons, nullptr};
  int pressed = 0;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return std::nullopt;
  return pressed == 1;
}

std::optional<NativeTrustQuestion>& native_trust_question() {
  static std::optional<NativeTrustQuestion> question;
  return question;
}

void remember_native_package(std::string_view id, std::string_view sha256) {
  // Not remembering only means the same question next time.
  if (auto settings = platform::settings_dir())
    (void)torvel::remember_accepted_package(*settings, std::string(id), std::string(sha256));
}

NativeHostDialogs sdl_native_host_dialogs() {
  return {
      // The host has no window of its own: a box that cannot be shown counts as No.
      .confirm = [](std::string_view title, std::string_view text) { return sdl_confirm_box(title, text).value_or(false); },
      .show_error =
          [](std::string_view title, std::string_view text) {
            const std::string t(title), m(text);
            std::fprintf(stderr, "zub-editor: %s\n", m.c_str());
            SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, t.c_str(), wrap_box_text(m).c_str(), nullptr);
          },
  };
}

std::string native_host_prompt(const torvel::VerifiedNative& v) {
  // Every part of it but our own words comes from the project: shown as data, so no
  // line of a key id can pass for the box's own.
  const std::string_view where =
      v.trusted ? "Its signature was verified, but the publisher identity is not independently authenticated by "
                  "this prompt."
                : "Its publisher key came with the project, not from the registry: the signature shows only that "
                  "the package is unchanged since that key signed it, not who holds the key.";
  return fmt::format(
      "Run native code from {} {}?\n\nThis code has full access to your computer and project. {} Only continue "
      "if you trust the publisher and have verified this key fingerprint.\n\nKey ID: {}\nKey SHA-256: {}\n"
      "Package SHA-256: {}",
      shown_as_data(v.id, native_prompt_field_limit), shown_as_data(v.version, native_prompt_field_limit), where,
      shown_as_data(v.key_id, native_prompt_field_limit), shown_as_data(v.key_sha256, native_prompt_field_limit),
      shown_as_data(v.sha256, native_prompt_field_limit));
}

bool accept_native_package(const torvel::VerifiedNative& verified,
                           const std::function<bool(std::string_view, std::string_view)>& confirm) {
  if (!confirm || !confirm(native_host_prompt_title, native_host_prompt(verified))) return false;
  if (!verified.trusted) remember_native_package(verified.id, verified.sha256);
  return true;
}

std::string wrap_box_text(std::string_view text, std::size_t columns) {
  std::string out;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (line.size() > columns) {
      std::size_t cut = line.rfind(' ', columns);
      if (cut == std::string_view::npos || cut == 0) {
        // A word longer than a line (a key id without spaces) is broken inside.
        cut = utf8_cut(line, columns);
        out.append(line.substr(0, cut)).push_back('\n');
        line.remove_prefix(cut);
        continue;
      }
      out.append(line.substr(0, cut)).push_back('\n');
      line.remove_prefix(cut + 1);
    }
    out.append(line);
    if (end == text.size()) break;
    out.push_back('\n');
    start = end + 1;
  }
  return out;
}

int run_native_torvel_host(std::span<const std::string> args, const NativeTorvelHost& host) {
  auto status = host_steps(args, host);
  if (status) return *status;
  if (host.dialogs.show_error) host.dialogs.show_error(failure_title, status.error().chain());
  return 1;
}

Result<void> start_native_torvel_host(const fs::path& project_folder, std::string_view id) {
  if (auto ok = torvel::check_torvel_id(id); !ok) return ok;
  auto program = platform::executable_path();
  if (!program) return fail("the editor's own program file is unknown");
  platform::Command command{
      .program = *program,
      .args = {"--native-torvel-host", project_folder.string(), std::string(id)},
      .env = {{"ZUB_TORVEL_THEME", ui::light_theme() ? "light" : "dark"}},
  };
  if (auto settings = platform::settings_dir()) command.env.emplace_back("ZUB_TORVEL_CONFIG_DIR", settings->string());
  auto process = platform::spawn(command);
  if (!process) return std::unexpected(std::move(process.error()).context("starting the native Torvel host"));
  auto shared = std::make_shared<platform::Process>(std::move(*process));
  auto waiting = core::spawn_named_thread("zub-torvel-host", [shared] { wait_native_torvel_host(std::move(*shared)); });
  // Without the waiter the Process still reaps the child in the background.
  (void)waiting;
  return {};
}

StartNativeHostFn& native_host_starter() {
  static StartNativeHostFn starter = start_native_torvel_host;
  return starter;
}

void wait_native_torvel_host(platform::Process host) {
  host.close_stdin();
  (void)host.wait();
}

}  // namespace zub::editor
