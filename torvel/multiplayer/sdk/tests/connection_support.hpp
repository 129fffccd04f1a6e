#pragma once
// What the connection tests share: token providers, and collecting a connection's
// events until a condition holds or a time limit runs out.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zub/realtime/connection.hpp"

namespace zub::realtime::testing {

using namespace std::chrono_literals;

inline TokenProvider fixed_token(std::string token, std::atomic<int>* calls = nullptr) {
  return std::make_shared<const std::function<Result<std::string>()>>([token, calls]() -> Result<std::string> {
    if (calls) ++*calls;
    return token;
  });
}

template <class Done>
std::vector<RealtimeEvent> collect(RealtimeConnection& c, Done done, std::chrono::milliseconds limit = 5000ms) {
  std::vector<RealtimeEvent> out;
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until && !done(out)) {
    while (auto e = c.try_event()) out.push_back(std::move(*e));
    std::this_thread::sleep_for(5ms);
  }
  return out;
}

template <class T>
const T* last_status(const std::vector<RealtimeEvent>& events) {
  for (auto it = events.rbegin(); it != events.rend(); ++it)
    if (auto* s = it->status())
      if (auto* t = std::get_if<T>(s)) return t;
  return nullptr;
}

template <class T>
bool has_status(const std::vector<RealtimeEvent>& events) {
  return last_status<T>(events) != nullptr;
}

// Waits (bounded) until only the test holds the provider: the thread has ended.
inline bool thread_ended(const TokenProvider& provider, std::chrono::milliseconds limit = 5000ms) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (provider.use_count() > 1 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  return provider.use_count() == 1;
}

}  // namespace zub::realtime::testing
