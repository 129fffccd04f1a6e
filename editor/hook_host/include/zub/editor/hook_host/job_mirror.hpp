#pragma once
// The mirror of a Hook job on the maker's registry service, for a job that carries
// the account sign-in token: one remote job, the log lines in requests of at most
// 200, a status request at every flush (at most every 2 s, and once more when the
// runner is done), and a cancellation asked for on the service brought back to the
// job's cancel flag.

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "zub/core/error.hpp"
#include "zub/editor/channel.hpp"
#include "zub/torvel/registry_client.hpp"

namespace zub::editor {

// The body of a status update (absent fields are left out) and the service's record
// of a remote job, as the registry client has them.
using RemoteJobUpdate = torvel::JobUpdate;
using torvel::RemoteJob;

// The three requests of the mirror; the registry's client by default, a fake in tests.
class HookJobService {
 public:
  virtual ~HookJobService() = default;
  virtual Result<RemoteJob> create_hook_job(const std::string& hook_id, const std::string& project,
                                            const std::string& stage) = 0;
  virtual Result<void> hook_job_logs(const std::string& job_id, std::span<const std::string> lines) = 0;
  virtual Result<RemoteJob> hook_job_status(const std::string& job_id, const RemoteJobUpdate& update) = 0;
};
// Makes the service of one job from the sign-in token; none stands for no mirror.
using HookJobServiceFactory = std::function<std::unique_ptr<HookJobService>(const std::string& token)>;

// The registry at registry_base_url() with the token.
std::unique_ptr<HookJobService> registry_hook_job_service(const std::string& token);
std::unique_ptr<HookJobService> registry_hook_job_service(torvel::RegistryClient client);

struct MirrorLog {
  std::string line;  // already masked
};
using MirrorMessage = std::variant<MirrorLog, RemoteJobUpdate>;

inline constexpr std::size_t mirror_lines_per_request = 200;

// The body of "zub-hook-mirror". Ends when the channel has closed and the last flush
// is done, or at once when the remote job cannot be created (one debug log line
// "hook job mirror unavailable: {error}").
void mirror_hook_job(Receiver<MirrorMessage> messages, std::unique_ptr<HookJobService> service,
                     std::string hook_id, std::string project, std::string stage,
                     std::shared_ptr<std::atomic<bool>> cancel);

}  // namespace zub::editor
