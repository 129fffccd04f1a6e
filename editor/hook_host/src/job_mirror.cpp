// The mirror of a Hook job on the registry service.

#include "zub/editor/hook_host/job_mirror.hpp"

#include <chrono>
#include <thread>
#include <vector>

#include "zub/core/log.hpp"

namespace zub::editor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto flush_spacing = std::chrono::seconds(2);
constexpr auto receive_wait = std::chrono::milliseconds(500);
constexpr auto receive_step = std::chrono::milliseconds(10);

// The next message within `wait`; none on a time-out; `closed` set when the runner
// has let go and nothing is queued.
std::optional<MirrorMessage> next_message(Receiver<MirrorMessage>& messages, bool& closed) {
  auto until = Clock::now() + receive_wait;
  std::optional<MirrorMessage> m;
  while (true) {
    RecvStatus status = messages.try_recv(m);
    if (status == RecvStatus::value) return m;
    if (status == RecvStatus::closed) {
      closed = true;
      return std::nullopt;
    }
    auto now = Clock::now();
    if (now >= until) return std::nullopt;
    std::this_thread::sleep_for(std::min<Clock::duration>(receive_step, until - now));
  }
}

}  // namespace

namespace {

class RegistryHookJobService : public HookJobService {
 public:
  explicit RegistryHookJobService(torvel::RegistryClient client) : client_(std::move(client)) {}

  Result<RemoteJob> create_hook_job(const std::string& hook_id, const std::string& project,
                                    const std::string& stage) override {
    return plain(torvel::create_hook_job(client_, hook_id, project, stage));
  }
  Result<void> hook_job_logs(const std::string& job_id, std::span<const std::string> lines) override {
    auto sent = torvel::hook_job_logs(client_, job_id, std::vector<std::string>(lines.begin(), lines.end()));
    if (!sent) return fail("{}", sent.error().message);
    return {};
  }
  Result<RemoteJob> hook_job_status(const std::string& job_id, const RemoteJobUpdate& update) override {
    return plain(torvel::hook_job_status(client_, job_id, update));
  }

 private:
  static Result<RemoteJob> plain(torvel::RegistryResult<RemoteJob> answer) {
    if (!answer) return fail("{}", answer.error().message);
    return std::move(*answer);
  }
  torvel::RegistryClient client_;
};

}  // namespace

std::unique_ptr<HookJobService> registry_hook_job_service(torvel::RegistryClient client) {
  return std::make_unique<RegistryHookJobService>(std::move(client));
}

std::unique_ptr<HookJobService> registry_hook_job_service(const std::string& token) {
  return registry_hook_job_service(torvel::torvel_http_agent(torvel::registry_base_url(), token));
}

void mirror_hook_job(Receiver<MirrorMessage> messages, std::unique_ptr<HookJobService> service, std::string hook_id,
                     std::string project, std::string stage, std::shared_ptr<std::atomic<bool>> cancel) {
  auto remote = service->create_hook_job(hook_id, project, stage);
  if (!remote) {
    log::get("zub_editor::hook_host")->debug("hook job mirror unavailable: {}", remote.error().chain());
    return;
  }
  std::vector<std::string> pending;
  std::optional<RemoteJobUpdate> latest;
  auto last_flush = Clock::now() - std::chrono::seconds(10);
  while (true) {
    bool last = false;
    if (auto m = next_message(messages, last)) {
      if (auto* line = std::get_if<MirrorLog>(&*m)) pending.push_back(std::move(line->line));
      else latest = std::get<RemoteJobUpdate>(std::move(*m));
    }
    if (!last && Clock::now() - last_flush < flush_spacing) continue;
    // A failed request loses its lines; the status request goes out at every flush.
    for (std::size_t at = 0; at < pending.size(); at += mirror_lines_per_request) {
      std::size_t n = std::min(mirror_lines_per_request, pending.size() - at);
      (void)service->hook_job_logs(remote->id, std::span<const std::string>(pending.data() + at, n));
    }
    pending.clear();
    auto answer = service->hook_job_status(remote->id, latest.value_or(RemoteJobUpdate{}));
    latest.reset();
    if (answer && answer->cancel_requested) cancel->store(true);
    last_flush = Clock::now();
    if (last) return;
  }
}

}  // namespace zub::editor
