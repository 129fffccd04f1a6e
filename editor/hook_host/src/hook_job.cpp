// A Hook job: its preparation on the UI thread, the runner on the job's thread, and
// the job thread that always ends with the final record.

#include "zub/editor/hook_host/hook_job.hpp"

#include <cstdio>
#include <fstream>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <pthread.h>
#include <unistd.h>

#include "zub/core/text.hpp"
#include "zub/editor/bounded_read.hpp"
#include "zub/editor/export/export_game.hpp"
#include "zub/editor/export/player_lookup.hpp"
#include "zub/editor/hook_host/job_threads.hpp"
#include "zub/editor/state.hpp"
#include "zub/json/writer.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/quib/token.hpp"
#include "zub/resource/project_check.hpp"
#include "zub/resource/toml_record.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

constexpr auto exit_poll = std::chrono::milliseconds(10);

// Whole seconds since the epoch, with the fraction cut off: 1.9 s gives 1. A time before the epoch
// gives 0, because casting a negative count to unsigned would turn it into a huge number.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point t) {
  auto since = t.time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

std::uint64_t now_seconds() { return unix_seconds(std::chrono::system_clock::now()); }

// Fills `out` in either case; the result tells whether that text is valid UTF-8, so a caller must
// check it before putting the text into JSON.
bool path_text(const fs::path& p, std::string& out) {
  out = p.string();
  return is_valid_utf8(out);
}

// Names the thread for debuggers; the system keeps 15 bytes of it.
void name_thread(std::thread& t, std::string_view name) {
  std::string cut(name.substr(0, 15));
  pthread_setname_np(t.native_handle(), cut.c_str());
}

// An interrupted job goes to the mirror as "cancelled"; other statuses keep the name the record
// uses.
std::string_view mirror_status_name(JobStatus status) {
  return status == JobStatus::Interrupted ? std::string_view("cancelled") : job_status_name(status);
}

// The exporter, its supervisor and the stop of its readers; a runner that unwinds
// ends the exporter's group so the supervisor can be joined.
struct Supervision {
  std::shared_ptr<SharedChild> child = std::make_shared<SharedChild>();
  std::shared_ptr<InputSlot> input = std::make_shared<InputSlot>();
  // The reader threads are detached and can outlive this object, so they share ownership of the
  // stop instead of pointing into the struct.
  std::shared_ptr<OutputStop> stop = std::make_shared<OutputStop>();
  std::thread supervisor;

  // After a normal run wait_for_exit() has already joined the supervisor, so the first branch runs
  // only when the runner leaves early. If the supervisor never started there is nothing to join
  // and only the input is closed.
  ~Supervision() {
    if (supervisor.joinable()) {
      child->output_closed = true;
      {
        // The lock is released before the join below; holding it there would deadlock if the
        // supervisor needed it to finish.
        std::lock_guard hold(child->lock);
        child->process.kill_group();
      }
      stop->stop();
      supervisor.join();
    }
    input->close();  // the write end stays open until the job is over, unless a cancel closed it
  }

  // Once both readers have ended: the supervisor stops when the exporter has ended,
  // or ends it on a cancel; then the exit status, none when it can't be waited on.
  // Only now is the exporter waited for, so until then its group id stays its own.
  std::optional<int> wait_for_exit() {
    // The flag has to be set before the join, since it tells the supervisor that the output has
    // ended. The lock is taken only after the join, so the supervisor is never waited for while it
    // is held.
    child->output_closed = true;
    supervisor.join();
    std::lock_guard hold(child->lock);
    auto st = child->process.wait();
    if (!st) return std::nullopt;
    return *st;
  }
};

// Carries one job from its builds to its final record. It is good for a single run(), because
// finish() moves the record out.
class Runner {
 public:
  // The job, panel sender, cancel flag and services are held by reference and must outlive the
  // runner; only the record is its own.
  Runner(const PreparedHookJob& job, JobRecord record, Sender<JobMessage>& panel, const CancelFlag& cancel,
         const HookJobServices& services)
      : job_(job), record_(std::move(record)), panel_(panel), cancel_(cancel), services_(services) {
    // The sign-in token is the value that masking removes from events and from the record's final
    // texts. Without a token the list stays empty.
    if (job.sign_in_token) secrets_.push_back(*job.sign_in_token);
  }

  JobRecord run();

 private:
  void start_mirror();
  // Every event goes through here: masked (unless it already is), written to log.txt
  // when it is a log line, sent to the mirror, applied to the record and passed to
  // the panel.
  void handle(hook::Event event, bool masked = false);
  // One line (or piece of a line) from a reader.
  void take_line(ExporterLine line);
  JobRecord finish(JobStatus status, std::string message);
  // Details are set before finish() is called, because finish() masks them and sends the last
  // update.
  JobRecord fail_with(const Error& error, std::string message) {
    record_.details = error.chain();
    return finish(JobStatus::Failed, std::move(message));
  }
  Result<void> write_request(const BuildMap& builds);
  Result<platform::Command> exporter_command() const;
  JobRecord run_exporter(platform::Command command);

  const PreparedHookJob& job_;
  JobRecord record_;
  Sender<JobMessage>& panel_;
  const CancelFlag& cancel_;
  const HookJobServices& services_;
  std::vector<std::string> secrets_;
  // Empty when the job has no mirror, so each send checks it first.
  std::optional<Sender<MirrorMessage>> mirror_;
  // Null until the exporter has started, and also when log.txt can't be opened; log lines then
  // still reach the mirror and the panel.
  std::FILE* log_ = nullptr;
  // Applying events to the runner's record needs these; the record keeps neither.
  std::optional<JobProgress> progress_;
  // Filled by apply_job_event() and emptied right after each event, so a long job doesn't pile its
  // log up here.
  std::deque<std::string> log_lines_;
  // Per stream, for lines that arrive in pieces.
  std::array<hook::LinePieceMasker, 2> maskers_;
  // The last line with text of each stream (masked): what a failed job shows as
  // its details when the exporter said nothing else.
  std::array<std::string, 2> last_words_;
};

// Needs both a sign-in token and a mirror service. Each way this can fall through leaves `mirror_`
// empty, and the job goes on regardless.
void Runner::start_mirror() {
  if (!job_.sign_in_token || !services_.mirror_service) return;
  std::unique_ptr<HookJobService> service = services_.mirror_service(*job_.sign_in_token);
  if (!service) return;
  auto [tx, rx] = make_channel<MirrorMessage>();
  try {
    // std::thread copies the hook name, title and cancel flag into the new thread, so the mirror
    // doesn't depend on the runner staying alive.
    std::thread t(mirror_hook_job, std::move(rx), std::move(service), record_.hook, job_.title,
                  std::string(hook_action_name(job_.action)), cancel_);
    name_thread(t, "zub-hook-mirror");
    t.detach();
    // Set only once the thread runs. If the thread can't start, the sender is dropped here and
    // nothing is queued for a reader that doesn't exist.
    mirror_ = std::move(tx);
  } catch (const std::system_error&) {
    // The job runs without a mirror.
  }
}

void Runner::handle(hook::Event event, bool masked) {
  // Masking comes before the log file, mirror, record and panel see the event, so no copy of it
  // holds a known secret.
  if (!masked) hook::mask_event(event, secrets_);
  if (auto* log = std::get_if<hook::LogEvent>(&event)) {
    if (log_) {
      std::fwrite(log->line.data(), 1, log->line.size(), log_);
      std::fputc('\n', log_);
    }
    if (mirror_) mirror_->send(MirrorLog{log->line});
  } else if (auto* progress = std::get_if<hook::ProgressEvent>(&event)) {
    if (mirror_) {
      RemoteJobUpdate update;
      update.message = progress->message;
      update.fraction = progress->fraction;
      mirror_->send(std::move(update));
    }
  }
  // `log` and `progress` point into the event, and the record reads it too, so it is moved to the
  // panel only as the last step.
  apply_job_event(record_, progress_, log_lines_, event);
  log_lines_.clear();
  panel_.send(JobMessage(std::move(event)));
}

// Stream 0 is the exporter's stderr and stream 1 its stdout. Only a whole line from stdout is
// parsed as an event; stderr and lines that come in pieces are log text.
void Runner::take_line(ExporterLine line) {
  hook::LinePieceMasker& masker = maskers_[line.stream == 0 ? 0 : 1];
  hook::Event event;
  // The last piece of a long line has `continues` false, so inside_line() is what recognises it.
  // For a line in three pieces the flags are true, true, false, and all three go through the
  // masker.
  if (line.continues || masker.inside_line()) {
    // A piece of a longer line is log text, masked with the rest of its line.
    auto text = masker.mask(line.text, line.continues, secrets_);
    // The masker can hold text back, for instance while a secret may be split across two pieces;
    // then there is nothing to pass on yet.
    if (!text) return;
    event = hook::LogEvent{std::move(*text)};
  } else {
    event = line.stream == 1 ? hook::parse_hook_output_line(line.text) : hook::Event(hook::LogEvent{std::move(line.text)});
    // Masked here and not in handle(), because `last_words_` is stored first and may end up in the
    // record's details.
    hook::mask_event(event, secrets_);
  }
  // Blank lines are passed on but don't replace the last words, so a trailing empty line can't
  // wipe out the useful one.
  if (const auto* log = std::get_if<hook::LogEvent>(&event); log && !trim_white_space(log->line).empty())
    last_words_[line.stream == 0 ? 0 : 1] = log->line;
  handle(std::move(event), true);
}

// Closes the job: settles status and message, masks the texts, sends the mirror its last update,
// closes the log and gives the record away. The runner must not be used after it.
JobRecord Runner::finish(JobStatus status, std::string message) {
  // Success never overrides a status the record already has: Succeeded passed in while the record
  // says Failed leaves it Failed. Failed and Cancelled do override.
  if (record_.status == JobStatus::Running || status != JobStatus::Succeeded) record_.status = status;
  // On success a message already in the record wins over the one passed in, so "Done." appears
  // only when the record has none.
  if (status != JobStatus::Succeeded || record_.message.empty()) record_.message = std::move(message);
  // The host's own texts can quote what an exporter printed.
  record_.message = hook::mask_known_values(record_.message, secrets_);
  record_.details = hook::mask_known_values(record_.details, secrets_);
  record_.finished_at = now_seconds();
  if (mirror_) {
    RemoteJobUpdate last;
    last.status = std::string(mirror_status_name(record_.status));
    last.message = record_.message;
    last.platform_build = record_.platform_build;
    mirror_->send(std::move(last));
    // Dropping the sender after the last update closes this end of the channel, so the mirror
    // thread can see that nothing more will come.
    mirror_.reset();
  }
  if (log_) {
    std::fclose(log_);
    log_ = nullptr;
  }
  return std::move(record_);
}

// Writes the request.json that the exporter is told to read. It must succeed before the exporter
// starts, and the work folder must already exist.
Result<void> Runner::write_request(const BuildMap& builds) {
  HookRequest request;
  request.project = job_.project_folder.string();
  request.title = job_.title;
  request.version = job_.version;
  // Cuts the 13-character prefix, so "zub-build-id:abc" is sent as "abc". A marker shorter than
  // the prefix would make substr() throw.
  request.build_id = std::string(build_id_marker().substr(std::string_view("zub-build-id:").size()));
  request.zub_dir = job_.editor_folder.string();
  request.settings = hook_settings_json(job_.settings);
  request.builds = builds;
  request.buildable = job_.buildable;
  request.work_dir = record_.work_dir.string();
  request.out = (record_.work_dir / "out").string();
  // Without a data folder `user_dir` stays empty. A failure to create the folder is ignored here,
  // and its path is sent all the same.
  if (auto data = hook_data_folder(record_.hook)) {
    std::error_code ec;
    fs::create_directories(*data, ec);
    request.user_dir = data->string();
  }
  // Authorization counts only for an upload; a preview with the flag set still sends false.
  request.authorized = job_.action == HookAction::Upload && job_.authorized;
  auto text = hook_request_text(request);
  if (!text) return std::unexpected(std::move(text.error()));
  // Through a fresh sibling: whatever lies at the name already is never written through.
  fs::path file = record_.work_dir / "request.json";
  if (auto ok = platform::replace_file(file, *text); !ok) return fail("writing {}: {}", file.string(), ok.error().message());
  return {};
}

// Checks the Hook's folder and program, then builds the command that run_exporter() spawns. The
// two checks before the open give clearer messages; the open itself decides which file runs.
Result<platform::Command> Runner::exporter_command() const {
  if (!job_.hook.export_command) return fail("the Hook has no exporter");
  const ExportCommand& exporter = *job_.hook.export_command;
  std::error_code ec;
  // symlink_status() looks at the link itself, so a Hook folder that is a symbolic link is
  // refused, even if it leads to a real folder.
  auto folder = fs::symlink_status(exporter.hook_folder, ec);
  if (ec) return std::unexpected(Error("reading the Hook folder", Error(ec.message())));
  if (folder.type() != fs::file_type::directory) return fail("the Hook folder is not trusted");
  fs::path program = exporter.hook_folder / exporter.program;
  auto file = fs::symlink_status(program, ec);
  // A missing file may show up as an error code or as the type not_found; the fallback text covers
  // the case where there is no error code.
  if (ec || file.type() == fs::file_type::not_found)
    return std::unexpected(Error(fmt::format("{} is missing", exporter.program.string()),
                                 Error(ec ? ec.message() : std::string("No such file or directory"))));
  if (file.type() != fs::file_type::regular) return fail("the Hook's exporter is not a regular file");
  // Opened once, with no link followed on the way (`bin -> /usr/bin` would make any
  // program the Hook's), and started by that descriptor: a link swapped in after this
  // look changes nothing.
  auto opened = platform::open_program_beneath(exporter.hook_folder, exporter.program);
  if (!opened) return std::unexpected(std::move(opened.error()));
  // The exporter runs in the work folder with all three streams piped, and without ZUB_QUIB_TOKEN
  // in its environment. Its arguments are the action's name, "--request" and the full path of the
  // request.
  return platform::Command{
      .program = program,
      .args = {std::string(hook_action_name(job_.action)), "--request", (record_.work_dir / "request.json").string()},
      .working_dir = record_.work_dir,
      .env_remove = {"ZUB_QUIB_TOKEN"},
      .in = platform::Stdio::pipe,
      .out = platform::Stdio::pipe,
      .err = platform::Stdio::pipe,
      .file = std::move(*opened),
  };
}

// Starts the exporter, feeds its output through take_line() until both streams end, then waits for
// it and picks the outcome.
JobRecord Runner::run_exporter(platform::Command command) {
  auto started = platform::spawn(command);
  if (!started) {
    Error error(fmt::format("starting {}", job_.hook.export_command->program.string()), started.error());
    return fail_with(error, "The Hook couldn't start.");
  }
  // From here on every return or exception runs the destructor, which ends a supervised exporter
  // and closes its input.
  Supervision watch;
  // The pipes are taken before the process is moved into the shared child, since `started` is
  // spent after that move.
  platform::Process::Pipes pipes = started->take_pipes();
  watch.child->process = std::move(*started);
  watch.input->fd = pipes.in;
  auto [lines_tx, lines_rx] = make_channel<ExporterLine>();
  try {
    watch.supervisor = std::thread(kill_process_tree, watch.child, cancel_, watch.input, watch.stop);
  } catch (const std::system_error& e) {
    // Without a supervisor the job could not be cancelled: it does not run.
    ::close(pipes.out);
    ::close(pipes.err);
    {
      std::lock_guard hold(watch.child->lock);
      (void)watch.child->process.kill();
    }
    return fail_with(Error("starting the exporter's supervisor", Error(e.what())), "The Hook couldn't start.");
  }
  // Each reader gets its own copy of the sender and owns its descriptor. The numbers 0 and 1 must
  // match what take_line() expects.
  for (auto [fd, stream] : {std::pair{pipes.err, std::uint8_t{0}}, std::pair{pipes.out, std::uint8_t{1}}}) {
    try {
      std::thread(read_exporter_stream, lines_tx, fd, stream, ExporterReading{secrets_, watch.stop}).detach();
    } catch (const std::system_error&) {
      ::close(fd);  // the exporter's writes to that stream fail; the job goes on
    }
  }
  // While this sender lived, recv() below would never report the end and the loop would hang.
  lines_tx.reset();  // the channel closes when both readers have ended
  log_ = std::fopen((record_.work_dir / "log.txt").c_str(), "wb");
  while (auto line = lines_rx.recv()) take_line(std::move(*line));
  // Waiting comes after the loop, so every line is in the record before the outcome is chosen.
  std::optional<int> status = watch.wait_for_exit();
  // The oldest entries go first when a record is full. These notes go through handle() like other
  // log lines, and must come before finish() closes the log.
  for (auto [left_out, kind] : {std::pair{record_.checks_left_out, "checks"}, {record_.artifacts_left_out, "artifacts"}})
    if (left_out != 0)
      handle(hook::LogEvent{fmt::format("{} earlier {} were left out of this job's record, which keeps the newest {}.",
                                        left_out, kind, max_kept_job_entries)});

  // A cancel wins over whatever the exporter reported. Next comes a result already in the record,
  // and only then the exit status: an exporter that reported success and then exited with 1 still
  // counts as succeeded.
  if (cancel_->load()) return finish(JobStatus::Cancelled, "Cancelled.");
  if (record_.status == JobStatus::Succeeded) return finish(JobStatus::Succeeded, record_.message);
  if (record_.status == JobStatus::Failed) return finish(JobStatus::Failed, record_.message);
  // The exporter ended well without reporting a result. If the record still holds a need, the user
  // is told the job waits for them.
  if (status && *status == 0) return finish(JobStatus::Succeeded, record_.need ? "Waiting for you." : "Done.");
  // The exporter's last words are what tells the user why it stopped.
  if (record_.details.empty()) record_.details = !last_words_[0].empty() ? last_words_[0] : last_words_[1];
  return finish(JobStatus::Failed, fmt::format("The Hook stopped unexpectedly ({}).", hook_exit_text(status)));
}

// Makes or reuses the builds, writes the request, then runs the exporter. Each step that fails
// ends the job through fail_with(), so the later ones never see half-prepared input.
JobRecord Runner::run() {
  // The mirror starts first so that it also gets the progress of the builds.
  start_mirror();
  BuildMap builds;
  if (job_.reuse_builds) {
    if (!job_.builds_to_make.empty()) {
      handle(hook::LogEvent{"Reusing the builds from your last package (same settings)."});
      // With no builds to make, the map stays empty even when a reusable package was found.
      builds = job_.previous_builds;
    }
  } else {
    HookList hooks = services_.hooks();
    for (const std::string& build : job_.builds_to_make) {
      // The flag is read between builds; a cancel during export_game() takes effect here only when
      // that call has returned.
      if (cancel_->load()) return finish(JobStatus::Cancelled, "Cancelled.");
      std::string_view name = registry_build_name(build);
      const HookEntry* entry = nullptr;
      for (const HookEntry& e : *hooks)
        if (e.id == name && !e.refused) {
          entry = &e;
          break;
        }
      // A build with no matching Hook, or only a refused one, is skipped and will be missing from
      // the request.
      if (!entry) continue;
      std::string stage = fmt::format("Building your game for {}\u2026", entry->name);
      panel_.send(JobMessage(JobStage{stage}));
      // The panel has just had the stage as its own message; this event brings the same text to
      // the record and the mirror, with no fraction because none is known.
      handle(hook::ProgressEvent{stage, std::nullopt});
      ExportOptions options;
      options.player = services_.find_player(*entry, job_.editor_folder);
      options.editor_folder = job_.editor_folder;
      options.project_folder = job_.project_folder;
      options.title = job_.title;
      // Each build gets its own folder under its own name, so "macos" goes to builds/macos
      // although its Hook is looked up as "mac".
      options.output_folder = record_.work_dir / "builds" / build;
      options.target = *entry;
      options.protection = ProtectionLevel::Standard;
      auto made = services_.export_game(options);
      // The first build that fails ends the job; later ones are not tried.
      if (!made) return fail_with(made.error(), fmt::format("Zub couldn't build {}.", entry->name));
      builds[build] = *made;
    }
  }
  // Kept in the record so that a later preview or upload can find these folders through
  // reusable_builds().
  record_.builds = builds;
  std::error_code ec;
  fs::create_directories(record_.work_dir / "out", ec);
  if (auto written = write_request(builds); !written)
    return fail_with(written.error(), "Couldn't prepare the Hook's request.");
  auto command = exporter_command();
  if (!command) return fail_with(command.error(), "The Hook couldn't start.");
  return run_exporter(std::move(*command));
}

// The text of an error the job thread caught from the runner.
std::string failure_text(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown failure";
  }
}

// With no setting named, the exporter's own list applies. Otherwise the user's setting decides,
// and a missing or non-array value means no builds. Items that aren't strings are skipped:
// ["linux", 3, "html5"] gives linux and html5.
std::vector<std::string> wanted_builds(const HookEntry& entry, const HookSettings& settings) {
  if (!entry.export_command) return {};
  const ExportCommand& exporter = *entry.export_command;
  if (exporter.builds_setting.empty()) return exporter.builds;
  std::vector<std::string> out;
  const toml::node* value = lookup_hook_setting(settings, exporter.builds_setting);
  if (const toml::array* items = value ? value->as_array() : nullptr)
    for (const toml::node& item : *items)
      if (const auto* s = item.as_string()) out.push_back(s->get());
  return out;
}

bool contains(const std::vector<std::string>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

// The builds of the newest succeeded package with the same settings digest, when
// every folder of it is still there.
std::optional<BuildMap> reusable_builds(const std::vector<JobRecord>& history, const HookSettings& settings) {
  std::string hash = hook_settings_hash(settings);
  // The first match decides, so the history must be ordered newest first. If that record has no
  // builds or one of its folders is gone, older packages are not tried and the builds are made
  // again.
  for (const JobRecord& r : history) {
    if (r.stage != HookAction::Package || r.status != JobStatus::Succeeded || r.settings_hash != hash) continue;
    if (r.builds.empty()) return std::nullopt;
    for (const auto& [name, folder] : r.builds) {
      std::error_code ec;
      if ((void)fs::status(folder, ec), ec) return std::nullopt;
    }
    return r.builds;
  }
  return std::nullopt;
}

}  // namespace

// Maps a build's name to the id of the Hook that makes it: "macos" gives "mac", "html5" gives
// "web", and other names stay as they are. In that last case the result points into the caller's
// text, which must stay alive.
std::string_view registry_build_name(std::string_view build) {
  if (build == "macos") return "mac";
  if (build == "html5") return "web";
  return build;
}

// The functions a job uses for real work. They are passed along as values, so a caller can replace
// any of them without changing the runner.
HookJobServices default_hook_job_services() {
  return HookJobServices{
      .hooks = installed_hooks,
      .find_player = [](const HookEntry& entry,
                        const fs::path& editor_folder) { return find_export_player(entry, editor_folder, std::nullopt); },
      .export_game = export_game,
      .mirror_service = [](const std::string& token) { return registry_hook_job_service(token); },
      .sign_in_token = quib::load_account_token,
  };
}

// Builds the JSON text in one pass. Build paths are checked for UTF-8 one by one; errors inside
// the writer are looked at once, at the end, so no partial text is returned.
Result<std::string> hook_request_text(const HookRequest& request) {
  json::Writer w;
  w.begin_object();
  w.key("protocol");
  w.u64(1);
  w.key("project");
  w.string(request.project);
  w.key("title");
  w.string(request.title);
  w.key("version");
  w.string(request.version);
  w.key("zub_version");
  w.string(resource::engine_version_text);
  w.key("build_id");
  w.string(request.build_id);
  w.key("zub_dir");
  w.string(request.zub_dir);
  w.key("settings");
  // The exporter always gets an object here: settings of another kind, such as null, are sent as
  // {}.
  w.value(request.settings.is_object() ? request.settings : json::Value(json::Object{}));
  w.key("builds");
  w.begin_object();
  for (const auto& [name, folder] : request.builds) {
    std::string text;
    if (!path_text(folder, text)) return fail("path contains invalid UTF-8 characters");
    w.key(name);
    w.string(text);
  }
  w.end_object();
  w.key("buildable");
  w.begin_array();
  for (const std::string& b : request.buildable) w.string(b);
  w.end_array();
  w.key("work_dir");
  w.string(request.work_dir);
  w.key("out");
  w.string(request.out);
  w.key("user_dir");
  w.string(request.user_dir);
  w.key("authorized");
  w.boolean(request.authorized);
  w.end_object();
  if (w.failed()) return std::unexpected(w.error());
  return w.take();
}

// An empty status is what wait_for_exit() gives when waiting failed, so it gets words of its own
// instead of a made-up exit code.
std::string hook_exit_text(std::optional<int> status) {
  if (!status) return "it couldn't be waited on";
  return platform::exit_status_text(*status);
}

// The runner lasts until this statement ends, so its references stay valid for the whole job.
// Exceptions pass through to the caller.
JobRecord run_hook_job(const PreparedHookJob& job, JobRecord record, Sender<JobMessage>& panel,
                       const CancelFlag& cancel, const HookJobServices& services) {
  return Runner(job, std::move(record), panel, cancel, services).run();
}

// Takes everything by value because the thread is detached and can outlive the call that started
// it.
void hook_job_thread(PreparedHookJob job, JobRecord record, Sender<JobMessage> panel, CancelFlag cancel,
                     HookJobServices services) {
  // This copy survives if the runner throws: the original has been moved away by then, and the
  // assignment below never happens.
  JobRecord final_record = record;
  try {
    final_record = run_hook_job(job, std::move(record), panel, cancel, services);
  } catch (...) {
    // The panel must always learn that the job is over.
    final_record.status = JobStatus::Failed;
    final_record.message = "Zub couldn't finish the job.";
    final_record.details = failure_text(std::current_exception());
    final_record.finished_at = now_seconds();
  }
  // Saved before the panel is told, and the record is moved into the message only afterwards.
  save_job_record(final_record);
  panel.send(JobMessage(JobFinished{std::move(final_record)}));
}

// The process id keeps two running editors apart and the counter separates jobs made at the same
// instant. Nanoseconds are padded to nine digits: 1 s and 5 ns after the epoch starts the id with
// "1-000000005-". A clock before the epoch gives zeros.
std::string make_hook_job_id(HookAction action) {
  static std::atomic<std::uint32_t> counter{0};
  std::uint32_t n = counter.fetch_add(1);
  auto since = std::chrono::system_clock::now().time_since_epoch();
  std::uint64_t seconds = 0;
  std::uint64_t nanos = 0;
  if (since.count() >= 0) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    seconds = static_cast<std::uint64_t>(ns / 1000000000);
    nanos = static_cast<std::uint64_t>(ns % 1000000000);
  }
  return fmt::format("{}-{:09}-{}-{}-{}", seconds, nanos, ::getpid(), n, hook_action_name(action));
}

// Every failure gives an empty string: an unreadable or oversized file, bad UTF-8, broken TOML or
// a missing key. The version must be a TOML string, so `version = 1.2` also gives nothing while
// `version = "1.2"` gives 1.2.
std::string read_project_version(const fs::path& project_folder) {
  auto text = read_bounded_file(project_folder / "zub.project", settings_file_limit);
  if (!text || !is_valid_utf8(*text)) return {};
  auto parsed = resource::parse_toml_document(*text);
  if (!parsed) return {};
  const toml::table* project = parsed->get_as<toml::table>("project");
  const auto* version = project ? project->get_as<std::string>("version") : nullptr;
  return version ? version->get() : std::string();
}

std::string read_project_version(const EditorState& state) {
  if (!state.project) return {};
  return read_project_version(state.project->resources.root);
}

// The first Hook with the matching id decides. A player that is found, one that can be built from
// source and an export done by the Hook itself count as ready; other lookup results, or no such
// Hook, don't.
bool is_build_target_ready(std::string_view build, const fs::path& editor_folder, const HookJobServices& services) {
  std::string_view name = registry_build_name(build);
  HookList hooks = services.hooks();
  for (const HookEntry& e : *hooks) {
    if (e.id != name) continue;
    PlayerLookup lookup = services.find_player(e, editor_folder);
    return std::holds_alternative<PlayerFound>(lookup) || std::holds_alternative<PlayerBuildFromSource>(lookup) ||
           std::holds_alternative<PlayerHookExport>(lookup);
  }
  return false;
}

// An error while looking, such as a folder that can't be read, counts as "not a project".
bool is_project_folder(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / "zub.project", ec);
}

// Runs on the UI thread and gathers all the job needs into values, so the job thread never touches
// the editor state. A failure after the project check leaves a message in the panel and starts
// nothing.
void prepare_hook_job(EditorState& state, HookPanelState& panel, const HookEntry& entry, HookAction action,
                      const HookJobServices& services) {
  save_hook_settings(panel);
  if (!state.project) return;
  // The scene is saved first because the exports work from the project folder. It is left alone
  // while the game is playing.
  if (!state.playing && state.scene_is_dirty()) {
    if (auto saved = state.save_scene(); !saved) {
      panel.message = "Save the scene first: " + saved.error().chain();
      return;
    }
  }
  PreparedHookJob job;
  job.hook = entry;
  job.action = action;
  // request.json goes to an exporter that runs in its own folder.
  std::error_code absolute_error;
  job.project_folder = fs::absolute(state.project->resources.root, absolute_error).lexically_normal();
  if (absolute_error) job.project_folder = state.project->resources.root;
  job.title = state.project->config.project.title;
  job.version = read_project_version(state);
  job.settings = panel.settings;
  if (auto program = platform::executable_path()) job.editor_folder = program->parent_path();
  for (std::string_view name : desktop_build_names)
    if (is_build_target_ready(name, job.editor_folder, services)) job.buildable.emplace_back(name);
  bool builds = action == HookAction::Package || action == HookAction::Preview || action == HookAction::Upload;
  if (builds) {
    const std::vector<std::string> own = entry.export_command ? entry.export_command->builds : std::vector<std::string>{};
    // Only builds that the exporter declares and this computer can make are kept. If the user
    // wants linux and html5 but the exporter lists only linux, just linux is made.
    for (const std::string& b : wanted_builds(entry, panel.settings))
      if (contains(own, b) && contains(job.buildable, b)) job.builds_to_make.push_back(b);
  }
  if (action == HookAction::Preview || action == HookAction::Upload) {
    // The saved builds are used only by preview and upload; a package action always makes its own.
    if (auto reuse = reusable_builds(panel.history, panel.settings)) {
      job.reuse_builds = true;
      job.previous_builds = std::move(*reuse);
    }
  }
  job.authorized = action == HookAction::Upload && panel.upload_authorized;
  if (services.sign_in_token) job.sign_in_token = services.sign_in_token();

  auto folder = hook_jobs_folder(entry.id);
  if (!folder) {
    panel.message = "Couldn't start: no Zub settings folder";
    return;
  }
  std::string id = make_hook_job_id(action);
  fs::path work_dir = *folder / id;
  std::error_code ec;
  fs::create_directories(work_dir, ec);
  if (ec) {
    panel.message = fmt::format("Couldn't start: creating {}: {}", work_dir.string(), ec.message());
    return;
  }
  JobRecord record;
  record.id = id;
  record.hook = entry.id;
  record.stage = action;
  record.project = job.title;
  record.started_at = now_seconds();
  record.status = JobStatus::Running;
  record.settings_hash = hook_settings_hash(job.settings);
  record.work_dir = work_dir;
  // The record is on disk as Running before the thread starts, so the job thread's final save
  // comes after this one.
  save_job_record(record);

  auto [tx, rx] = make_channel<JobMessage>();
  // The panel's running job and the job thread share this flag; setting it is how the panel asks
  // for a cancel.
  CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
  try {
    // The record is copied because the panel keeps its own below, while the job and the sender are
    // moved.
    std::thread t(hook_job_thread, std::move(job), record, std::move(tx), cancel, services);
    // The prefix takes 9 of the 15 bytes, so 6 bytes of the Hook's id remain. Naming comes before
    // detach(), after which the handle no longer refers to the thread.
    name_thread(t, "zub-hook-" + entry.id);
    t.detach();
  } catch (const std::system_error& e) {
    panel.message = fmt::format("Couldn't start: {}", e.what());
    return;
  }
  panel.running_job = RunningHookJob{.record = std::move(record),
                                     .receiver = std::move(rx),
                                     .log_lines = {},
                                     .progress = std::nullopt,
                                     .started = state.hooks.now(),
                                     .cancel = std::move(cancel)};
  panel.message.reset();
  // One authorization covers one upload. It is cleared only after the thread has started, so a
  // failed start doesn't cost the user their consent.
  if (action == HookAction::Upload) panel.upload_authorized = false;
}

}  // namespace zub::editor
