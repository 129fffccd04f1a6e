#pragma once
// Every exchange with the Quib service runs on a detached thread named "quib" for one
// job (sign-in, account check, account refresh, sign-out, chat) and reports to the
// assistant panel over one unbounded channel. A job never touches the panel.
//
//   QuibWorker worker = new_quib_worker(new_quib_client(quib_base_url(), token));
//   spawn_quib_account(worker);
//   while (auto m = worker.receiver.try_recv()) apply(*m);

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "zub/core/channel.hpp"
#include "zub/core/error.hpp"
#include "zub/quib/client.hpp"

namespace zub::quib {

namespace job {
struct Modes {
  std::vector<ModeInfo> modes;
};
struct Account {
  Me me;
};
struct SignInCode {
  DeviceStart start;
};
struct SignedIn {
  std::string token;
};
struct SignInFailed {
  std::string text;
};
struct ChatEvent {
  QuibEvent event;
};
struct ChatFailed {
  QuibError error;
};
struct ChatFinished {};
struct AccountFailed {
  QuibError error;
};
// The base address that answered "/quib/modes".
struct ServiceAddress {
  std::string base_url;
};
}  // namespace job

using QuibJobMessage = std::variant<job::Modes, job::Account, job::SignInCode, job::SignedIn, job::SignInFailed,
                                    job::ChatEvent, job::ChatFailed, job::ChatFinished, job::AccountFailed,
                                    job::ServiceAddress>;

// What a job waits with: the sign-in's polls sleep through it, so tests can move time.
struct JobClock {
  std::function<SignInClock::time_point()> now = [] { return SignInClock::now(); };
  std::function<void(SignInClock::duration)> sleep;  // empty: the thread sleeps
};
// How a job's thread is started; tests make it fail.
using JobStarter = std::function<Result<void>(std::string name, std::function<void()> body)>;

// The panel's side of the jobs: the channel's two ends and its current client.
struct QuibWorker {
  core::Sender<QuibJobMessage> sender;
  core::Receiver<QuibJobMessage> receiver;
  QuibClient client;
  std::shared_ptr<const JobClock> clock = std::make_shared<const JobClock>();
  JobStarter start;  // empty: core::spawn_named_thread
};

QuibWorker new_quib_worker(QuibClient client);

// The bodies, run on the calling thread.
void quib_chat_job(QuibClient client, ChatRequest request, core::Sender<QuibJobMessage> sender,
                   std::shared_ptr<std::atomic<bool>> cancel);
void quib_sign_in_job(QuibClient client, std::string client_name, core::Sender<QuibJobMessage> sender,
                      const JobClock& clock);
void quib_account_job(QuibClient client, bool api_overridden, core::Sender<QuibJobMessage> sender);
void quib_me_job(QuibClient client, core::Sender<QuibJobMessage> sender);
void quib_logout_job(QuibClient client);

// Each copies the worker's client and sender into a new "quib" thread. A thread that
// cannot start posts nothing; the failure comes back to the caller.
Result<void> spawn_quib_chat(const QuibWorker& worker, ChatRequest request, std::shared_ptr<std::atomic<bool>> cancel);
Result<void> spawn_quib_account(const QuibWorker& worker);
Result<void> spawn_quib_sign_in(const QuibWorker& worker, std::string client_name);
Result<void> spawn_quib_me(const QuibWorker& worker);
Result<void> spawn_quib_logout(const QuibWorker& worker);

}  // namespace zub::quib
