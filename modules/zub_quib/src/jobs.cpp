#include "zub/quib/jobs.hpp"

#include <thread>

#include "zub/core/thread.hpp"

namespace zub::quib {

namespace {

Result<void> start(const QuibWorker& worker, std::function<void()> body) {
  if (worker.start) return worker.start("quib", std::move(body));
  return core::spawn_named_thread("quib", std::move(body));
}

void wait(const JobClock& clock, SignInClock::duration d) {
  if (clock.sleep) clock.sleep(d);
  else std::this_thread::sleep_for(d);
}

}  // namespace

QuibWorker new_quib_worker(QuibClient client) {
  auto [tx, rx] = core::make_channel<QuibJobMessage>();
  QuibWorker w;
  w.sender = std::move(tx);
  w.receiver = std::move(rx);
  w.client = std::move(client);
  return w;
}

void quib_chat_job(QuibClient client, ChatRequest request, core::Sender<QuibJobMessage> sender,
                   std::shared_ptr<std::atomic<bool>> cancel) {
  auto forward = [&](QuibEvent e) { sender.send(job::ChatEvent{std::move(e)}); };
  auto done = send_quib_chat(client, request, forward, *cancel);
  if (!done) sender.send(job::ChatFailed{std::move(done.error())});
  sender.send(job::ChatFinished{});
}

void quib_sign_in_job(QuibClient client, std::string client_name, core::Sender<QuibJobMessage> sender,
                      const JobClock& clock) {
  auto started = quib_device_start(client, client_name);
  if (!started) {
    sender.send(job::SignInFailed{std::move(started.error().message)});
    return;
  }
  const std::string device_code = started->device_code;
  const auto deadline = sign_in_deadline(clock.now(), started->expires_in);
  auto pause = first_poll_wait(started->interval);
  sender.send(job::SignInCode{std::move(*started)});
  // A wait grown past a day by slow_down answers is held there.
  constexpr auto longest = std::chrono::hours(24);
  while (true) {
    if (clock.now() >= deadline) {
      sender.send(job::SignInFailed{std::string(sign_in_expired_text)});
      return;
    }
    wait(clock, pause);
    auto answer = quib_device_token(client, device_code);
    if (!answer) continue;  // a failed poll is tried again until the deadline
    if (std::holds_alternative<poll::Pending>(*answer)) continue;
    if (std::holds_alternative<poll::SlowDown>(*answer)) {
      pause = std::min<SignInClock::duration>(pause + std::chrono::seconds(2), longest);
      continue;
    }
    if (auto* token = std::get_if<poll::Token>(&*answer)) {
      sender.send(job::SignedIn{std::move(token->token)});
      return;
    }
    sender.send(job::SignInFailed{std::string(std::holds_alternative<poll::Denied>(*answer) ? sign_in_cancelled_text
                                                                                            : sign_in_expired_text)});
    return;
  }
}

void quib_account_job(QuibClient client, bool api_overridden, core::Sender<QuibJobMessage> sender) {
  std::vector<std::string> addresses{client.base_url};
  if (client.base_url == quib_default_base_url && !api_overridden)
    addresses.emplace_back(quib_fallback_base_url);
  for (const std::string& address : addresses) {
    QuibClient at = client;
    at.base_url = address;  // same token, same agent
    auto modes = quib_modes(at);
    if (!modes) continue;
    sender.send(job::ServiceAddress{address});
    sender.send(job::Modes{std::move(*modes)});
    if (at.token) {
      auto me = quib_me(at);
      if (me) sender.send(job::Account{std::move(*me)});
      else sender.send(job::AccountFailed{std::move(me.error())});
    }
    return;
  }
  sender.send(job::AccountFailed{quib_network_error("no answer")});
}

void quib_me_job(QuibClient client, core::Sender<QuibJobMessage> sender) {
  auto me = quib_me(client);
  if (me) sender.send(job::Account{std::move(*me)});
  else sender.send(job::AccountFailed{std::move(me.error())});
}

void quib_logout_job(QuibClient client) { (void)quib_logout(client); }

Result<void> spawn_quib_chat(const QuibWorker& worker, ChatRequest request, std::shared_ptr<std::atomic<bool>> cancel) {
  return start(worker, [client = worker.client, request = std::move(request), sender = worker.sender,
                        cancel = std::move(cancel)]() mutable {
    quib_chat_job(std::move(client), std::move(request), std::move(sender), std::move(cancel));
  });
}

Result<void> spawn_quib_account(const QuibWorker& worker) {
  return start(worker, [client = worker.client, sender = worker.sender, overridden = quib_base_url_overridden()]() mutable {
    quib_account_job(std::move(client), overridden, std::move(sender));
  });
}

Result<void> spawn_quib_sign_in(const QuibWorker& worker, std::string client_name) {
  return start(worker, [client = worker.client, sender = worker.sender, name = std::move(client_name),
                        clock = worker.clock]() mutable {
    quib_sign_in_job(std::move(client), std::move(name), std::move(sender), *clock);
  });
}

Result<void> spawn_quib_me(const QuibWorker& worker) {
  return start(worker, [client = worker.client, sender = worker.sender]() mutable {
    quib_me_job(std::move(client), std::move(sender));
  });
}

Result<void> spawn_quib_logout(const QuibWorker& worker) {
  return start(worker, [client = worker.client]() mutable { quib_logout_job(std::move(client)); });
}

}  // namespace zub::quib
