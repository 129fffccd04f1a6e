/*
 * Runs work on other threads in three ways, which differ in who waits and where a failure goes.
 * spawn_named_thread detaches, so its caller learns only whether the thread started.
 * run_on_own_stack and run_side_by_side block until the work is over and rethrow a caught
 * exception on the calling thread.
 */
#include "zub/core/thread.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zub::core {

Result<void> spawn_named_thread(std::string name, std::function<void()> body) {
  try {
    std::thread thread([name, body = std::move(body)] {
      // Linux takes 15 bytes plus the terminator and refuses a longer name outright, so it is cut
      // first.
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      // A failing operation ends only its own thread; its channel ends close on the way out.
      try {
        body();
      } catch (...) {
      }
    });
    thread.detach();
  } catch (const std::system_error& e) {
    return fail("starting the {} thread: {}", name, e.what());
  }
  return {};
}

namespace {

struct OwnStackCall {
  std::string name;
  const std::function<void()>* body = nullptr;
  std::exception_ptr error;
};

void* run_own_stack_call(void* arg) {
  auto* call = static_cast<OwnStackCall*>(arg);
  pthread_setname_np(pthread_self(), call->name.substr(0, 15).c_str());
  try {
    (*call->body)();
  } catch (...) {
    call->error = std::current_exception();
  }
  return nullptr;
}

}  // namespace

Result<void> run_on_own_stack(std::string name, std::size_t stack_bytes, const std::function<void()>& body) {
  OwnStackCall call{std::move(name), &body, nullptr};
  pthread_attr_t attributes;
  if (int e = pthread_attr_init(&attributes); e != 0) return fail("starting the {} thread: {}", call.name, std::strerror(e));
  int e = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread{};
  if (e == 0) e = pthread_create(&thread, &attributes, run_own_stack_call, &call);
  pthread_attr_destroy(&attributes);
  if (e != 0) return fail("starting the {} thread: {}", call.name, std::strerror(e));
  // The new thread points into call, which lives on this stack, so the join has to come before any
  // return.
  pthread_join(thread, nullptr);
  if (call.error) std::rethrow_exception(call.error);
  return {};
}

void run_side_by_side(std::span<const std::function<void()>> tasks, std::size_t helpers) {
  std::atomic<std::size_t> next{0};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  auto work = [&] {
    // Each fetch_add hands out one index, so no task is run twice; a task that throws does not
    // stop the rest.
    for (std::size_t i; (i = next.fetch_add(1)) < tasks.size();) {
      try {
        tasks[i]();
      } catch (...) {
        std::lock_guard lock(failure_mutex);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> threads;
  // The caller works too, so 3 tasks get at most 2 helpers; the zero check keeps size() - 1 from
  // wrapping around.
  helpers = std::min(helpers, tasks.size() > 0 ? tasks.size() - 1 : 0);
  // Room first: a growth failing once threads run would leave them joinable.
  threads.reserve(helpers);
  try {
    for (std::size_t i = 0; i < helpers; ++i) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads: this one does the rest.
  }
  work();
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace zub::core
