#include "zub/editor/shell/native_torvel_host.hpp"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "zub/core/text.hpp"
#include "zub/core/thread.hpp"
#include "zub/json/reader.hpp"
#include "zub/json/writer.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/platform/platform.hpp"
#include "zub/torvel/manifest.hpp"
#include "zub/torvel/native_trust.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

constexpr const char* failure_title = "Torvel editor could not start";

// Opened never to be unmapped: the Torvel's code may leave threads of its own running
// after its entry returns, and its letting go only drops the handle.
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

bool host_accepts(const torvel::VerifiedNative& v, const NativeHostDialogs& dialogs);

Result<int> run_verified(const fs::path& canonical, const torvel::VerifiedNative& verified) {
  const std::string& path = canonical.native();
  if (!is_valid_utf8(path)) return fail("project path is not UTF-8");
  Library library;
  library.handle = ::dlopen(verified.library.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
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
  auto verified = host.verify(
      canonical, args[1],
      [&](const torvel::VerifiedNative& v) -> Result<void> {
        if (host_accepts(v, host.dialogs)) return {};
        declined = true;
        return fail("declined");
      },
      {});
  if (!verified && declined) return 0;
  // The record, and with it the verified copy, lives until the host returns.
  if (!verified) return std::unexpected(std::move(verified.error()));
  return run_verified(canonical, *verified);
}

}  // namespace

std::optional<bool> sdl_confirm_box(std::string_view title, std::string_view text) {
  const std::string t(title), m = wrap_box_text(text);
  // The box can come up by itself while the user types: Enter and Escape answer No, and
  // only the Yes button answers Yes.
  const SDL_MessageBoxButtonData buttons[] = {
      {0, 1, "Yes"},
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
  };
  const SDL_MessageBoxData data{SDL_MESSAGEBOX_WARNING, nullptr, t.c_str(), m.c_str(), 2, buttons, nullptr};
  int pressed = 0;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) return std::nullopt;
  return pressed == 1;
}

void NativeQuestion::answer(bool yes) {
  std::lock_guard hold(mutex_);
  if (answer_ || withdrawn_) return;
  answer_ = yes;
  answered_.notify_all();
}

bool NativeQuestion::open() const {
  std::lock_guard hold(mutex_);
  return !answer_ && !withdrawn_;
}

std::optional<bool> NativeQuestion::answer_within(std::chrono::milliseconds limit) {
  std::unique_lock hold(mutex_);
  answered_.wait_for(hold, limit, [this] { return answer_.has_value(); });
  return answer_;
}

void NativeQuestion::withdraw() {
  std::lock_guard hold(mutex_);
  if (!answer_) withdrawn_ = true;
}

std::optional<bool> NativeQuestion::wait(std::stop_token stop) {
  std::unique_lock hold(mutex_);
  answered_.wait(hold, stop, [this] { return answer_.has_value(); });
  if (!answer_) withdrawn_ = true;
  return answer_;
}

namespace {

struct WindowQuestions {
  std::mutex mutex;
  std::vector<std::weak_ptr<NativeQuestion>> waiting;  // oldest first
};
WindowQuestions& window_questions() {
  static WindowQuestions questions;
  return questions;
}

}  // namespace

void ask_in_window(const std::shared_ptr<NativeQuestion>& question) {
  WindowQuestions& q = window_questions();
  std::lock_guard hold(q.mutex);
  q.waiting.push_back(question);
}

std::shared_ptr<NativeQuestion> question_for_window() {
  WindowQuestions& q = window_questions();
  std::lock_guard hold(q.mutex);
  // Answered ones and those whose askers gave up leave the list.
  std::erase_if(q.waiting, [](const std::weak_ptr<NativeQuestion>& w) {
    auto held = w.lock();
    return !held || !held->open();
  });
  return q.waiting.empty() ? nullptr : q.waiting.front().lock();
}

void remember_native_package(std::string_view id, std::string_view sha256) {
  // Not remembering only means the same question next time.
  if (auto settings = platform::settings_dir())
    (void)torvel::remember_accepted_package(*settings, std::string(id), std::string(sha256));
}

NativeHostDialogs sdl_native_host_dialogs() {
  return {
      .confirm = sdl_confirm_box,
      .ask_editor = ask_editor_over_pipes,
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

namespace {

constexpr std::string_view question_prefix = "zub-native-question ";
constexpr const char* ask_editor_variable = "ZUB_TORVEL_ASK_EDITOR";
// A line of the question's fields, with room for what shown_as_data keeps of each.
constexpr std::size_t max_question_line = 64 << 10;

// The host's question: the box, else the editor; No without either.
bool host_accepts(const torvel::VerifiedNative& v, const NativeHostDialogs& dialogs) {
  return accept_native_package(v, [&](std::string_view title, std::string_view text) {
    std::optional<bool> answer;
    if (dialogs.confirm) answer = dialogs.confirm(title, text);
    if (!answer && dialogs.ask_editor) answer = dialogs.ask_editor(v);
    return answer == true;
  });
}

}  // namespace

std::optional<torvel::VerifiedNative> read_native_host_question(std::string_view line) {
  if (!line.starts_with(question_prefix)) return std::nullopt;
  auto parsed = json::parse(line.substr(question_prefix.size()));
  if (!parsed || !parsed->is_object()) return std::nullopt;
  torvel::VerifiedNative v;
  const std::pair<const char*, std::string*> texts[] = {
      {"id", &v.id}, {"version", &v.version}, {"key_id", &v.key_id}, {"key_sha256", &v.key_sha256}, {"sha256", &v.sha256}};
  for (const auto& [key, field] : texts) {
    const json::Value* value = parsed->find(key);
    if (!value || !value->is_string()) return std::nullopt;
    *field = value->as_string();
  }
  const json::Value* trusted = parsed->find("trusted");
  if (!trusted || !trusted->is_bool()) return std::nullopt;
  v.trusted = trusted->as_bool();
  return v;
}

namespace {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::optional<bool> ask_editor_over_pipes(const torvel::VerifiedNative& v) {
  const char* asked = std::getenv(ask_editor_variable);
  if (!asked || std::string_view(asked) != "1") return std::nullopt;
  // Each cut to a little more than the question shows, so the line stays within what
  // the editor reads; the editor shows them as data.
  const auto bounded = [](std::string_view text) {
    std::string out = utf8_lossy(text);
    out.resize(utf8_cut(out, 4 * native_prompt_field_limit + 4));
    return out;
  };
  json::Object fields;
  fields["id"] = bounded(v.id);
  fields["version"] = bounded(v.version);
  fields["key_id"] = bounded(v.key_id);
  fields["key_sha256"] = bounded(v.key_sha256);
  fields["sha256"] = bounded(v.sha256);
  fields["trusted"] = v.trusted;
  const std::string line = std::string(question_prefix) + json::to_string(json::Value(std::move(fields)), json::Layout::Compact) + "\n";
  if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0) return std::nullopt;
  std::string answer;
  for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n' && answer.size() < 8;) answer.push_back(char(c));
  return answer == "yes";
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
  // The editor that started this host passes its output on; once that editor is gone a
  // write fails instead of ending the Torvel's editor.
  if (const char* asked = std::getenv(ask_editor_variable); asked && std::string_view(asked) == "1")
    std::signal(SIGPIPE, SIG_IGN);
  auto status = host_steps(args, host);
  if (status) return *status;
  if (host.dialogs.show_error) host.dialogs.show_error(failure_title, status.error().chain());
  return 1;
}

Result<void> start_native_torvel_host(const fs::path& project_folder, std::string_view id,
                                      const std::optional<fs::path>& program) {
  if (auto ok = torvel::check_torvel_id(id); !ok) return ok;
  auto own = program ? std::optional<fs::path>(*program) : platform::executable_path();
  if (!own) return fail("the editor's own program file is unknown");
  platform::Command command{
      .program = *own,
      .args = {"--native-torvel-host", project_folder.string(), std::string(id)},
      .env = {{"ZUB_TORVEL_THEME", ui::light_theme() ? "light" : "dark"}, {ask_editor_variable, "1"}},
      .in = platform::Stdio::pipe,
      .out = platform::Stdio::pipe,
  };
  if (auto settings = platform::settings_dir()) command.env.emplace_back("ZUB_TORVEL_CONFIG_DIR", settings->string());
  auto process = platform::spawn(command);
  if (!process) return std::unexpected(std::move(process.error()).context("starting the native Torvel host"));
  auto shared = std::make_shared<platform::Process>(std::move(*process));
  auto serving = core::spawn_named_thread("zub-torvel-host", [shared] { serve_native_torvel_host(std::move(*shared)); });
  // Without the thread the Process still reaps the child in the background; the host
  // reads the end of its input as No.
  (void)serving;
  return {};
}

StartNativeHostFn& native_host_starter() {
  static StartNativeHostFn starter = [](const fs::path& project, std::string_view id) {
    return start_native_torvel_host(project, id);
  };
  return starter;
}

void serve_native_torvel_host(platform::Process host) {
  // A host gone before the answer is written must not end the editor.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  platform::Process::Pipes pipes = host.take_pipes();
  std::string first;
  char piece[4096];
  ssize_t n = 0;
  // The host's first line, which may be its question.
  while (pipes.out >= 0 && first.find('\n') == std::string::npos && first.size() <= max_question_line) {
    n = ::read(pipes.out, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    first.append(piece, static_cast<std::size_t>(n));
  }
  const std::size_t end = first.find('\n');
  std::optional<torvel::VerifiedNative> asked;
  if (end != std::string::npos) asked = read_native_host_question(std::string_view(first).substr(0, end));
  if (asked) {
    first.erase(0, end + 1);
    auto question = std::make_shared<NativeQuestion>(native_host_prompt(*asked));
    ask_in_window(question);
    std::optional<bool> answer;
    while (!(answer = question->answer_within(std::chrono::milliseconds(250)))) {
      auto ended = host.has_ended();
      if (!ended || *ended) break;
    }
    question->withdraw();
    if (pipes.in >= 0) write_all(pipes.in, answer == true ? "yes\n" : "no\n");
  }
  if (pipes.in >= 0) ::close(pipes.in);
  // The rest is the host's own output, and the Torvel's.
  write_all(STDOUT_FILENO, first);
  while (pipes.out >= 0) {
    n = ::read(pipes.out, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    write_all(STDOUT_FILENO, std::string_view(piece, static_cast<std::size_t>(n)));
  }
  if (pipes.out >= 0) ::close(pipes.out);
  if (pipes.err >= 0) ::close(pipes.err);
  (void)host.wait();
}

}  // namespace zub::editor
