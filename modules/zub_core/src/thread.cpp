#include "zub/core/thread.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace zub::core {

Result<void> spawn_named_thread(std::string name, std::function<void()> body) {
  try {
    std::thread thread([name, body = std::move(body)] {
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

}  // namespace zub::core
