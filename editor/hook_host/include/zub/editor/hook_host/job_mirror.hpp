#pragma once
// The mirror of a Hook job on the maker's registry service, for a job that carries
// the account sign-in token: one remote job, the log lines in requests of at most
// 200, a status request at every flush (at most every 2 s, and once more when the
// runner is done), and a cancellation asked for on the service brought back to the
// job's cancel flag.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "zub/core/error.hpp"
#include "zub/editor/channel.hpp"

namespace zub::editor {

// The body of a status update; absent fields are written as nothing at all.
struct RemoteJobUpdate {
  std::optional<std::string> status;
  std::optional<std::string> stage;
  std::optional<std::string> message;
  std::optional<float> fraction;
  std::optional<std::string> platform_build;
  friend bool operator==(const RemoteJobUpdate&, const RemoteJobUpdate&) = default;
};
// {"message":"Uploading",...} with only the present fields; "{}" when none is.
std::string remote_job_update_json(const RemoteJobUpdate& update);

// The service's record of a remote job.
struct RemoteHookJob {
  std::string id;
  std::string status;
  bool cancel_requested = false;
};

// The three requests of the mirror, so that a fake can stand in for the registry.
class HookJobService {
 public:
  virtual ~HookJobService() = default;
  virtual Result<RemoteHookJob> create_hook_job(const std::string& hook_id, const std::string& project,
                                                const std::string& stage) = 0;
  virtual Result<void> hook_job_logs(const std::string& job_id, std::span<const std::string> lines) = 0;
  virtual Result<RemoteHookJob> hook_job_status(const std::string& job_id, const RemoteJobUpdate& update) = 0;
};
// Makes the client of one job from the sign-in token; none when there is no service.
using HookJobServiceFactory = std::function<std::unique_ptr<HookJobService>(const std::string& token)>;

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
